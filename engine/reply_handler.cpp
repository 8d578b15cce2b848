// Judges the reply to the frame in flight, counts retries, ends frames and
// advances the list that fed them.
#include "driver/lock.h"
#include "driver/settings.h"
#include "engine/engine.h"
#include "image/image.h"
#include "protocol/frames.h"

namespace velmora {

namespace {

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

bool HasFrameToJudge(const LoopParts &parts) {
    return parts.comInfo && !parts.transaction.sendQueue.isEmpty();
}

// The shape checks both reply checks share: nothing came back, or not the
// length the frame expects (or more than the array holds). Returns the
// failing kind, or -1 when the checks on the bytes may run.
int ShapeFailure(const LoopParts &parts, const QByteArray &reply, int length, int emptyKind, int lengthKind) {
    if (!HasFrameToJudge(parts)) return lengthKind;
    if (length == 0) return emptyKind;
    const RequestFrame &frame = parts.transaction.sendQueue.first();
    if (length < 0 || length > reply.size() || length != frame.replyLength) return lengthKind;
    return -1;
}

bool IsAcceptedCode(int code) { return ClassOfResult(code) == ResultClass::Accepted; }

}  // namespace

// The result code of a kind; failures add the owner kind of the frame in
// flight. A kind outside the table gives 0.
int MakeResultCode(const Transaction &transaction, int kind) {
    if (kind < 0 || kind >= kKindCount) return kResultRejected;
    const KindCode &entry = kKindCodes[kind];
    if (!entry.addsOwner) return entry.base;
    const QList<RequestFrame> &queue = transaction.sendQueue;
    const int ownerKind = queue.isEmpty() ? 0 : queue.first().request.ownerKind;
    const int offset = (ownerKind >= 0 && ownerKind <= kLastOwnerOffset) ? ownerKind : 0;
    return entry.base + 1 + offset;
}

// Judges a reply to one of this driver's own frames; decodes good read data.
int CheckLocalReply(const LoopParts &parts, const QByteArray &reply, int length) {
    const int failure = ShapeFailure(parts, reply, length, kLocalEmpty, kLocalBadLength);
    if (failure >= 0) return MakeResultCode(parts.transaction, failure);
    const RequestFrame &frame = parts.transaction.sendQueue.first();
    const QByteArray seen = reply.left(length);
    const int verdict = ValidateReply(frame, seen, length);
    if (verdict == kValidReadReply) StoreReplyData(parts.image, *parts.comInfo, frame, seen);
    const bool good = verdict == kValidReadReply || verdict == kValidWriteReply;
    return MakeResultCode(parts.transaction, good ? kLocalAccepted : kLocalBadCheck);
}

// Judges a reply to a frame that another requester tagged.
int CheckForeignReply(const LoopParts &parts, const QByteArray &reply, int length) {
    const int failure = ShapeFailure(parts, reply, length, kForeignEmpty, kForeignBadLength);
    if (failure >= 0) return MakeResultCode(parts.transaction, failure);
    const RequestFrame &frame = parts.transaction.sendQueue.first();
    const QByteArray seen = reply.left(length);
    const int verdict = ValidateReply(frame, seen, length);
    if (verdict != kValidReadReply && verdict != kValidWriteReply)
        return MakeResultCode(parts.transaction, kForeignBadCheck);
    // Only the first answered frame of a request carries data to keep.
    if (LoadStatus(parts.comInfo->framesDone) != 1) return kResultAccepted;
    StoreReplyData(parts.image, *parts.comInfo, frame, seen);
    return MakeResultCode(parts.transaction, kForeignDecoded);
}

namespace {

// Counts an accepted local frame of readList towards one pass over it;
// writes and one-time reads read nothing of the ring.
void CountReadCycle(const LoopParts &parts, bool local) {
    ComInfo &info = *parts.comInfo;
    Transaction &t = parts.transaction;
    if (LoadStatus(info.readCycleDone) != 0 || !local || t.activeList != kActiveReadList) return;
    ++t.readCursor;
    if (t.readCursor > ReadListSize(parts.lists)) {
        t.readCursor = 0;
        StoreStatus(info.readCycleDone, 1);
    }
}

// An accepted reply: the frame leaves the queue. Returns true when this was
// the request's last frame, after counting it for the read cycle.
bool AcceptReply(const LoopParts &parts, bool local) {
    ComInfo &info = *parts.comInfo;
    parts.transaction.commFailed = false;
    StoreStatus(info.errorCount, 0);  // the retry limit counts rejections in a row
    parts.transaction.sendQueue.removeFirst();
    const qint32 framesDone = LoadStatus(info.framesDone) + 1;
    StoreStatus(info.framesDone, framesDone);
    if (framesDone < LoadStatus(info.framesTotal)) return false;
    CountReadCycle(parts, local);
    return true;
}

// A rejected reply. Returns true when the frame has used up its retries and
// is dropped; otherwise it stays in flight to be sent again.
bool RejectReply(const LoopParts &parts) {
    ComInfo &info = *parts.comInfo;
    Transaction &t = parts.transaction;
    t.commFailed = true;
    t.readCursor = 0;
    StoreStatus(info.readCycleDone, 0);
    const qint32 errorCount = LoadStatus(info.errorCount) + 1;
    StoreStatus(info.errorCount, errorCount);
    if (errorCount <= info.retryLimit) return false;
    StoreStatus(info.errorCount, 0);
    t.sendQueue.clear();
    return true;
}

// The ended frame's request leaves its queue, or goes to the end of the
// ring; lastResult takes a copy of it without its value bytes.
void FinishRequest(const LoopParts &parts, bool local, EndedOnceReads &ended) {
    Transaction &t = parts.transaction;
    if (!HasHead(parts.lists, t.activeList)) return;
    const quint64 writeId = t.activeList == kActiveWriteList ? WriteIdAt(parts.lists, 0) : 0;
    t.lastResult = EndHead(parts.lists, t.activeList, local, t.commFailed, ended);
    t.lastResult.data = QByteArray();
    // A dropped write's values were never the PLC's.
    if (t.commFailed) {
        UndoWrittenValues(parts.image, writeId, ImageUser::kLoop);
    } else {
        ConfirmWrittenValues(parts.image, writeId, ImageUser::kLoop);
    }
}

// The bookkeeping of one reply, under listMutex; returns the result code and
// fills `notices` with what the host is to be told afterwards. After a drop
// the pending work of the dropped frame's station goes (all of it with one
// station).
int KeepBooks(const LoopParts &parts, int code, bool local, int station, Notices &notices) {
    ListLock lock(parts.lists, ListUser::kLoop);
    const bool accepted = IsAcceptedCode(code);
    const bool ended = accepted ? AcceptReply(parts, local) : RejectReply(parts);
    if (!ended) return accepted ? code : kResultRejected;
    EndedOnceReads endedReads;
    FinishRequest(parts, local, endedReads);
    if (parts.transaction.commFailed) {
        const ComInfo &info = *parts.comInfo;
        PurgePendingWork(parts.lists, !IsMultiStation(info), station, info.localTag, endedReads);
        UndoWrittenValues(parts.image, TakeAbandonedWrites(parts.lists), ImageUser::kLoop);
    }
    SettleEndedOnceReads(parts.lists, endedReads, notices);
    return code;
}

}  // namespace

VarInfo *DataCom(const LoopParts &parts, const QByteArray *reply, int length) {
    if (!parts.comInfo || InsideNotification(parts.transaction)) return nullptr;
    Transaction &t = parts.transaction;
    t.lastResult.resultCode = kResultAccepted;
    if (t.sendQueue.isEmpty()) return &t.lastResult;

    const VarInfo &inFlight = t.sendQueue.first().request;
    const bool local = inFlight.originTag == parts.comInfo->localTag;
    // Taken now: a drop empties sendQueue, and the lists may have been rebuilt
    // while the frame was out.
    const int station = inFlight.station;
    const QByteArray nothing;
    const QByteArray &bytes = reply ? *reply : nothing;
    const int seenLength = reply ? length : 0;
    const int code =
        local ? CheckLocalReply(parts, bytes, seenLength) : CheckForeignReply(parts, bytes, seenLength);

    // imageMutex was released by the checks above; the host hears of ended
    // one-time reads only once listMutex is free again.
    Notices notices;
    t.lastResult.resultCode = KeepBooks(parts, code, local, station, notices);
    MakeNotifications(parts, notices);
    return &t.lastResult;
}

}  // namespace velmora
