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

#include <chrono>
#include <thread>
#include <utility>

namespace velmora_host {
namespace {

constexpr int kStopCheckMs = 50;  // longest wait between two looks at a stop request
constexpr qint64 kNsPerMs = 1000000;
constexpr int kTailWaitedFor = 1;  // a reply's last byte is waited for, not slept through
constexpr int kReadChunk = 4096;
constexpr int kMillisecondsPerSecond = 1000;
constexpr double kNanosecondsPerMillisecond = 1e6;
constexpr double kStartBit = 1;

}  // namespace

SerialLink::SerialLink(const LineSettings &lineSettings, std::function<bool()> stopCheck)
    : settings(lineSettings), stopRequested(std::move(stopCheck)) {
    clock.start();
    bitsPerCharacter = BitsPerCharacter();
    pace = LinePace(LineMs(1) * kNanosecondsPerMillisecond);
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
    if (!Configure()) return false;
    deviceGone = false;
    return true;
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
    return static_cast<double>(bytes) * bitsPerCharacter * kMillisecondsPerSecond / settings.baud;
}

int SerialLink::LineTimeMs(int bytes) const { return static_cast<int>(LineMs(bytes)); }

// The exchange itself goes to the device directly (serial_device.h): one
// write, and one wait and one read per reply where the line allows it,
// instead of QSerialPort's wait for the output and its reads of every few
// bytes.
void SerialLink::NoteGone(const QString &error) {
    deviceGone = true;
    goneError = error;
}

// The device went away (a pty whose other side closed, a USB adapter pulled
// out): closed, with what the system said.
bool SerialLink::Lost() {
    const velmora_tools::SerialPort::SerialPortError error = port.error();
    if (!deviceGone && error != velmora_tools::SerialPort::ResourceError && port.isOpen()) {
        if (error != velmora_tools::SerialPort::NoError) port.clearError();
        return false;
    }
    lastError = deviceGone ? goneError : port.errorString();
    deviceGone = false;
    port.close();
    return true;
}

bool SerialLink::InputWaits() const { return InputWaiting(port); }

// Only when input may wait: flushing an empty line is kernel work on every
// frame, and so is asking. Right after a reply that came whole with nothing
// behind it in its read, less than a character's time ago, no byte can have
// come since.
void SerialLink::DiscardInput() {
    const bool justEnded =
        replyEndNs >= 0 && clock.nsecsElapsed() - replyEndNs < LineMs(1) * kNanosecondsPerMillisecond;
    if (leftover.isEmpty() && justEnded) return;
    leftover.clear();
    if (InputWaits()) FlushInput(port);
}

// What waits on the line, at most `most` bytes, appended without blocking.
// One byte more is asked for: if it comes, more input waits behind, and it
// is kept apart as left over.
void SerialLink::TakeInput(QByteArray &into, int most) {
    const int had = into.size();
    into.resize(had + most + 1);
    QString error;
    const qint64 got = ReadWaiting(port, into.data() + had, most + 1, &error);
    if (got > most) leftover.append(into.at(had + most));
    into.resize(had + static_cast<int>(qBound<qint64>(0, got, most)));
    // 0 is no input where another program reset VMIN; a hang-up shows in the wait.
    if (got < 0) NoteGone(error);
}

// Waits for the device to be ready (for input, or for output), at most ms,
// in short slices with a stop check and onWait between them. False on
// timeout, stop or a device that went away (left for Lost() to judge).
bool SerialLink::WaitFor(bool output, qint64 ms) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (Stopping()) return false;
        const qint64 left = ms - clock.elapsed();
        if (left <= 0) return false;
        QString error;
        const int slice = static_cast<int>(qMin<qint64>(left, kStopCheckMs));
        const DeviceWait ready = WaitForDevice(port, output, slice, &error);
        if (ready == DeviceWait::kGone) {
            NoteGone(error);
            return false;
        }
        if (ready == DeviceWait::kReady) return true;
        if (ready == DeviceWait::kTimedOut) NoteWait();
    }
}

void SerialLink::NoteWait() {
    if (onWait) onWait();
    for (const auto &listener : waitListeners) listener();
}

bool SerialLink::WaitForInput(qint64 ms) { return WaitFor(false, ms); }

void SerialLink::Pause(int ms) {
    replyEndNs = -1;
    QElapsedTimer clock;
    clock.start();
    while (!Stopping()) {
        const qint64 left = ms - clock.elapsed();
        if (left <= 0) return;
        QThread::msleep(static_cast<unsigned long>(qMin<qint64>(left, kStopCheckMs)));
        NoteWait();
    }
}

// With --rs485 the transmitter must stay on until the last bit has left the
// adapter, not only the host's buffer.
bool SerialLink::DrainToLine() { return DrainDevice(port); }

QByteArray SerialLink::ReadWithin(int ms) {
    replyEndNs = -1;
    QByteArray bytes;
    if (!port.isOpen()) return bytes;
    bytes.swap(leftover);
    TakeInput(bytes, kReadChunk);
    if (bytes.isEmpty() && !deviceGone && WaitForInput(ms)) TakeInput(bytes, kReadChunk);
    if (deviceGone) Lost();
    return bytes;
}

// The whole frame to the line; kDone also when its time ran out first.
SerialLink::End SerialLink::WriteFrame(const QByteArray &frame, qint64 allowedMs,
                                       const QElapsedTimer &since) {
    qint64 written = 0;
    while (written < frame.size()) {
        QString error;
        const qint64 put = WriteSome(port, frame.constData() + written, frame.size() - written, &error);
        if (put > 0) {
            written += put;
            continue;
        }
        if (put < 0) NoteGone(error);
        const qint64 remaining = allowedMs - since.elapsed();
        if (deviceGone || remaining <= 0 || !WaitFor(true, remaining)) {
            if (Lost()) return End::kLost;
            return Stopping() ? End::kStopped : End::kDone;
        }
    }
    return End::kDone;
}

// Sleeps ns, or less on a stop request; false on a stop request.
bool SerialLink::SleepNs(qint64 ns) {
    // The kernel may wake a sleep up to 50 us late by default; a sleep through
    // a reply would add that to every exchange of a pass. Set at the first
    // sleep only: on an unpaced line, where the host never sleeps, the exact
    // timers of its waits cost more than they give.
    if (!sleptBefore) SharpenSleeps();
    sleptBefore = true;
    QElapsedTimer clock;
    clock.start();
    for (qint64 left = ns; left > 0 && !Stopping(); left = ns - clock.nsecsElapsed()) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(qMin<qint64>(left, kStopCheckMs * kNsPerMs)));
        if (clock.nsecsElapsed() < ns) NoteWait();
    }
    return !Stopping();
}

// Takes the reply as it comes. On a line whose pace is known the host sleeps
// while the bytes still missing cross it and then takes them, which costs
// about one wakeup a reply; where nothing has come yet (a PLC's turnaround)
// or the pace is unknown, it waits for input. After a wait that ended
// without the whole reply, what came of it is taken too, to be judged.
void SerialLink::GatherReply(QByteArray &reply, int replyLength, int frameBytes, qint64 allowedMs,
                             const QElapsedTimer &since, qint64 sentNs) {
    bool sleep = pace.Known();
    int expected = frameBytes + replyLength;  // what the sleep is to cover, from startNs
    qint64 startNs = sentNs;
    while (reply.size() < replyLength && !deviceGone) {
        const qint64 remainingNs = allowedMs * kNsPerMs - since.nsecsElapsed();
        // The sleep ends before the last byte, which is waited for: a reply
        // then ends when it comes, never later.
        const qint64 sleepNs =
            qMax<qint64>(0, pace.NsFor(expected - kTailWaitedFor) - (since.nsecsElapsed() - startNs));
        const bool ready = remainingNs > 0 && (sleep ? SleepNs(qMin(remainingNs, sleepNs))
                                                     : WaitForInput((remainingNs + kNsPerMs - 1) / kNsPerMs));
        const int had = reply.size();
        TakeInput(reply, replyLength - had);
        const int came = reply.size() - had;
        if (had == 0 && came > 0) pace.NoteFirstBytes(frameBytes, since.nsecsElapsed() - sentNs);
        if (sleep)
            pace.NoteSlept(expected, came + (had == 0 && came > 0 ? frameBytes : 0),
                           since.nsecsElapsed() - startNs);
        if (!sleep && reply.size() >= replyLength)
            pace.NoteWaited(frameBytes + replyLength, since.nsecsElapsed() - sentNs);
        if (!ready) break;
        // Bytes came: the rest follows at the line's pace (at first the baud's).
        // None, or the last few: wait for them, so that the reply's end is not overslept.
        sleep = came > 0 && !pace.Unpaced() && replyLength - reply.size() > kTailWaitedFor;
        expected = replyLength - reply.size();
        startNs = since.nsecsElapsed();
    }
}

SerialLink::End SerialLink::Exchange(const QByteArray &frame, int replyLength, QByteArray &reply,
                                     double *responseMs, const std::function<void()> &written) {
    reply.clear();
    if (responseMs) *responseMs = -1;
    if (!port.isOpen()) return End::kLost;
    DiscardInput();
    SetRts(true);
    if (settings.rs485 && settings.rtsDelayMs > 0) Pause(settings.rtsDelayMs);
    QElapsedTimer clock;
    clock.start();
    const qint64 allowedMs = settings.timeoutMs + LineTimeMs(frame.size() + replyLength);
    const End sent = WriteFrame(frame, allowedMs, clock);
    const qint64 writtenNs = clock.nsecsElapsed();
    if (written) written();  // also for a frame that the line took no more
    if (sent != End::kDone || clock.elapsed() > allowedMs) return sent;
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
    GatherReply(reply, replyLength, frame.size(), allowedMs, clock, writtenNs);
    if (Lost()) return End::kLost;
    if (Stopping() && reply.size() < replyLength) return End::kStopped;
    if (responseMs && reply.size() >= replyLength)
        *responseMs = clock.nsecsElapsed() / kNanosecondsPerMillisecond;
    replyEndNs = this->clock.nsecsElapsed();
    return End::kDone;
}

}  // namespace velmora_host
