// The host's stop on Linux: the signals that end a run with its summary.
#include "tools/host/session.h"

#include <csignal>

namespace velmora_host {
namespace {

volatile std::sig_atomic_t stopSignal = 0;

extern "C" void OnStopSignal(int) { stopSignal = 1; }

}  // namespace

bool StopRequested() { return stopSignal != 0; }

void InstallStopHandlers() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);  // a closed terminal ends the run with its summary
}

}  // namespace velmora_host
