// Judges the reply to the frame in flight, counts retries, ends frames and
// advances the list that fed them.
#include "driver/lock.h"
#include "driver/settings.h"
#include "engine/active_list.h"
#include "engine/engine.h"
#include "engine/once_read_end.h"
#include "image/image.h"
#include "lists/once_queue.h"
#include "protocol/frames.h"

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

// A one-time read's piece leaves the queue; the host's own reads are kept in
// `ended` to be settled once the step's removals are done.
void FinishOnceRead(Velmora &drv, bool local, EndedOnceReads &ended) {
    const VarInfo &head = drv.onceReadList.at(0);
    if (local) ended.append({head.ownerKind, head.ownerId, drv.commFailed});
    KeepAsResult(drv, head);
    RemoveOnceReadAt(drv, 0);
}

// The ended frame's request leaves its queue, or goes to the end of the ring.
void FinishRequest(Velmora &drv, bool local, EndedOnceReads &ended) {
    switch (drv.activeList) {
        case kActiveWriteList:
            if (drv.writeList.isEmpty()) return;
            KeepAsResult(drv, drv.writeList.at(0));
            drv.writeList.removeFirst();
            return;
        case kActiveOnceReadList:
            if (!drv.onceReadList.isEmpty()) FinishOnceRead(drv, local, ended);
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

// After a drop, the pending work that the failure affects goes: the writes
// and one-time reads of the dropped frame's station, or all of them with one
// station. The host's own one-time reads among them end as failed.
void PurgePendingWork(Velmora &drv, int failedStation, EndedOnceReads &ended) {
    const bool oneStation = !IsMultiStation(*drv.comInfo);
    const auto affected = [failedStation, oneStation](const VarInfo &entry) {
        return oneStation || entry.station == failedStation;
    };
    const int localTag = drv.comInfo->localTag;
    for (int i = 0; i < drv.onceReadList.size();) {
        const VarInfo &entry = drv.onceReadList.at(i);
        if (!affected(entry)) {
            ++i;
            continue;
        }
        if (entry.originTag == localTag) ended.append({entry.ownerKind, entry.ownerId, true});
        RemoveOnceReadAt(drv, i);
    }
    for (int i = 0; i < drv.writeList.size();) {
        if (affected(drv.writeList.at(i))) {
            drv.writeList.removeAt(i);
        } else {
            ++i;
        }
    }
}

// The bookkeeping of one reply, under listMutex; returns the result code and
// fills `notices` with what the host is to be told afterwards.
int KeepBooks(Velmora &drv, int code, bool local, int station, Notices &notices) {
    DriverLock lock(drv.listMutex);
    const bool accepted = IsAcceptedCode(code);
    const bool ended = accepted ? AcceptReply(drv, local) : RejectReply(drv);
    if (!ended) return accepted ? code : kCodeRejected;
    EndedOnceReads endedReads;
    FinishRequest(drv, local, endedReads);
    if (drv.commFailed) PurgePendingWork(drv, station, endedReads);
    SettleEndedOnceReads(drv, endedReads, notices);
    return code;
}

}  // namespace

VarInfo *DataCom(Velmora &drv, const QByteArray *reply, int length) {
    if (!drv.comInfo) return nullptr;
    drv.lastResult.resultCode = kCodeAccepted;
    if (drv.sendQueue.isEmpty()) return &drv.lastResult;

    const VarInfo &inFlight = drv.sendQueue.first().request;
    const bool local = inFlight.originTag == drv.comInfo->localTag;
    // Taken now: a drop empties sendQueue, and the lists may have been rebuilt
    // while the frame was out.
    const int station = inFlight.station;
    const QByteArray nothing;
    const QByteArray &bytes = reply ? *reply : nothing;
    const int seenLength = reply ? length : 0;
    const int code =
        local ? CheckLocalReply(drv, bytes, seenLength) : CheckForeignReply(drv, bytes, seenLength);

    // imageMutex was released by the checks above; the host hears of ended
    // one-time reads only once listMutex is free again.
    Notices notices;
    drv.lastResult.resultCode = KeepBooks(drv, code, local, station, notices);
    MakeNotifications(drv, notices);
    return &drv.lastResult;
}

}  // namespace velmora
