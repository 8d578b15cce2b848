// The host's stop on Windows: Ctrl+C, Ctrl+Break and a closing console end a
// run with its summary, as the signals do on Linux.
#include "tools/host/session.h"

#include <windows.h>

#include <atomic>

namespace velmora_host {
namespace {

std::atomic<bool> stopAsked{false};

BOOL WINAPI OnConsoleEvent(DWORD) {
    stopAsked = true;
    return TRUE;
}

}  // namespace

bool StopRequested() { return stopAsked; }

void InstallStopHandlers() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

}  // namespace velmora_host
