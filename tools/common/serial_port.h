// The serial port of both tools: Qt5 SerialPort's QSerialPort on Linux; on
// Windows a port of our own on the Win32 API with the same members, so that
// the tools' line code is one code on both systems.
#pragma once

#ifdef _WIN32
#include "tools/common/serial_port_win32.h"
#else
#include <QSerialPort>

namespace velmora_tools {
using SerialPort = QSerialPort;
}  // namespace velmora_tools
#endif
