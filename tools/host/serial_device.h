// What velmora-host's line asks of the system beyond the port itself, one
// file for POSIX and one for Windows.
#pragma once

#include "tools/common/serial_port.h"
#include "tools/host/options.h"

#include <QString>
#include <QStringList>

namespace velmora_host {

// Holds the device for this process alone, whatever path or link it was
// opened by; false when another program holds it.
bool LockDevice(velmora_tools::SerialPort &port);
// Whether input waits on the device, without reading it.
bool InputWaiting(const velmora_tools::SerialPort &port);
// Throws away the input that waits.
void FlushInput(velmora_tools::SerialPort &port);
// Reads what waits, at most `most` bytes, without blocking: the count (0
// when nothing waits), or -1 when the device failed, with *error saying how.
qint64 ReadWaiting(velmora_tools::SerialPort &port, char *into, qint64 most, QString *error);
// Writes what the device takes now: the count (0 when it would block), or
// -1 when the device failed, with *error saying how.
qint64 WriteSome(velmora_tools::SerialPort &port, const char *from, qint64 count, QString *error);
enum class DeviceWait { kReady, kTimedOut, kInterrupted, kGone };
// Waits at most ms until input waits (or, with `output`, the device takes
// output); kGone when the device went away, with *error saying how.
DeviceWait WaitForDevice(velmora_tools::SerialPort &port, bool output, int ms, QString *error);
// Makes the process's sleeps wake as close to their time as the system can.
void SharpenSleeps();
// Waits until the last byte written has left the adapter, not only the
// host's buffer.
bool DrainDevice(velmora_tools::SerialPort &port);
bool IsPseudoTerminal(const QString &path);
// The settings of the character frame that the device did not keep, read
// back from it: a pseudo-terminal may take a setting and drop it silently.
QStringList UnkeptFrameSettings(velmora_tools::SerialPort &port, const LineSettings &settings);

}  // namespace velmora_host
