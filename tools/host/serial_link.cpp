// Blocking use of QSerialPort: the communication loop is strictly one frame,
// one reply, so no event loop is needed.
#include "tools/host/serial_link.h"

#include "tools/common/serial_names.h"
#include "tools/host/host_error.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/prctl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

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

bool IsPseudoTerminal(const QString &path) {
    return QFileInfo(path).canonicalFilePath().startsWith("/dev/pts/");
}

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
        const bool inUse =
            port.error() == QSerialPort::PermissionError && device.isReadable() && device.isWritable();
        lastError =
            inUse ? QString("in use by another program (%1)").arg(port.errorString()) : port.errorString();
        port.clearError();
        return false;
    }
    // Two hosts on one line would take each other's replies: the device
    // itself is locked too, whatever path or link it was opened by.
    if (flock(static_cast<int>(port.handle()), LOCK_EX | LOCK_NB) != 0) {
        lastError = "in use by another program (it holds a lock on the device)";
        port.close();
        return false;
    }
    pseudoTerminal = IsPseudoTerminal(settings.port);
    if (!Configure()) return false;
    deviceGone = false;
    return true;
}

namespace {

// The character frame that the settings ask of termios.
tcflag_t FrameFlags(const LineSettings &settings) {
    static const QMap<int, tcflag_t> sizes = {{5, CS5}, {6, CS6}, {7, CS7}, {8, CS8}};
    tcflag_t flags = sizes.value(settings.dataBits, CS8);
    if (settings.parity != "none") flags |= PARENB;
    if (settings.parity == "odd" || settings.parity == "mark") flags |= PARODD;
    if (settings.parity == "mark" || settings.parity == "space") flags |= CMSPAR;
    if (settings.stopBits != "1") flags |= CSTOPB;
    return flags;
}

// The settings of the character frame that the device did not keep, read
// back from it: a pseudo-terminal may take a setting and drop it silently.
QStringList UnkeptFrameSettings(int fd, const LineSettings &settings) {
    termios kept{};
    if (tcgetattr(fd, &kept) != 0) return {};
    const tcflag_t wanted = FrameFlags(settings);
    constexpr tcflag_t kParityFlags = PARENB | PARODD | CMSPAR;
    QStringList unkept;
    if ((kept.c_cflag & CSIZE) != (wanted & CSIZE)) unkept << QString("%1 data bits").arg(settings.dataBits);
    if ((kept.c_cflag & kParityFlags) != (wanted & kParityFlags)) unkept << settings.parity + " parity";
    if ((kept.c_cflag & CSTOPB) != (wanted & CSTOPB) || settings.stopBits == "1.5")
        unkept << settings.stopBits + " stop bits";
    return unkept;
}

}  // namespace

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
    apply(port.setDataBits(static_cast<QSerialPort::DataBits>(settings.dataBits)),
          QString("%1 data bits").arg(settings.dataBits));
    apply(port.setParity(velmora_tools::ParityOf(settings.parity)),
          QString("%1 parity").arg(settings.parity));
    apply(port.setStopBits(velmora_tools::StopBitsOf(settings.stopBits)),
          QString("%1 stop bits").arg(settings.stopBits));
    apply(port.setFlowControl(QSerialPort::NoFlowControl), "no flow control");
    if (failed) {
        port.close();
        return false;
    }
    if (pseudoTerminal) {
        for (const QString &setting : UnkeptFrameSettings(static_cast<int>(port.handle()), settings))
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

// The exchange itself goes to the port's descriptor directly: one write, and
// one poll and one read per reply where the line allows it, instead of
// QSerialPort's wait for the output and its reads of every few bytes.
int SerialLink::Descriptor() const { return static_cast<int>(port.handle()); }

void SerialLink::NoteGone(int error) {
    deviceGone = true;
    goneErrno = error;
}

// The device went away (a pty whose other side closed, a USB adapter pulled
// out): closed, with what the system said.
bool SerialLink::Lost() {
    const QSerialPort::SerialPortError error = port.error();
    if (!deviceGone && error != QSerialPort::ResourceError && port.isOpen()) {
        if (error != QSerialPort::NoError) port.clearError();
        return false;
    }
    lastError = deviceGone ? QString::fromLocal8Bit(strerror(goneErrno)) : port.errorString();
    deviceGone = false;
    port.close();
    return true;
}

bool SerialLink::InputWaits() const {
    int waiting = 0;
    return ioctl(Descriptor(), FIONREAD, &waiting) != 0 || waiting > 0;
}

// Only when input may wait: flushing an empty line is kernel work on every
// frame, and so is asking. Right after a reply that came whole with nothing
// behind it in its read, less than a character's time ago, no byte can have
// come since.
void SerialLink::DiscardInput() {
    const bool justEnded =
        replyEndNs >= 0 && clock.nsecsElapsed() - replyEndNs < LineMs(1) * kNanosecondsPerMillisecond;
    if (leftover.isEmpty() && justEnded) return;
    leftover.clear();
    if (InputWaits()) tcflush(Descriptor(), TCIFLUSH);
}

// What waits on the line, at most `most` bytes, appended without blocking.
// One byte more is asked for: if it comes, more input waits behind, and it
// is kept apart as left over.
void SerialLink::TakeInput(QByteArray &into, int most) {
    const int had = into.size();
    into.resize(had + most + 1);
    const ssize_t got = read(Descriptor(), into.data() + had, static_cast<size_t>(most + 1));
    if (got > most) leftover.append(into.at(had + most));
    into.resize(had + static_cast<int>(qBound<ssize_t>(0, got, most)));
    // 0 is no input where another program reset VMIN; a hang-up shows in the wait.
    if (got < 0 && errno != EAGAIN && errno != EINTR) NoteGone(errno);
}

// Waits for the descriptor to be ready (`events`), at most ms, in short
// slices with a stop check and onWait between them. False on timeout, stop
// or a device that went away (left for Lost() to judge).
bool SerialLink::WaitFor(short events, qint64 ms) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (Stopping()) return false;
        const qint64 left = ms - clock.elapsed();
        if (left <= 0) return false;
        pollfd polled{Descriptor(), events, 0};
        const int ready = poll(&polled, 1, static_cast<int>(qMin<qint64>(left, kStopCheckMs)));
        if (ready > 0 && (polled.revents & (POLLHUP | POLLERR | POLLNVAL)) && !InputWaits()) {
            NoteGone(EIO);
            return false;
        }
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) {
            NoteGone(errno);
            return false;
        }
        if (ready == 0) NoteWait();
    }
}

void SerialLink::NoteWait() {
    if (onWait) onWait();
    for (const auto &listener : waitListeners) listener();
}

bool SerialLink::WaitForInput(qint64 ms) { return WaitFor(POLLIN, ms); }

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
bool SerialLink::DrainToLine() { return tcdrain(Descriptor()) == 0; }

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
        const ssize_t put =
            write(Descriptor(), frame.constData() + written, static_cast<size_t>(frame.size() - written));
        if (put > 0) {
            written += put;
            continue;
        }
        if (put < 0 && errno != EAGAIN && errno != EINTR) NoteGone(errno);
        const qint64 remaining = allowedMs - since.elapsed();
        if (deviceGone || remaining <= 0 || !WaitFor(POLLOUT, remaining)) {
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
    if (!sleptBefore) prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    sleptBefore = true;
    QElapsedTimer clock;
    clock.start();
    for (qint64 left = ns; left > 0 && !Stopping(); left = ns - clock.nsecsElapsed()) {
        const timespec pause{0, static_cast<long>(qMin<qint64>(left, kStopCheckMs * kNsPerMs))};
        nanosleep(&pause, nullptr);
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
