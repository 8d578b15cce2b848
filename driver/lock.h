// Scoped hold of one of the driver's mutexes. Qt's QMutex waits inside
// QtCore, where the thread sanitizer cannot see the ordering it gives, so a
// sanitizer build tells it explicitly: acquire after locking, release before
// unlocking.
#pragma once

#include <QMutex>

#include <atomic>
#include <thread>

#if defined(__SANITIZE_THREAD__)
#define VELMORA_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELMORA_TSAN 1
#endif
#endif

#if defined(VELMORA_TSAN)
#include <sanitizer/tsan_interface.h>
#endif

namespace velmora {

// Locks and unlocks one of the driver's mutexes, telling a sanitizer build.
inline void LockDriverMutex(QMutex &mutex) {
    mutex.lock();
#if defined(VELMORA_TSAN)
    __tsan_acquire(&mutex);
#endif
}

inline void UnlockDriverMutex(QMutex &mutex) {
#if defined(VELMORA_TSAN)
    __tsan_release(&mutex);
#endif
    mutex.unlock();
}

// The mutexes that the loop takes before host threads: the loop counts
// itself waiting while it waits, and a host thread that comes meanwhile
// stands back until the loop has the mutex.
inline void LockAsLoop(QMutex &mutex, std::atomic<int> &loopWaiting) {
    ++loopWaiting;
    LockDriverMutex(mutex);
    --loopWaiting;
}

inline void StandBackForLoop(const std::atomic<int> &loopWaiting) {
    while (loopWaiting.load() > 0) std::this_thread::yield();
}

class DriverLock {
public:
    explicit DriverLock(QMutex &mutex) : held(mutex) { LockDriverMutex(held); }
    ~DriverLock() { UnlockDriverMutex(held); }
    DriverLock(const DriverLock &) = delete;
    DriverLock &operator=(const DriverLock &) = delete;

private:
    QMutex &held;
};

}  // namespace velmora
