// The host's line on Linux: flock, the tty's input queue, tcdrain and the
// termios frame read back.
#include "tools/host/serial_device.h"

#include <QFileInfo>
#include <QMap>

#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>

namespace velmora_host {
namespace {

int Descriptor(velmora_tools::SerialPort &port) { return static_cast<int>(port.handle()); }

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

}  // namespace

bool LockDevice(velmora_tools::SerialPort &port) { return flock(Descriptor(port), LOCK_EX | LOCK_NB) == 0; }

bool InputWaiting(velmora_tools::SerialPort &port) {
    int waiting = 0;
    return ioctl(Descriptor(port), FIONREAD, &waiting) != 0 || waiting != 0;
}

bool DrainDevice(velmora_tools::SerialPort &port) { return tcdrain(Descriptor(port)) == 0; }

bool IsPseudoTerminal(const QString &path) {
    return QFileInfo(path).canonicalFilePath().startsWith("/dev/pts/");
}

QStringList UnkeptFrameSettings(velmora_tools::SerialPort &port, const LineSettings &settings) {
    termios kept{};
    if (tcgetattr(Descriptor(port), &kept) != 0) return {};
    const tcflag_t wanted = FrameFlags(settings);
    constexpr tcflag_t kParityFlags = PARENB | PARODD | CMSPAR;
    QStringList unkept;
    if ((kept.c_cflag & CSIZE) != (wanted & CSIZE)) unkept << QString("%1 data bits").arg(settings.dataBits);
    if ((kept.c_cflag & kParityFlags) != (wanted & kParityFlags)) unkept << settings.parity + " parity";
    if ((kept.c_cflag & CSTOPB) != (wanted & CSTOPB) || settings.stopBits == "1.5")
        unkept << settings.stopBits + " stop bits";
    return unkept;
}

}  // namespace velmora_host
