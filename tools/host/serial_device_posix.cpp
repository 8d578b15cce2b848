// The host's line on Linux: the tty's descriptor read, written and polled
// directly, flock, tcflush, tcdrain and the termios frame read back.
#include "tools/host/serial_device.h"

#include <QFileInfo>
#include <QMap>

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

namespace velmora_host {
namespace {

int Descriptor(const velmora_tools::SerialPort &port) { return static_cast<int>(port.handle()); }

QString ErrorText(int error) { return QString::fromLocal8Bit(strerror(error)); }

// The character frame that the settings ask of termios.
tcflag_t FrameFlags(const LineSettings &settings) {
    // CSIZE is a field of several bits, not one flag per width, so exactly one of these values
    // goes in; a width outside 5 to 8 falls back to CS8.
    static const QMap<int, tcflag_t> sizes = {{5, CS5}, {6, CS6}, {7, CS7}, {8, CS8}};
    tcflag_t flags = sizes.value(settings.dataBits, CS8);
    if (settings.parity != "none") flags |= PARENB;
    if (settings.parity == "odd" || settings.parity == "mark") flags |= PARODD;
    // CMSPAR makes the parity bit constant and PARODD then picks its level: "mark" ends with
    // PARENB, PARODD and CMSPAR, "space" with PARENB and CMSPAR only.
    if (settings.parity == "mark" || settings.parity == "space") flags |= CMSPAR;
    // termios knows one or two stop bits, so "1.5" asks for two here just as "2" does.
    if (settings.stopBits != "1") flags |= CSTOPB;
    return flags;
}

}  // namespace

bool LockDevice(velmora_tools::SerialPort &port) { return flock(Descriptor(port), LOCK_EX | LOCK_NB) == 0; }

bool InputWaiting(const velmora_tools::SerialPort &port) {
    int waiting = 0;
    // A failed query counts as input waiting, so that WaitForDevice answers kReady and the read
    // that follows gets to report the error.
    return ioctl(Descriptor(port), FIONREAD, &waiting) != 0 || waiting != 0;
}

void FlushInput(velmora_tools::SerialPort &port) { tcflush(Descriptor(port), TCIFLUSH); }

qint64 ReadWaiting(velmora_tools::SerialPort &port, char *into, qint64 most, QString *error) {
    const ssize_t got = read(Descriptor(port), into, static_cast<size_t>(most));
    if (got >= 0) return got;
    // Neither is a failure of the device: the caller sees 0 and goes back to waiting.
    if (errno == EAGAIN || errno == EINTR) return 0;
    *error = ErrorText(errno);
    return -1;
}

qint64 WriteSome(velmora_tools::SerialPort &port, const char *from, qint64 count, QString *error) {
    const ssize_t put = write(Descriptor(port), from, static_cast<size_t>(count));
    // May be less than count; WriteFrame goes on from the first byte not taken.
    if (put >= 0) return put;
    if (errno == EAGAIN || errno == EINTR) return 0;
    *error = ErrorText(errno);
    return -1;
}

// A hang-up with no input left is a device gone; with input, that input is
// still to be read.
DeviceWait WaitForDevice(velmora_tools::SerialPort &port, bool output, int ms, QString *error) {
    pollfd polled{Descriptor(port), static_cast<short>(output ? POLLOUT : POLLIN), 0};
    const int ready = poll(&polled, 1, ms);
    // Tested before the plain ready case, because poll reports these three unasked and counts them
    // in its result.
    if (ready > 0 && (polled.revents & (POLLHUP | POLLERR | POLLNVAL)) && !InputWaiting(port)) {
        *error = ErrorText(EIO);
        return DeviceWait::kGone;
    }
    if (ready > 0) return DeviceWait::kReady;
    if (ready == 0) return DeviceWait::kTimedOut;
    // A signal cut the wait short; WaitFor then looks at the stop request and waits for what time
    // is left.
    if (errno == EINTR) return DeviceWait::kInterrupted;
    *error = ErrorText(errno);
    return DeviceWait::kGone;
}

// The kernel may wake a sleep up to 50 us late by default.
void SharpenSleeps() { prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }

bool DrainDevice(velmora_tools::SerialPort &port) { return tcdrain(Descriptor(port)) == 0; }

bool IsPseudoTerminal(const QString &path) {
    // Links are resolved first, so a link to /dev/pts/3 counts too; a path that does not exist
    // resolves to an empty string and gives false.
    return QFileInfo(path).canonicalFilePath().startsWith("/dev/pts/");
}

QStringList UnkeptFrameSettings(velmora_tools::SerialPort &port, const LineSettings &settings) {
    termios kept{};
    if (tcgetattr(Descriptor(port), &kept) != 0) return {};
    const tcflag_t wanted = FrameFlags(settings);
    constexpr tcflag_t kParityFlags = PARENB | PARODD | CMSPAR;
    QStringList unkept;
    // The wording matches that of SerialLink::Configure, which compares the strings to avoid
    // naming a setting twice.
    if ((kept.c_cflag & CSIZE) != (wanted & CSIZE)) unkept << QString("%1 data bits").arg(settings.dataBits);
    if ((kept.c_cflag & kParityFlags) != (wanted & kParityFlags)) unkept << settings.parity + " parity";
    // "1.5" is listed even when CSTOPB was kept, since that flag can only mean two.
    if ((kept.c_cflag & CSTOPB) != (wanted & CSTOPB) || settings.stopBits == "1.5")
        unkept << settings.stopBits + " stop bits";
    return unkept;
}

}  // namespace velmora_host
