// The host's side of the line with the Win32 serial API: one frame out, the
// reply's bytes back within the reply timeout, and the wait for a quiet line
// after a reply that failed. Plain C++98.
#ifndef VELMORA_EXAMPLE_SERIAL_PORT_H
#define VELMORA_EXAMPLE_SERIAL_PORT_H

#include <QByteArray>

#include <windows.h>

struct LineSettings {
    const char *port;  // "COM1"; ports above COM9 need "\\\\.\\COM10"
    DWORD baud;
    BYTE dataBits;
    BYTE parity;      // NOPARITY, EVENPARITY, ...
    BYTE stopBits;    // ONESTOPBIT, TWOSTOPBITS
    DWORD timeoutMs;  // the PLC's answer time, on top of the bytes' line time
};

struct SerialPort {
    HANDLE handle;
    LineSettings settings;
};

// Opens and sets up the port; prints why and returns false when it fails.
bool OpenPort(const LineSettings &settings, SerialPort *port);
void ClosePort(SerialPort *port);

// What the bytes need on the line: start bit, data bits, parity, stop bits.
DWORD LineTimeMs(const LineSettings &settings, int bytes);

// Throws away waiting input, sends the frame and reads up to replyLength
// bytes until the reply timeout: timeoutMs plus the line time of the frame
// and of the reply. `reply` holds what came (shorter on a timeout).
void Exchange(SerialPort *port, const QByteArray &frame, int replyLength, QByteArray *reply);

// After a reply that timed out or was rejected: reads and throws away bytes
// until none has come for the reply timeout. Returns how many were thrown away.
int AwaitQuietLine(SerialPort *port);

#endif
