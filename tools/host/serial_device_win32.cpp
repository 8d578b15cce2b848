// The host's line on Windows: a COM port opens for one program at a time and
// has no pseudo-terminal behind it.
#include "tools/host/serial_device.h"

#include <windows.h>

#include <cstring>

namespace velmora_host {

bool LockDevice(velmora_tools::SerialPort &) { return true; }

bool InputWaiting(const velmora_tools::SerialPort &port) { return port.bytesAvailable() > 0; }

void FlushInput(velmora_tools::SerialPort &port) { port.clear(velmora_tools::SerialPort::Input); }

qint64 ReadWaiting(velmora_tools::SerialPort &port, char *into, qint64 most, QString *error) {
    const QByteArray got = port.read(most);
    if (port.error() == velmora_tools::SerialPort::ResourceError) {
        *error = port.errorString();
        return -1;
    }
    std::memcpy(into, got.constData(), static_cast<size_t>(got.size()));
    return got.size();
}

// The port's writes block until the system has taken the bytes.
qint64 WriteSome(velmora_tools::SerialPort &port, const char *from, qint64 count, QString *error) {
    const qint64 put = port.write(QByteArray::fromRawData(from, static_cast<int>(count)));
    if (put < 0) *error = port.errorString();
    return put;
}

DeviceWait WaitForDevice(velmora_tools::SerialPort &port, bool output, int ms, QString *error) {
    if (output || port.waitForReadyRead(ms)) return DeviceWait::kReady;
    if (port.error() == velmora_tools::SerialPort::TimeoutError) {
        port.clearError();
        return DeviceWait::kTimedOut;
    }
    *error = port.errorString();
    return DeviceWait::kGone;
}

void SharpenSleeps() { timeBeginPeriod(1); }

bool DrainDevice(velmora_tools::SerialPort &port) { return FlushFileBuffers(port.handle()) != 0; }

bool IsPseudoTerminal(const QString &) { return false; }

QStringList UnkeptFrameSettings(velmora_tools::SerialPort &, const LineSettings &) { return {}; }

}  // namespace velmora_host
