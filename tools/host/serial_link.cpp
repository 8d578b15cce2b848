// Blocking use of QSerialPort: the communication loop is strictly one frame,
// one reply, so no event loop is needed.
#include "tools/host/serial_link.h"

#include "tools/host/host_error.h"

#include <QElapsedTimer>
#include <QMap>

#include <utility>

namespace velmora_host {
namespace {

constexpr int kStopCheckMs = 50;       // longest wait between two looks at a stop request
constexpr int kBitsPerCharacter = 10;  // start, 8 data and stop bit, a fair estimate
constexpr int kMillisecondsPerSecond = 1000;

QSerialPort::Parity ParityOf(const QString &name) {
    if (name == "even") return QSerialPort::EvenParity;
    if (name == "odd") return QSerialPort::OddParity;
    if (name == "mark") return QSerialPort::MarkParity;
    if (name == "space") return QSerialPort::SpaceParity;
    return QSerialPort::NoParity;
}

QSerialPort::StopBits StopBitsOf(const QString &name) {
    if (name == "1.5") return QSerialPort::OneAndHalfStop;
    if (name == "2") return QSerialPort::TwoStop;
    return QSerialPort::OneStop;
}

}  // namespace

SerialLink::SerialLink(const LineSettings &lineSettings, std::function<bool()> stopCheck)
    : settings(lineSettings), stopRequested(std::move(stopCheck)) {
    if (settings.port.isEmpty()) Fail(kExitUsage, "no serial port given (--port DEVICE)");
    if (!Open()) Fail(kExitPort, QString("serial port %1 does not open: %2").arg(settings.port, lastError));
}

bool SerialLink::Open() {
    port.setPortName(settings.port);
    if (!port.open(QIODevice::ReadWrite)) {
        lastError = port.errorString();
        port.clearError();
        return false;
    }
    const bool configured = port.setBaudRate(settings.baud) &&
                            port.setDataBits(static_cast<QSerialPort::DataBits>(settings.dataBits)) &&
                            port.setParity(ParityOf(settings.parity)) &&
                            port.setStopBits(StopBitsOf(settings.stopBits)) &&
                            port.setFlowControl(QSerialPort::NoFlowControl);
    if (!configured) {
        lastError = QString("cannot set %1: %2").arg(Describe(), port.errorString());
        port.close();
        return false;
    }
    return true;
}

bool SerialLink::Reopen() {
    if (port.isOpen()) port.close();
    port.clearError();
    return Open();
}

QString SerialLink::Describe() const {
    static const QMap<QString, QString> parityLetters = {
        {"none", "N"}, {"even", "E"}, {"odd", "O"}, {"mark", "M"}, {"space", "S"}};
    return QString("%1 %2 %3%4%5")
        .arg(settings.port)
        .arg(settings.baud)
        .arg(settings.dataBits)
        .arg(parityLetters.value(settings.parity), settings.stopBits);
}

int SerialLink::LineTimeMs(int bytes) const {
    return static_cast<int>(static_cast<qint64>(bytes) * kBitsPerCharacter * kMillisecondsPerSecond /
                            settings.baud);
}

// A resource error is what QSerialPort reports when the device went away
// (a pty whose other side closed, a USB adapter pulled out).
bool SerialLink::Lost() {
    if (port.error() != QSerialPort::ResourceError && port.isOpen()) {
        port.clearError();
        return false;
    }
    lastError = port.errorString();
    port.close();
    return true;
}

void SerialLink::DiscardInput() {
    port.readAll();
    port.clear(QSerialPort::Input);
}

bool SerialLink::WaitInSlices(qint64 ms, const std::function<bool(int)> &wait) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (Stopping()) return false;
        const qint64 left = ms - clock.elapsed();
        if (left <= 0) return false;
        if (wait(static_cast<int>(qMin<qint64>(left, kStopCheckMs)))) return true;
        if (port.error() != QSerialPort::TimeoutError) return false;
        port.clearError();
    }
}

bool SerialLink::WaitForInput(qint64 ms) {
    return WaitInSlices(ms, [this](int slice) { return port.waitForReadyRead(slice); });
}

bool SerialLink::WaitForOutput(qint64 ms) {
    return WaitInSlices(ms, [this](int slice) { return port.waitForBytesWritten(slice); });
}

QByteArray SerialLink::ReadWithin(int ms) {
    if (!port.isOpen()) return {};
    QByteArray bytes = port.readAll();
    if (!bytes.isEmpty()) return bytes;
    if (WaitForInput(ms)) return port.readAll();
    Lost();
    return bytes;
}

SerialLink::End SerialLink::Exchange(const QByteArray &frame, int replyLength, QByteArray &reply) {
    reply.clear();
    if (!port.isOpen()) return End::kLost;
    DiscardInput();
    QElapsedTimer clock;
    clock.start();
    const qint64 allowedMs = settings.timeoutMs + LineTimeMs(frame.size() + replyLength);
    if (port.write(frame) != frame.size()) return Lost() ? End::kLost : End::kDone;
    while (port.bytesToWrite() > 0) {
        const qint64 remaining = allowedMs - clock.elapsed();
        if (remaining <= 0) return End::kDone;
        if (!WaitForOutput(remaining)) {
            if (Lost()) return End::kLost;
            if (Stopping()) return End::kStopped;
        }
    }
    while (reply.size() < replyLength) {
        reply += port.read(replyLength - reply.size());
        if (reply.size() >= replyLength) break;
        const qint64 remaining = allowedMs - clock.elapsed();
        if (remaining <= 0) break;
        if (!WaitForInput(remaining)) {
            if (Lost()) return End::kLost;
            if (Stopping()) return End::kStopped;
        }
    }
    return End::kDone;
}

}  // namespace velmora_host
