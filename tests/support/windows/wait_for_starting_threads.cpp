// Windows test programs (MinGW, run under Wine): before the process exits,
// wait until every thread that is still starting has started. Wine 8 ends a
// process with SIGSEGV when one of its threads is killed while starting, and
// GoogleTest starts a watcher thread at the first SCOPED_TRACE or failure of
// each thread, which can be the last thing a test does.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <tlhelp32.h>

#include <atomic>
#include <cstdlib>

namespace {

// Threads that have started (their attach notification ran) and not ended.
std::atomic<long> startedThreads{0};

void NTAPI CountThreads(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_THREAD_ATTACH) ++startedThreads;
    if (reason == DLL_THREAD_DETACH) --startedThreads;
}

// Threads of this process that exist, started or not, the calling one included.
long ExistingThreads() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    long count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
    }
    CloseHandle(snapshot);
    return count;
}

constexpr int kMaxWaitMs = 10000;

void WaitForStartingThreads() {
    for (int waited = 0; waited < kMaxWaitMs && ExistingThreads() > startedThreads + 1; ++waited) Sleep(1);
}

const int registered = std::atexit(WaitForStartingThreads);

}  // namespace

// The attach and detach notifications of every thread, as a TLS callback of
// the program.
extern "C" __attribute__((section(".CRT$XLF"), used)) const PIMAGE_TLS_CALLBACK velmoraCountThreads = CountThreads;
