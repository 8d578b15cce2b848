// The host's line on Windows: a COM port opens for one program at a time and
// has no pseudo-terminal behind it.
#include "tools/host/serial_device.h"

#include <windows.h>

namespace velmora_host {

bool LockDevice(velmora_tools::SerialPort &) { return true; }

bool InputWaiting(velmora_tools::SerialPort &port) { return port.bytesAvailable() > 0; }

bool DrainDevice(velmora_tools::SerialPort &port) { return FlushFileBuffers(port.handle()) != 0; }

bool IsPseudoTerminal(const QString &) { return false; }

QStringList UnkeptFrameSettings(velmora_tools::SerialPort &, const LineSettings &) { return {}; }

}  // namespace velmora_host
