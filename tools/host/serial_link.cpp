// Blocking use of the serial port: the communication loop is strictly one frame,
// one reply, so no event loop is needed.
#include "tools/host/serial_link.h"

#include "tools/common/serial_names.h"
#include "tools/host/host_error.h"
#include "tools/host/serial_device.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QThread>

#include <utility>

namespace velmora_host {
namespace {

constexpr int kStopCheckMs = 50;  // longest wait between two looks at a stop request
constexpr int kMillisecondsPerSecond = 1000;
constexpr double kNanosecondsPerMillisecond = 1e6;
constexpr double kStartBit = 1;

}  // namespace

SerialLink::SerialLink(const LineSettings &lineSettings, std::function<bool()> stopCheck)
    : settings(lineSettings), stopRequested(std::move(stopCheck)) {
    clock.start();
    if (settings.port.isEmpty()) Fail(kExitUsage, "no serial port given (--port DEVICE)");
    if (!Open()) Fail(kExitPort, QString("serial port %1 does not open: %2").arg(settings.port, lastError));
}

bool SerialLink::Open() {
    port.setPortName(settings.port);
    if (!port.open(QIODevice::ReadWrite)) {
        const QFileInfo device(settings.port);
        // QSerialPort reports a port that another program holds (its lock
        // file, or the exclusive mode of the tty) as a permission error.
        const bool inUse = port.error() == velmora_tools::SerialPort::PermissionError &&
                           device.isReadable() && device.isWritable();
        lastError =
            inUse ? QString("in use by another program (%1)").arg(port.errorString()) : port.errorString();
        port.clearError();
        return false;
    }
    // Two hosts on one line would take each other's replies: the device
    // itself is locked too, whatever path or link it was opened by.
    if (!LockDevice(port)) {
        lastError = "in use by another program (it holds a lock on the device)";
        port.close();
        return false;
    }
    pseudoTerminal = IsPseudoTerminal(settings.port);
    return Configure();
}

// A pseudo-terminal has no line: what it does not keep is told once and the
// run goes on; a real device that refuses a setting does not open.
bool SerialLink::Configure() {
    bool failed = false;
    QStringList refused;
    const auto apply = [&](bool applied, const QString &setting) {
        if (!applied) {
            refused << setting;
            if (!pseudoTerminal) {
                failed = true;
                lastError = QString("cannot set %1: %2").arg(setting, port.errorString());
            }
        }
        port.clearError();
    };
    apply(port.setBaudRate(settings.baud), QString("%1 baud").arg(settings.baud));
    apply(port.setDataBits(static_cast<velmora_tools::SerialPort::DataBits>(settings.dataBits)),
          QString("%1 data bits").arg(settings.dataBits));
    apply(port.setParity(velmora_tools::ParityOf(settings.parity)),
          QString("%1 parity").arg(settings.parity));
    apply(port.setStopBits(velmora_tools::StopBitsOf(settings.stopBits)),
          QString("%1 stop bits").arg(settings.stopBits));
    apply(port.setFlowControl(velmora_tools::SerialPort::NoFlowControl), "no flow control");
    if (failed) {
        port.close();
        return false;
    }
    if (pseudoTerminal) {
        for (const QString &setting : UnkeptFrameSettings(port, settings))
            if (!refused.contains(setting)) refused << setting;
    }
    if (!refused.isEmpty() && !settingsNoted) {
        PrintError(QString("%1 is a pseudo-terminal and takes no %2; going on without")
                       .arg(settings.port, refused.join(", ")));
        settingsNoted = true;
    }
    return true;
}

void SerialLink::SetRts(bool on) {
    if (!settings.rs485 || !rtsUsable) return;
    if (port.setRequestToSend(on)) return;
    rtsUsable = false;
    PrintError(pseudoTerminal
                   ? QString("%1 is a pseudo-terminal and has no RTS line; --rs485 goes on without it")
                         .arg(settings.port)
                   : QString("cannot switch RTS on %1: %2; --rs485 goes on without it")
                         .arg(settings.port, port.errorString()));
    port.clearError();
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

double SerialLink::BitsPerCharacter() const {
    const double parity = settings.parity == "none" ? 0 : 1;
    return kStartBit + settings.dataBits + parity + settings.stopBits.toDouble();
}

double SerialLink::LineMs(qint64 bytes) const {
    return static_cast<double>(bytes) * BitsPerCharacter() * kMillisecondsPerSecond / settings.baud;
}

int SerialLink::LineTimeMs(int bytes) const { return static_cast<int>(LineMs(bytes)); }

// A resource error is what the port reports when the device went away
// (a pty whose other side closed, a USB adapter pulled out).
bool SerialLink::Lost() {
    if (port.error() != velmora_tools::SerialPort::ResourceError && port.isOpen()) {
        port.clearError();
        return false;
    }
    lastError = port.errorString();
    port.close();
    return true;
}

// Only when input waits: flushing an empty line is kernel work on every frame.
void SerialLink::DiscardInput() {
    if (port.bytesAvailable() == 0 && !InputWaiting(port)) return;
    port.readAll();
    port.clear(velmora_tools::SerialPort::Input);
}

bool SerialLink::WaitInSlices(qint64 ms, const std::function<bool(int)> &wait) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (Stopping()) return false;
        const qint64 left = ms - clock.elapsed();
        if (left <= 0) return false;
        if (wait(static_cast<int>(qMin<qint64>(left, kStopCheckMs)))) return true;
        if (port.error() != velmora_tools::SerialPort::TimeoutError) return false;
        port.clearError();
        if (onWait) onWait();
    }
}

bool SerialLink::WaitForInput(qint64 ms) {
    return WaitInSlices(ms, [this](int slice) { return port.waitForReadyRead(slice); });
}

bool SerialLink::WaitForOutput(qint64 ms) {
    return WaitInSlices(ms, [this](int slice) { return port.waitForBytesWritten(slice); });
}

void SerialLink::Pause(int ms) {
    replyEndNs = -1;
    QElapsedTimer clock;
    clock.start();
    while (!Stopping()) {
        const qint64 left = ms - clock.elapsed();
        if (left <= 0) return;
        QThread::msleep(static_cast<unsigned long>(qMin<qint64>(left, kStopCheckMs)));
        if (onWait) onWait();
    }
}

// With --rs485 the transmitter must stay on until the last bit has left the
// adapter, not only the host's buffer.
bool SerialLink::DrainToLine() { return DrainDevice(port); }

QByteArray SerialLink::ReadWithin(int ms) {
    replyEndNs = -1;
    if (!port.isOpen()) return {};
    QByteArray bytes = port.readAll();
    if (!bytes.isEmpty()) return bytes;
    if (WaitForInput(ms)) return port.readAll();
    Lost();
    return bytes;
}

SerialLink::End SerialLink::Exchange(const QByteArray &frame, int replyLength, QByteArray &reply,
                                     double *responseMs) {
    reply.clear();
    if (responseMs) *responseMs = -1;
    if (!port.isOpen()) return End::kLost;
    DiscardInput();
    SetRts(true);
    if (settings.rs485 && settings.rtsDelayMs > 0) Pause(settings.rtsDelayMs);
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
    if (replyEndNs >= 0) {
        hostGapNsSum += this->clock.nsecsElapsed() - replyEndNs;
        ++hostGaps;
    }
    if (settings.rs485 && rtsUsable) {
        DrainToLine();
        if (settings.rtsDelayMs > 0) Pause(settings.rtsDelayMs);
        SetRts(false);
    }
    if (onSent) onSent();  // after RTS is off: the PLC may answer at once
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
    if (responseMs && reply.size() >= replyLength)
        *responseMs = clock.nsecsElapsed() / kNanosecondsPerMillisecond;
    replyEndNs = this->clock.nsecsElapsed();
    return End::kDone;
}

}  // namespace velmora_host
