// The console on standard output on Windows; the live table's escape
// sequences need its virtual-terminal mode, turned on with the first look.
#include "tools/host/terminal.h"

#include <windows.h>

namespace velmora_host {

namespace {

bool IsConsole(DWORD stream) {
    HANDLE out = GetStdHandle(stream);
    DWORD mode = 0;
    if (!GetConsoleMode(out, &mode)) return false;
    SetConsoleMode(out, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    return true;
}

}  // namespace

bool StdoutIsTerminal() { return IsConsole(STD_OUTPUT_HANDLE); }

bool StderrIsTerminal() { return IsConsole(STD_ERROR_HANDLE); }

bool StdoutTerminalSize(winsize *size) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return false;
    size->ws_col = static_cast<unsigned short>(info.srWindow.Right - info.srWindow.Left + 1);
    size->ws_row = static_cast<unsigned short>(info.srWindow.Bottom - info.srWindow.Top + 1);
    return true;
}

}  // namespace velmora_host
