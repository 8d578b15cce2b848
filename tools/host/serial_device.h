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
bool InputWaiting(velmora_tools::SerialPort &port);
// Waits until the last byte written has left the adapter, not only the
// host's buffer.
bool DrainDevice(velmora_tools::SerialPort &port);
bool IsPseudoTerminal(const QString &path);
// The settings of the character frame that the device did not keep, read
// back from it: a pseudo-terminal may take a setting and drop it silently.
QStringList UnkeptFrameSettings(velmora_tools::SerialPort &port, const LineSettings &settings);

}  // namespace velmora_host
