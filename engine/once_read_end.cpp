#include "engine/once_read_end.h"

#include "lists/once_queue.h"

#include <QSet>

namespace velmora {

namespace {

QPair<qint32, qint32> RequesterOf(qint32 ownerKind, qint32 ownerId) { return {ownerKind, ownerId}; }

}  // namespace

void SettleEndedOnceReads(Velmora &drv, const EndedOnceReads &ended, Notices &notices) {
    if (ended.isEmpty()) return;
    for (const EndedOnceRead &piece : ended) {
        if (piece.failed) drv.failedOnceReads.insert(RequesterOf(piece.ownerKind, piece.ownerId));
    }
    QSet<QPair<qint32, qint32>> told;
    for (const EndedOnceRead &piece : ended) {
        const QPair<qint32, qint32> requester = RequesterOf(piece.ownerKind, piece.ownerId);
        if (told.contains(requester) || HasOnceReadPieces(drv, piece.ownerKind, piece.ownerId)) continue;
        told.insert(requester);
        const bool failed = drv.failedOnceReads.remove(requester);
        notices.append({piece.ownerKind, piece.ownerId, failed ? kNotifyFailed : kNotifyCompleted});
    }
}

void MakeNotifications(const Velmora &drv, const Notices &notices) {
    for (const Notice &notice : notices) {
        if (!drv.notifyCallback || !drv.comInfo) return;
        drv.notifyCallback(drv.comInfo->notifyId, notice.ownerKind, notice.ownerId, notice.status);
    }
}

}  // namespace velmora
