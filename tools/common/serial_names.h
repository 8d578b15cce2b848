// The names of a serial line's parity and stop bits on both tools' command
// lines, as values of the serial port.
#pragma once

#include "tools/common/serial_port.h"

#include <QString>

namespace velmora_tools {

inline SerialPort::Parity ParityOf(const QString &name) {
    if (name == "even") return SerialPort::EvenParity;
    if (name == "odd") return SerialPort::OddParity;
    if (name == "mark") return SerialPort::MarkParity;
    if (name == "space") return SerialPort::SpaceParity;
    return SerialPort::NoParity;
}

inline SerialPort::StopBits StopBitsOf(const QString &name) {
    if (name == "1.5") return SerialPort::OneAndHalfStop;
    if (name == "2") return SerialPort::TwoStop;
    return SerialPort::OneStop;
}

}  // namespace velmora_tools
