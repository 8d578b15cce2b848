// How the loop and the host's other threads take imageMutex. A screen that
// reads a whole area flat out would otherwise take the mutex again before
// the loop, waiting for it inside a turn, gets its chance: the loop's turn
// then waits for many copies in a row. Host threads take the image in the
// order they came, by ticket, one at a time, and stand back while the loop
// waits, so that the loop waits for at most the copy under way and the one
// just starting, and a host call for at most the calls queued ahead of it.
#pragma once

#include "driver/lock.h"
#include "image/register_image.h"

namespace velmora {

// Waits until the ticket's turn has come; sleeps while calls ahead of it run.
inline void WaitForTurn(HostQueue &queue, unsigned ticket) {
    if (queue.serving.load() == ticket) return;
    LockDriverMutex(queue.sleepMutex);
    while (queue.serving.load() != ticket) queue.turnPassed.wait(&queue.sleepMutex);
    UnlockDriverMutex(queue.sleepMutex);
}

// The next ticket's turn.
inline void PassTurn(HostQueue &queue) {
    queue.serving.fetch_add(1);
    LockDriverMutex(queue.sleepMutex);
    queue.turnPassed.wakeAll();
    UnlockDriverMutex(queue.sleepMutex);
}

class ImageLock {
public:
    ImageLock(RegisterImage &image, ImageUser user) : held(image.imageMutex) {
        if (user == ImageUser::kLoop) {
            LockAsLoop(held, image.loopWaiting);
            ApplyOwedImageWrites(image);
            return;
        }
        queue = &image.hostQueue;
        const unsigned ticket = queue->nextTicket.fetch_add(1);
        ++image.hostsWaiting;  // counted once it has its place in the queue
        WaitForTurn(*queue, ticket);
        StandBackForLoop(image.loopWaiting);
        LockDriverMutex(held);
        --image.hostsWaiting;
        ApplyOwedImageWrites(image);
    }
    ~ImageLock() {
        UnlockDriverMutex(held);
        if (queue) PassTurn(*queue);
    }
    ImageLock(const ImageLock &) = delete;
    ImageLock &operator=(const ImageLock &) = delete;

private:
    QMutex &held;
    HostQueue *queue = nullptr;  // host threads only
};

}  // namespace velmora
