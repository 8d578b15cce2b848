// The Win32 serial calls of the example host. Three read modes of
// SetCommTimeouts are used: return at once (discarding input), wait for a
// whole reply with a total timeout, and wait for a first byte (quiet line).
#include "serial_port.h"

#include <cstdio>
#include <cstring>

namespace {

const DWORD kQueueBytes = 4096;
const DWORD kMillisecondsPerSecond = 1000;
const int kDiscardChunk = 256;

void Complain(const char *what, const char *port) {
    std::fprintf(stderr, "win32-host: %s on %s failed (error %lu)\n", what, port,
                 static_cast<unsigned long>(GetLastError()));
}

COMMTIMEOUTS Timeouts(DWORD readInterval, DWORD readMultiplier, DWORD readConstant, DWORD writeConstant) {
    COMMTIMEOUTS t;
    std::memset(&t, 0, sizeof t);
    t.ReadIntervalTimeout = readInterval;
    t.ReadTotalTimeoutMultiplier = readMultiplier;
    t.ReadTotalTimeoutConstant = readConstant;
    t.WriteTotalTimeoutConstant = writeConstant;
    return t;
}

// ReadFile returns what is waiting at once, even nothing.
COMMTIMEOUTS ReturnAtOnce() { return Timeouts(MAXDWORD, 0, 0, 0); }

// ReadFile waits for all the bytes asked for, at most totalMs in all.
COMMTIMEOUTS WholeWithin(DWORD totalMs) { return Timeouts(0, 0, totalMs, totalMs); }

// ReadFile returns as soon as any byte has come, or with none after waitMs.
COMMTIMEOUTS FirstByteWithin(DWORD waitMs) { return Timeouts(MAXDWORD, MAXDWORD, waitMs, 0); }

DWORD ReadSome(SerialPort *port, const COMMTIMEOUTS &mode, char *buffer, DWORD size) {
    COMMTIMEOUTS t = mode;
    DWORD got = 0;
    if (!SetCommTimeouts(port->handle, &t) || !ReadFile(port->handle, buffer, size, &got, 0)) {
        DWORD errors = 0;
        ClearCommError(port->handle, &errors, 0);  // a framing or overrun error stops reads until cleared
        return 0;
    }
    return got;
}

void DiscardInput(SerialPort *port) {
    PurgeComm(port->handle, PURGE_RXCLEAR);
    char buffer[kDiscardChunk];
    while (ReadSome(port, ReturnAtOnce(), buffer, sizeof buffer) > 0) {
    }
}

bool Configure(SerialPort *port) {
    const LineSettings &s = port->settings;
    DCB dcb;
    std::memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    if (!SetupComm(port->handle, kQueueBytes, kQueueBytes) || !GetCommState(port->handle, &dcb)) return false;
    dcb.BaudRate = s.baud;
    dcb.ByteSize = s.dataBits;
    dcb.Parity = s.parity;
    dcb.StopBits = s.stopBits;
    dcb.fBinary = TRUE;
    dcb.fParity = s.parity != NOPARITY;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    // RS-485 adapters that need the host to switch the transmitter take
    // RTS_CONTROL_TOGGLE here, or EscapeCommFunction(SETRTS / CLRRTS)
    // around each frame; most adapters switch by themselves.
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    return SetCommState(port->handle, &dcb) != 0;
}

}  // namespace

bool OpenPort(const LineSettings &settings, SerialPort *port) {
    port->settings = settings;
    port->handle = CreateFileA(settings.port, GENERIC_READ | GENERIC_WRITE, 0, 0, OPEN_EXISTING, 0, 0);
    if (port->handle == INVALID_HANDLE_VALUE) {
        Complain("CreateFile", settings.port);
        return false;
    }
    if (!Configure(port)) {
        Complain("setting up the line", settings.port);
        ClosePort(port);
        return false;
    }
    DiscardInput(port);
    return true;
}

void ClosePort(SerialPort *port) {
    if (port->handle != INVALID_HANDLE_VALUE) CloseHandle(port->handle);
    port->handle = INVALID_HANDLE_VALUE;
}

DWORD LineTimeMs(const LineSettings &settings, int bytes) {
    const DWORD parityBits = settings.parity == NOPARITY ? 0 : 1;
    const DWORD stopBits = settings.stopBits == ONESTOPBIT ? 1 : 2;  // 1.5 counted as 2
    const DWORD bitsPerByte = 1 + settings.dataBits + parityBits + stopBits;
    const DWORD bits = static_cast<DWORD>(bytes) * bitsPerByte;
    return (bits * kMillisecondsPerSecond + settings.baud - 1) / settings.baud;  // rounded up
}

void Exchange(SerialPort *port, const QByteArray &frame, int replyLength, QByteArray *reply) {
    reply->clear();
    DiscardInput(port);
    const DWORD allowedMs = port->settings.timeoutMs + LineTimeMs(port->settings, frame.size() + replyLength);
    COMMTIMEOUTS t = WholeWithin(allowedMs);
    DWORD written = 0;
    if (!SetCommTimeouts(port->handle, &t) ||
        !WriteFile(port->handle, frame.constData(), static_cast<DWORD>(frame.size()), &written, 0) ||
        written != static_cast<DWORD>(frame.size())) {
        return;  // nothing read: DataCom judges it as no reply
    }
    reply->resize(replyLength);
    const DWORD got = ReadSome(port, t, reply->data(), static_cast<DWORD>(replyLength));
    reply->resize(static_cast<int>(got));
}

int AwaitQuietLine(SerialPort *port) {
    // One character's time more, so that the gaps inside a reply at a slow
    // baud rate do not pass for quiet.
    const DWORD quietMs = port->settings.timeoutMs + LineTimeMs(port->settings, 1);
    char buffer[kDiscardChunk];
    int discarded = 0;
    for (;;) {
        const DWORD got = ReadSome(port, FirstByteWithin(quietMs), buffer, sizeof buffer);
        if (got == 0) return discarded;
        discarded += static_cast<int>(got);
    }
}
