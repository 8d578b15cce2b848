// How one-time reads end: each requester is told exactly once, when its last
// piece has left the queue, whether every piece of it was answered. The host
// hears of it only after the list lock is released, so that its callback may
// call back into the driver.
#pragma once

#include "driver/velmora.h"

#include <QVector>

namespace velmora {

// A piece of one of the host's own one-time reads that left onceReadList.
struct EndedOnceRead {
    qint32 ownerKind;
    qint32 ownerId;
    bool failed;  // dropped, or removed without being answered
};
using EndedOnceReads = QVector<EndedOnceRead>;

// One call of the host's callback, made later.
struct Notice {
    qint32 ownerKind;
    qint32 ownerId;
    qint32 status;
};
using Notices = QVector<Notice>;

constexpr qint32 kNotifyCompleted = 1;
constexpr qint32 kNotifyFailed = 2;

// Turns the pieces that ended in one step, in the order they ended, into the
// notices owed: one per requester that has no piece left, failed if any of
// its pieces ever failed. The caller holds listMutex.
void SettleEndedOnceReads(Velmora &drv, const EndedOnceReads &ended, Notices &notices);

// Calls the host's callback for each notice, in order. listMutex must not be
// held, so that the callback may use every entry point.
void MakeNotifications(const Velmora &drv, const Notices &notices);

}  // namespace velmora
