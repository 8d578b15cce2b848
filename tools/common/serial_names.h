// The names of a serial line's parity and stop bits on both tools' command
// lines, as Qt5 SerialPort values.
#pragma once

#include <QSerialPort>
#include <QString>

namespace velmora_tools {

inline QSerialPort::Parity ParityOf(const QString &name) {
    if (name == "even") return QSerialPort::EvenParity;
    if (name == "odd") return QSerialPort::OddParity;
    if (name == "mark") return QSerialPort::MarkParity;
    if (name == "space") return QSerialPort::SpaceParity;
    return QSerialPort::NoParity;
}

inline QSerialPort::StopBits StopBitsOf(const QString &name) {
    if (name == "1.5") return QSerialPort::OneAndHalfStop;
    if (name == "2") return QSerialPort::TwoStop;
    return QSerialPort::OneStop;
}

}  // namespace velmora_tools
