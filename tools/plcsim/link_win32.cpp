// The simulator on Windows: a COM port only (Windows has no
// pseudo-terminals), console events for stop and calm, and the system
// timer at its finest.
#include "tools/plcsim/link.h"

#include <windows.h>

#include <atomic>

namespace plcsim {
namespace {

std::atomic<bool> stopAsked{false};
std::atomic<bool> calmAsked{false};

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event == CTRL_BREAK_EVENT)
        calmAsked = true;
    else
        stopAsked = true;
    return TRUE;
}

}  // namespace

std::unique_ptr<Link> OpenPty(const QString &, const Options &, QString *error, QString *) {
    *error =
        QStringLiteral("Windows has no pseudo-terminals: give the COM port with --port, e.g. --port COM1");
    return nullptr;
}

bool StopRequested() { return stopAsked; }
bool CalmRequested() { return calmAsked; }

void SharpenTimers() { timeBeginPeriod(1); }

void InstallStopHandlers() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

}  // namespace plcsim
