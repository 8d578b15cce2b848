// The serial port of the Windows tools, on the Win32 API: one handle in
// blocking mode whose reads return at once with what has come; a wait for
// input looks again every millisecond (Wine's serial reads do not return
// on the first byte, as Windows' do with the timeouts made for it).
#include "tools/common/serial_port_win32.h"

#include <QElapsedTimer>

#include <windows.h>

#include <functional>

namespace velmora_tools {
namespace {

// Drives one serial line through a Win32 handle and a byte buffer, `pending`, that holds input
// read from the device but not yet taken by the caller. A successful open() must come before any
// setting or transfer, since the setters change the live device state and return false without a
// handle. Waiting, read() and readAll() pull input through ReadInto() into `pending` and hand it
// out from there, so a wait loses no bytes. Failures end in SetError(), mostly by way of Fail(),
// which keeps the system's own text for errorString().
constexpr DWORD kReadChunk = 4096;
constexpr DWORD kWriteTimeoutMs = 2000;  // a line that takes no bytes for this long is lost
constexpr DWORD kQueueBytes = 4096;
constexpr DWORD kPollMs = 1;

HANDLE Native(SerialPort::Handle handle) { return static_cast<HANDLE>(handle); }

// FormatMessageW allocates the text itself, so it goes back through LocalFree once copied. System
// texts end in a line break, which trimmed() takes off; a code without a text gives "system error
// N".
QString SystemMessage(DWORD code) {
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString message = length ? QString::fromWCharArray(text, static_cast<int>(length)).trimmed()
                             : QString("system error %1").arg(code);
    if (text) LocalFree(text);
    return message;
}

// Reads return at once with what the driver holds; writes give up on a
// line that takes nothing.
bool SetTimeouts(HANDLE device) {
    COMMTIMEOUTS timeouts{};
    // MAXDWORD here, with both read totals left at zero, is the Win32 setting for a ReadFile that
    // never waits. A nonzero read total would make the polling in waitForReadyRead() block.
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.WriteTotalTimeoutConstant = kWriteTimeoutMs;
    return SetCommTimeouts(device, &timeouts) != 0;
}

// Reads the whole state, lets `change` edit it and writes it back, so a setter leaves the other
// settings as they were.
bool ChangeState(HANDLE device, const std::function<void(DCB &)> &change) {
    DCB state{};
    state.DCBlength = sizeof state;
    if (!GetCommState(device, &state)) return false;
    change(state);
    return SetCommState(device, &state) != 0;
}

}  // namespace

void SerialPort::SetError(SerialPortError error, const QString &text) {
    lastError = error;
    lastErrorText = text;
}

// Call it straight after the failed system call, before another call can replace GetLastError().
// It returns false so that callers can write `call || Fail(...)`.
bool SerialPort::Fail(SerialPortError error) {
    SetError(error, SystemMessage(GetLastError()));
    return false;
}

bool SerialPort::open(QIODevice::OpenMode) {
    // Reopening gives back the old handle and its timer period first.
    close();
    // COM10 and above open only by device path, so "COM10" becomes "\\.\COM10"; a name that has
    // the prefix stays as it is.
    const QString path = portName.startsWith("\\\\.\\") ? portName : "\\\\.\\" + portName;
    // Share mode 0 keeps other programs off the port while it is open; without the overlapped
    // flag, calls on the handle block.
    HANDLE opened = CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), GENERIC_READ | GENERIC_WRITE,
                                0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        const SerialPortError error =
            code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND     ? DeviceNotFoundError
            : code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION ? PermissionError
                                                                             : OpenError;
        SetError(error, SystemMessage(code));
        return false;
    }
    device = opened;
    // Binary bytes, no handshake, nothing replaced or dropped.
    const bool raw = ChangeState(opened, [](DCB &state) {
        state.fBinary = TRUE;
        state.fOutxCtsFlow = FALSE;
        state.fOutxDsrFlow = FALSE;
        state.fDtrControl = DTR_CONTROL_ENABLE;
        state.fDsrSensitivity = FALSE;
        state.fOutX = FALSE;
        state.fInX = FALSE;
        state.fErrorChar = FALSE;
        state.fNull = FALSE;
        state.fRtsControl = RTS_CONTROL_ENABLE;
        state.fAbortOnError = FALSE;
    });
    SetupComm(opened, kQueueBytes, kQueueBytes);
    if (!raw || !SetTimeouts(opened)) {
        Fail(OpenError);
        // Not close(): timeBeginPeriod has not run yet, and close() would end a period that was
        // never begun.
        CloseHandle(opened);
        device = nullptr;
        return false;
    }
    // Drops what came in before the line had its raw settings.
    PurgeComm(opened, PURGE_RXCLEAR | PURGE_TXCLEAR);
    timeBeginPeriod(1);  // the waits' sleeps last a millisecond, not a 15 ms tick
    clearError();
    return true;
}

// A second call does nothing, so the destructor may follow an explicit close(). Clearing `pending`
// keeps one session's bytes out of the next.
void SerialPort::close() {
    if (!device) return;
    CloseHandle(Native(device));
    timeEndPeriod(1);
    device = nullptr;
    pending.clear();
}

bool SerialPort::setBaudRate(qint32 baud) {
    if (!device) return false;
    return ChangeState(Native(device), [baud](DCB &state) { state.BaudRate = static_cast<DWORD>(baud); }) ||
           Fail(UnsupportedOperationError);
}

bool SerialPort::setDataBits(DataBits bits) {
    if (!device) return false;
    return ChangeState(Native(device), [bits](DCB &state) { state.ByteSize = static_cast<BYTE>(bits); }) ||
           Fail(UnsupportedOperationError);
}

bool SerialPort::setParity(Parity parity) {
    // Indexed by Parity, so the order must follow the enum. Win32 numbers them differently:
    // MarkParity is 4 here, MARKPARITY is 3.
    static const BYTE codes[] = {NOPARITY, EVENPARITY, ODDPARITY, SPACEPARITY, MARKPARITY};
    if (!device) return false;
    return ChangeState(Native(device),
                       [parity](DCB &state) {
                           state.Parity = codes[parity];
                           state.fParity = parity != NoParity;
                       }) ||
           Fail(UnsupportedOperationError);
}

bool SerialPort::setStopBits(StopBits stopBits) {
    // In the order of StopBits; a new enumerator needs an entry here.
    static const BYTE codes[] = {ONESTOPBIT, ONE5STOPBITS, TWOSTOPBITS};
    if (!device) return false;
    return ChangeState(Native(device), [stopBits](DCB &state) { state.StopBits = codes[stopBits]; }) ||
           Fail(UnsupportedOperationError);
}

// NoFlowControl is the only value and open() has already turned handshakes off, so all that is
// left to report is whether the port is open.
bool SerialPort::setFlowControl(FlowControl) { return device != nullptr; }

bool SerialPort::setRequestToSend(bool on) {
    if (!device) return false;
    return EscapeCommFunction(Native(device), on ? SETRTS : CLRRTS) || Fail(UnsupportedOperationError);
}

qint64 SerialPort::write(const QByteArray &bytes) {
    if (!device) return -1;
    qint64 done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (!WriteFile(Native(device), bytes.constData() + done, static_cast<DWORD>(bytes.size() - done),
                       &written, nullptr)) {
            Fail(ResourceError);
            // Bytes sent before the failure are still reported; -1 means that none went out.
            return done ? done : -1;
        }
        // A timed-out WriteFile still succeeds with a short count. Some progress keeps the loop
        // going; none within kWriteTimeoutMs ends it.
        if (written == 0) {
            SetError(WriteError, "the line took no bytes");
            return done;
        }
        done += written;
    }
    return done;
}

// Appends what the device holds; false when the device failed.
bool SerialPort::ReadInto() {
    char chunk[kReadChunk];
    DWORD got = 0;
    if (!ReadFile(Native(device), chunk, kReadChunk, &got, nullptr)) return Fail(ResourceError);
    pending.append(chunk, static_cast<int>(got));
    return true;
}

bool SerialPort::waitForReadyRead(int ms) {
    if (!device) return false;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Reading comes before the clock check, so a wait of 0 ms still looks once, and bytes left
        // from an earlier read count as input.
        if (!ReadInto()) return false;
        if (!pending.isEmpty()) return true;
        if (clock.elapsed() >= ms) break;
        Sleep(kPollMs);
    }
    SetError(TimeoutError, "no input within the time");
    return false;
}

qint64 SerialPort::bytesAvailable() const {
    COMSTAT status{};
    DWORD errors = 0;
    // A const method cannot move bytes into `pending`, so it adds the driver's own count to what
    // is buffered.
    const qint64 queued = device && ClearCommError(Native(device), &errors, &status) ? status.cbInQue : 0;
    return pending.size() + queued;
}

QByteArray SerialPort::read(qint64 most) {
    // Asks the device only when the buffer is too short. The result may be shorter than `most`,
    // and buffered bytes are returned even if this read fails.
    if (device && pending.size() < most) ReadInto();
    const QByteArray taken = pending.left(static_cast<int>(most));
    pending.remove(0, taken.size());
    return taken;
}

QByteArray SerialPort::readAll() {
    // One read takes at most kReadChunk bytes: 10000 waiting bytes come as 4096, 4096 and 1808,
    // and the next, empty read ends the loop.
    while (device) {
        const int before = pending.size();
        if (!ReadInto() || pending.size() == before) break;
    }
    QByteArray taken;
    taken.swap(pending);
    return taken;
}

bool SerialPort::clear(Direction directions) {
    if (!device) return false;
    DWORD flags = 0;
    if (directions & Input) flags |= PURGE_RXCLEAR | PURGE_RXABORT;
    if (directions & Output) flags |= PURGE_TXCLEAR | PURGE_TXABORT;
    // Input already moved to `pending` is out of PurgeComm's reach and has to be dropped here.
    if (directions & Input) pending.clear();
    return PurgeComm(Native(device), flags) || Fail(ResourceError);
}

}  // namespace velmora_tools
