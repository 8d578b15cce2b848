// A blocking serial port on the Win32 API with the members of QSerialPort
// that the tools call, their names and meanings kept. Writes return once the
// system has taken the bytes, so nothing is ever left to write.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace velmora_tools {

class SerialPort {
public:
    enum SerialPortError {
        NoError,
        DeviceNotFoundError,
        PermissionError,
        OpenError,
        WriteError,
        ReadError,
        ResourceError,
        UnsupportedOperationError,
        TimeoutError,
        NotOpenError
    };
    enum DataBits { Data5 = 5, Data6 = 6, Data7 = 7, Data8 = 8 };
    enum Parity { NoParity, EvenParity, OddParity, SpaceParity, MarkParity };
    enum StopBits { OneStop, OneAndHalfStop, TwoStop };
    enum FlowControl { NoFlowControl };
    enum Direction { Input = 1, Output = 2, AllDirections = 3 };
    using Handle = void *;

    SerialPort() = default;
    ~SerialPort() { close(); }
    SerialPort(const SerialPort &) = delete;
    SerialPort &operator=(const SerialPort &) = delete;

    // COM1, or a device path such as \\.\COM10.
    void setPortName(const QString &name) { portName = name; }
    bool open(QIODevice::OpenMode mode);
    void close();
    bool isOpen() const { return device != nullptr; }
    Handle handle() const { return device; }

    bool setBaudRate(qint32 baud);
    bool setDataBits(DataBits bits);
    bool setParity(Parity parity);
    bool setStopBits(StopBits stopBits);
    bool setFlowControl(FlowControl flow);
    bool setRequestToSend(bool on);

    qint64 write(const QByteArray &bytes);
    qint64 bytesToWrite() const { return 0; }
    bool waitForBytesWritten(int) { return false; }
    // True as soon as some input is there; false with TimeoutError after ms.
    bool waitForReadyRead(int ms);
    qint64 bytesAvailable() const;
    QByteArray read(qint64 most);
    QByteArray readAll();
    bool clear(Direction directions = AllDirections);

    SerialPortError error() const { return lastError; }
    QString errorString() const { return lastErrorText; }
    void clearError() { SetError(NoError, QString()); }

private:
    bool ReadInto();
    bool Fail(SerialPortError error);
    void SetError(SerialPortError error, const QString &text);

    QString portName;
    Handle device = nullptr;
    QByteArray pending;  // read from the device, not yet taken
    SerialPortError lastError = NoError;
    QString lastErrorText;
};

}  // namespace velmora_tools
