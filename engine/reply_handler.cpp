// Judges the reply to the frame in flight, counts retries, ends frames and
// advances the list that fed them.
#include "driver/lock.h"
#include "driver/settings.h"
#include "engine/active_list.h"
#include "engine/engine.h"
#include "image/image.h"
#include "protocol/frames.h"

#include <QPair>
#include <QSet>

namespace velmora {

namespace {

constexpr int kCodeRejected = 0;
constexpr int kCodeAccepted = 1;
constexpr int kCodeForeignDecoded = 100;

// Base of each result kind's code; accepted kinds have no owner offset.
struct KindCode {
    int base;
    bool addsOwner;
};
constexpr KindCode kKindCodes[] = {
    {1, false},    // kLocalAccepted
    {10, true},    // kLocalBadCheck
    {40, true},    // kLocalEmpty
    {70, true},    // kLocalBadLength
    {100, false},  // kForeignDecoded
    {110, true},   // kForeignBadCheck
    {140, true},   // kForeignEmpty
    {170, true},   // kForeignBadLength
};
constexpr int kKindCount = int(sizeof kKindCodes / sizeof kKindCodes[0]);

// Owner kinds that get their own failure codes; others count as kind 0.
constexpr int kLastOwnerOffset = 11;

constexpr int kValidReadReply = 1;
constexpr int kValidWriteReply = 2;

constexpr int kNotifyCompleted = 1;
constexpr int kNotifyFailed = 2;

bool HasFrameToJudge(const Velmora &drv) { return drv.comInfo && !drv.sendQueue.isEmpty(); }

// The shape checks both reply checks share: nothing came back, or not the
// length the frame expects (or more than the array holds). Returns the
// failing kind, or -1 when the checks on the bytes may run.
int ShapeFailure(const Velmora &drv, const QByteArray &reply, int length, int emptyKind, int lengthKind) {
    if (!HasFrameToJudge(drv)) return lengthKind;
    if (length == 0) return emptyKind;
    if (length < 0 || length > reply.size() || length != drv.sendQueue.first().replyLength) return lengthKind;
    return -1;
}

void DecodeUnderImageLock(Velmora &drv, const QByteArray &reply) {
    DriverLock lock(drv.imageMutex);
    DecodeReplyData(drv, reply);
}

bool IsAcceptedCode(int code) { return code == kCodeAccepted || code == kCodeForeignDecoded; }

}  // namespace

// The result code of a kind; failures add the owner kind of the frame in
// flight. A kind outside the table gives 0.
int MakeResultCode(const Velmora &drv, int kind) {
    if (kind < 0 || kind >= kKindCount) return kCodeRejected;
    const KindCode &entry = kKindCodes[kind];
    if (!entry.addsOwner) return entry.base;
    const int ownerKind = drv.sendQueue.isEmpty() ? 0 : drv.sendQueue.first().request.ownerKind;
    const int offset = (ownerKind >= 0 && ownerKind <= kLastOwnerOffset) ? ownerKind : 0;
    return entry.base + 1 + offset;
}

// Judges a reply to one of this driver's own frames; decodes good read data.
int CheckLocalReply(Velmora &drv, const QByteArray &reply, int length) {
    const int failure = ShapeFailure(drv, reply, length, kLocalEmpty, kLocalBadLength);
    if (failure >= 0) return MakeResultCode(drv, failure);
    const QByteArray seen = reply.left(length);
    const int verdict = ValidateReply(drv, seen, length);
    if (verdict == kValidReadReply) DecodeUnderImageLock(drv, seen);
    const bool good = verdict == kValidReadReply || verdict == kValidWriteReply;
    return MakeResultCode(drv, good ? kLocalAccepted : kLocalBadCheck);
}

// Judges a reply to a frame that another requester tagged.
int CheckForeignReply(Velmora &drv, const QByteArray &reply, int length) {
    const int failure = ShapeFailure(drv, reply, length, kForeignEmpty, kForeignBadLength);
    if (failure >= 0) return MakeResultCode(drv, failure);
    const QByteArray seen = reply.left(length);
    const int verdict = ValidateReply(drv, seen, length);
    if (verdict != kValidReadReply && verdict != kValidWriteReply)
        return MakeResultCode(drv, kForeignBadCheck);
    // Only the first answered frame of a request carries data to keep.
    if (drv.comInfo->framesDone != 1) return kCodeAccepted;
    DecodeUnderImageLock(drv, seen);
    return MakeResultCode(drv, kForeignDecoded);
}

namespace {

// Counts an accepted local frame towards one pass over readList.
void CountReadCycle(Velmora &drv, bool local) {
    ComInfo &info = *drv.comInfo;
    if (info.readCycleDone != 0 || !local) return;
    ++drv.readCursor;
    if (drv.readCursor > drv.readList.size()) {
        drv.readCursor = 0;
        info.readCycleDone = 1;
    }
}

// An accepted reply: the frame leaves the queue. Returns true when this was
// the request's last frame, after counting it for the read cycle.
bool AcceptReply(Velmora &drv, bool local) {
    drv.commFailed = false;
    drv.sendQueue.removeFirst();
    ++drv.comInfo->framesDone;
    if (drv.comInfo->framesDone < drv.comInfo->framesTotal) return false;
    CountReadCycle(drv, local);
    return true;
}

// A rejected reply. Returns true when the frame has used up its retries and
// is dropped; otherwise it stays in flight to be sent again.
bool RejectReply(Velmora &drv) {
    ComInfo &info = *drv.comInfo;
    drv.commFailed = true;
    drv.readCursor = 0;
    info.readCycleDone = 0;
    ++info.errorCount;
    if (info.errorCount <= info.retryLimit) return false;
    info.errorCount = 0;
    drv.sendQueue.clear();
    return true;
}

// lastResult takes the ended request, without its value bytes.
void KeepAsResult(Velmora &drv, const VarInfo &request) {
    drv.lastResult = request;
    drv.lastResult.data = QByteArray();
}

bool SameRequester(const VarInfo &a, const VarInfo &b) {
    return a.ownerKind == b.ownerKind && a.ownerId == b.ownerId;
}

bool HasPieceOf(const QList<VarInfo> &list, const VarInfo &requester, int from) {
    for (int i = from; i < list.size(); ++i) {
        if (SameRequester(list.at(i), requester)) return true;
    }
    return false;
}

void Notify(Velmora &drv, const VarInfo &requester, int status) {
    if (drv.notifyCallback)
        drv.notifyCallback(drv.comInfo->notifyId, requester.ownerKind, requester.ownerId, status);
}

// A one-time read ends: the host hears of it when its last piece is done.
// A dropped piece is kept among the failed reads instead, which are told
// once the drop has cleared the pending work.
void FinishOnceRead(Velmora &drv, bool local, QList<VarInfo> &failedReads) {
    const VarInfo &head = drv.onceReadList.at(0);
    if (local && drv.commFailed) {
        failedReads.append(head);
    } else if (local && !HasPieceOf(drv.onceReadList, head, 1)) {
        Notify(drv, head, kNotifyCompleted);
    }
    KeepAsResult(drv, head);
    drv.onceReadList.removeFirst();
}

// The ended frame's request leaves its queue, or goes to the end of the ring.
void FinishRequest(Velmora &drv, bool local, QList<VarInfo> &failedReads) {
    switch (drv.activeList) {
        case kActiveWriteList:
            if (drv.writeList.isEmpty()) return;
            KeepAsResult(drv, drv.writeList.at(0));
            drv.writeList.removeFirst();
            return;
        case kActiveOnceReadList:
            if (!drv.onceReadList.isEmpty()) FinishOnceRead(drv, local, failedReads);
            return;
        case kActiveReadList:
            if (drv.readList.isEmpty()) return;
            KeepAsResult(drv, drv.readList.at(0));
            drv.readList.move(0, drv.readList.size() - 1);
            return;
        default:
            return;
    }
}

// Removes the entries that match; the host's own one-time reads among them
// are kept in removedReads.
template <typename Match>
void RemoveEntries(QList<VarInfo> &list, Match match, int localTag, QList<VarInfo> *removedReads) {
    for (int i = 0; i < list.size();) {
        if (!match(list.at(i))) {
            ++i;
            continue;
        }
        if (removedReads && list.at(i).originTag == localTag) removedReads->append(list.at(i));
        list.removeAt(i);
    }
}

// After a drop, the pending work that the failure affects goes: that
// station's writes and one-time reads, or all of them with one station.
void PurgePendingWork(Velmora &drv, QList<VarInfo> &failedReads) {
    const int station = drv.lastResult.station;
    const bool oneStation = !IsMultiStation(*drv.comInfo);
    const auto affected = [station, oneStation](const VarInfo &entry) {
        return oneStation || entry.station == station;
    };
    const int localTag = drv.comInfo->localTag;
    RemoveEntries(drv.onceReadList, affected, localTag, &failedReads);
    RemoveEntries(drv.writeList, affected, localTag, nullptr);
}

// Every one-time read that a drop ended without its last piece answered is
// told once, with the failed status, so that no requester waits forever.
void NotifyFailedReads(Velmora &drv, const QList<VarInfo> &failedReads) {
    QSet<QPair<qint32, qint32>> told;
    for (const VarInfo &read : failedReads) {
        const QPair<qint32, qint32> requester(read.ownerKind, read.ownerId);
        if (told.contains(requester) || HasPieceOf(drv.onceReadList, read, 0)) continue;
        told.insert(requester);
        Notify(drv, read, kNotifyFailed);
    }
}

}  // namespace

VarInfo *DataCom(Velmora &drv, const QByteArray *reply, int length) {
    if (!drv.comInfo) return nullptr;
    drv.lastResult.resultCode = kCodeAccepted;
    if (drv.sendQueue.isEmpty()) return &drv.lastResult;

    const bool local = drv.sendQueue.first().request.originTag == drv.comInfo->localTag;
    const QByteArray nothing;
    const QByteArray &bytes = reply ? *reply : nothing;
    const int seenLength = reply ? length : 0;
    const int code =
        local ? CheckLocalReply(drv, bytes, seenLength) : CheckForeignReply(drv, bytes, seenLength);
    const bool accepted = IsAcceptedCode(code);

    // All bookkeeping under listMutex, so other threads see a list before or
    // after the whole step; imageMutex was released by the checks above.
    DriverLock lock(drv.listMutex);
    const bool ended = accepted ? AcceptReply(drv, local) : RejectReply(drv);
    if (ended) {
        QList<VarInfo> failedReads;
        FinishRequest(drv, local, failedReads);
        if (drv.commFailed) {
            PurgePendingWork(drv, failedReads);
            NotifyFailedReads(drv, failedReads);
        }
    }
    drv.lastResult.resultCode = (accepted || ended) ? code : kCodeRejected;
    return &drv.lastResult;
}

}  // namespace velmora
