// How the loop and the host's other threads take imageMutex. A screen that
// reads a whole area flat out would otherwise take the mutex again before
// the loop, waiting for it inside a turn, gets its chance: the loop's turn
// then waits for many copies in a row. Host threads queue for the image one
// at a time on their own mutex and stand back while the loop waits, so that
// the loop waits for at most the copy under way and the one just starting.
#pragma once

#include "driver/lock.h"
#include "image/register_image.h"

#include <thread>

namespace velmora {

class ImageLock {
public:
    ImageLock(RegisterImage &image, ImageUser user) : held(image.imageMutex) {
        if (user == ImageUser::kLoop) {
            ++image.loopWaiting;
            LockDriverMutex(held);
            --image.loopWaiting;
            ApplyOwedImageWrites(image);
            return;
        }
        queued = &image.hostQueueMutex;
        ++image.hostsWaiting;
        LockDriverMutex(*queued);
        while (image.loopWaiting.load() > 0) std::this_thread::yield();
        LockDriverMutex(held);
        --image.hostsWaiting;
        ApplyOwedImageWrites(image);
    }
    ~ImageLock() {
        UnlockDriverMutex(held);
        if (queued) UnlockDriverMutex(*queued);
    }
    ImageLock(const ImageLock &) = delete;
    ImageLock &operator=(const ImageLock &) = delete;

private:
    QMutex &held;
    QMutex *queued = nullptr;  // host threads only
};

}  // namespace velmora
