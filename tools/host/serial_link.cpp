// Blocking use of QSerialPort: the communication loop is strictly one frame,
// one reply, so no event loop is needed.
#include "tools/host/serial_link.h"

#include "tools/host/host_error.h"

#include <QElapsedTimer>
#include <QMap>

namespace velmora_host {
namespace {

constexpr int kSettleQuietMs = 30;     // silence that ends the remains of a bad reply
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

SerialLink::SerialLink(const LineSettings &lineSettings) : settings(lineSettings) {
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

void SerialLink::Settle() {
    if (!port.isOpen()) return;
    while (port.waitForReadyRead(kSettleQuietMs)) port.readAll();
    if (Lost()) return;
    DiscardInput();
}

bool SerialLink::Exchange(const QByteArray &frame, int replyLength, QByteArray &reply) {
    reply.clear();
    if (!port.isOpen()) return false;
    DiscardInput();
    QElapsedTimer clock;
    clock.start();
    const qint64 allowedMs = settings.timeoutMs + LineTimeMs(frame.size() + replyLength);
    if (port.write(frame) != frame.size()) return !Lost();
    while (port.bytesToWrite() > 0) {
        if (!port.waitForBytesWritten(static_cast<int>(qMax<qint64>(1, allowedMs - clock.elapsed())))) {
            if (Lost()) return false;
            if (clock.elapsed() >= allowedMs) return true;
        }
    }
    while (reply.size() < replyLength) {
        reply += port.read(replyLength - reply.size());
        if (reply.size() >= replyLength) break;
        const qint64 remaining = allowedMs - clock.elapsed();
        if (remaining <= 0) break;
        if (!port.waitForReadyRead(static_cast<int>(remaining)) && Lost()) return false;
    }
    return true;
}

}  // namespace velmora_host
