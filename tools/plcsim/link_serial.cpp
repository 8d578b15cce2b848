// The simulator on a real serial device, through the tools' serial port (Qt5
// SerialPort on Linux, the Win32 API on Windows).
#include "tools/common/serial_names.h"
#include "tools/common/serial_port.h"
#include "tools/plcsim/link.h"
#include "tools/plcsim/options.h"

#include <QElapsedTimer>

namespace plcsim {
namespace {

// Longest single wait for output, so the write loop looks at the stop flag and the clock about
// every 100 ms.
constexpr int kWriteWaitMs = 100;
constexpr int kWriteGiveUpMs = 2000;  // a host that reads nothing for this long loses the reply

class SerialLink : public Link {
public:
    bool open(const QString &device, const Options &options, QString *error) {
        devicePath = device;
        port.setPortName(device);
        if (!port.open(QIODevice::ReadWrite)) {
            *error = QStringLiteral("cannot open %1: %2").arg(device, port.errorString());
            return false;
        }
        // The chain stops at the first setting the port refuses, so the error string read below
        // belongs to that one.
        if (!port.setBaudRate(options.baud) ||
            !port.setDataBits(static_cast<velmora_tools::SerialPort::DataBits>(options.dataBits)) ||
            !port.setParity(velmora_tools::ParityOf(options.parity)) ||
            !port.setStopBits(velmora_tools::StopBitsOf(options.stopBits)) ||
            !port.setFlowControl(velmora_tools::SerialPort::NoFlowControl)) {
            *error = QStringLiteral("cannot set up %1: %2").arg(device, port.errorString());
            return false;
        }
        return true;
    }

    QString hostPath() const override { return devicePath; }

    QByteArray read(int timeoutMs) override {
        // Bytes already buffered are returned without waiting. A timeout gives an empty array,
        // which the serving loop takes as silence on the line.
        if (port.bytesAvailable() == 0) port.waitForReadyRead(timeoutMs);
        return port.readAll();
    }

    bool write(const QByteArray &bytes) override {
        // This only hands the bytes to the port; the loop below waits until they have left its
        // buffer.
        if (port.write(bytes) != bytes.size()) return false;
        QElapsedTimer clock;
        clock.start();
        while (port.bytesToWrite() > 0 && clock.elapsed() < kWriteGiveUpMs && !StopRequested())
            port.waitForBytesWritten(kWriteWaitMs);
        // Judged by what is left, not by why the loop ended: a reply that finished just as a stop
        // came still counts as sent.
        return port.bytesToWrite() == 0;
    }

    // No stop check here, unlike in write: this runs after a stop request, which would end the
    // wait at once.
    void drain(int timeoutMs) override {
        QElapsedTimer clock;
        clock.start();
        while (port.bytesToWrite() > 0 && clock.elapsed() < timeoutMs) port.waitForBytesWritten(kWriteWaitMs);
    }

private:
    velmora_tools::SerialPort port;
    QString devicePath;  // as given: the port's own name drops the folder
};

}  // namespace

std::unique_ptr<Link> OpenSerial(const QString &device, const Options &options, QString *error) {
    auto link = std::make_unique<SerialLink>();
    if (!link->open(device, options, error)) return nullptr;
    return link;
}

}  // namespace plcsim
