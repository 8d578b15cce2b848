// Which request list gets the next turn, and the frame in flight.
#include "driver/lock.h"
#include "driver/settings.h"
#include "engine/engine.h"
#include "image/image.h"
#include "protocol/frames.h"

namespace velmora {

namespace {

using FrameBuilder = std::optional<RequestFrame> (*)(const VarInfo &);

FrameBuilder BuilderFor(qint32 list, bool tagged) {
    if (list == kActiveWriteList) return tagged ? BuildTaggedWriteFrame : BuildWriteFrame;
    return tagged ? BuildTaggedReadFrame : BuildReadFrame;
}

// A frame goes out: it becomes the frame in flight, marked as the one frame
// of its request (tagged writes leave the host's frame counters alone), and
// a write shows its values in the image from now on, in both families and
// whatever the link's state: points that the writer already showed, or that
// a newer write shows, keep what they show (the write's own image update
// leaves them alone).
void SendFrame(const LoopParts &parts, const RequestFrame &frame, qint32 list, bool tagged) {
    ComInfo &info = *parts.comInfo;
    parts.transaction.sendQueue.append(frame);
    const bool taggedWrite = tagged && list == kActiveWriteList;
    if (!taggedWrite) {
        StoreStatus(info.framesDone, 0);
        StoreStatus(info.framesTotal, 1);
    }
    if (list == kActiveWriteList)
        WriteImageValues(parts.image, info, frame.request, WriteIdAt(parts.lists, 0), ImageUser::kLoop);
}

// One scheduling turn; the caller holds listMutex and sendQueue is empty. A
// head that no builder encodes would hold its list forever, so it is dropped
// instead; that turn sends nothing.
void RunTurn(const LoopParts &parts, Notices &notices) {
    const qint32 list = NextTurn(parts.lists);
    if (list == kActiveNone) {
        StoreStatus(parts.comInfo->readCycleDone, 1);
        return;
    }
    parts.transaction.activeList = list;
    const bool tagged = parts.comInfo->frameMode != 0;
    const std::optional<RequestFrame> frame = BuilderFor(list, tagged)(HeadOf(parts.lists, list));
    if (frame) {
        SendFrame(parts, *frame, list, tagged);
        return;
    }
    EndedOnceReads ended;
    DropHead(parts.lists, list, parts.comInfo->localTag, ended);
    UndoWrittenValues(parts.image, TakeAbandonedWrites(parts.lists), ImageUser::kLoop);
    SettleEndedOnceReads(parts.lists, ended, notices);
}

}  // namespace

RequestFrame *ComCommunication(const LoopParts &parts) {
    if (!parts.comInfo || InsideNotification(parts.transaction)) return nullptr;
    QList<RequestFrame> &sendQueue = parts.transaction.sendQueue;
    // A frame in flight is sent again as it is, without any lock.
    if (sendQueue.isEmpty()) {
        Notices notices;
        {
            DriverLock lock(ListMutex(parts.lists));
            RunTurn(parts, notices);
        }
        MakeNotifications(parts, notices);
    }
    return sendQueue.isEmpty() ? nullptr : &sendQueue.first();
}

}  // namespace velmora
