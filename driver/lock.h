// Scoped hold of one of the driver's mutexes. Qt's QMutex waits inside
// QtCore, where the thread sanitizer cannot see the ordering it gives, so a
// sanitizer build tells it explicitly: acquire after locking, release before
// unlocking.
#pragma once

#include <QMutex>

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

class DriverLock {
public:
    explicit DriverLock(QMutex &mutex) : held(mutex) {
        held.lock();
#if defined(VELMORA_TSAN)
        __tsan_acquire(&held);
#endif
    }
    ~DriverLock() {
#if defined(VELMORA_TSAN)
        __tsan_release(&held);
#endif
        held.unlock();
    }
    DriverLock(const DriverLock &) = delete;
    DriverLock &operator=(const DriverLock &) = delete;

private:
    QMutex &held;
};

}  // namespace velmora
