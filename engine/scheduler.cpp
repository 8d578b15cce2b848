// Which request list gets the next turn, and the frame in flight.
#include "driver/lock.h"
#include "engine/active_list.h"
#include "engine/engine.h"
#include "engine/once_read_end.h"
#include "lists/once_queue.h"
#include "protocol/frames.h"

namespace velmora {

namespace {

// Turns in a row that writeList, then onceReadList, may take before a cyclic
// read (or an idle turn) resets both counts.
constexpr int kBurstTurns = 5;

using FrameBuilder = void (*)(Velmora &, const VarInfo &);

// Encodes the head of a list; returns false when no builder encodes it. Such
// a head would hold its list forever, so the caller drops it instead; that
// turn sends nothing.
bool BuildHeadFrame(Velmora &drv, const QList<VarInfo> &list, FrameBuilder builder) {
    builder(drv, list.at(0));
    return !drv.sendQueue.isEmpty();
}

void BuildListHead(Velmora &drv, QList<VarInfo> &list, FrameBuilder builder) {
    if (!BuildHeadFrame(drv, list, builder)) list.removeFirst();
}

// A one-time read's piece that could not be sent has failed; its requester
// is told once its last piece is gone.
void BuildOnceReadHead(Velmora &drv, FrameBuilder builder, Notices &notices) {
    if (BuildHeadFrame(drv, drv.onceReadList, builder)) return;
    const VarInfo head = drv.onceReadList.at(0);
    RemoveOnceReadAt(drv, 0);
    if (head.originTag != drv.comInfo->localTag) return;
    SettleEndedOnceReads(drv, {{head.ownerKind, head.ownerId, true}}, notices);
}

void ResetBursts(Velmora &drv) {
    drv.writeBurst = 0;
    drv.onceBurst = 0;
}

// One scheduling turn; the caller holds listMutex and sendQueue is empty.
void RunTurn(Velmora &drv, Notices &notices) {
    const bool tagged = drv.comInfo->frameMode != 0;
    const FrameBuilder readBuilder = tagged ? BuildTaggedReadFrame : BuildReadFrame;
    if (!drv.writeList.isEmpty() && drv.writeBurst < kBurstTurns) {
        drv.activeList = kActiveWriteList;
        BuildListHead(drv, drv.writeList, tagged ? BuildTaggedWriteFrame : BuildWriteFrame);
        ++drv.writeBurst;
    } else if (!drv.onceReadList.isEmpty() && drv.onceBurst < kBurstTurns) {
        drv.activeList = kActiveOnceReadList;
        BuildOnceReadHead(drv, readBuilder, notices);
        ++drv.onceBurst;
    } else if (!drv.readList.isEmpty()) {
        drv.activeList = kActiveReadList;
        BuildListHead(drv, drv.readList, readBuilder);
        ResetBursts(drv);
    } else {
        ResetBursts(drv);
        drv.comInfo->readCycleDone = 1;
    }
}

}  // namespace

RequestFrame *ComCommunication(Velmora &drv) {
    if (!drv.comInfo) return nullptr;
    // A frame in flight is sent again as it is, without any lock.
    if (drv.sendQueue.isEmpty()) {
        Notices notices;
        {
            DriverLock lock(drv.listMutex);
            RunTurn(drv, notices);
        }
        MakeNotifications(drv, notices);
    }
    return drv.sendQueue.isEmpty() ? nullptr : &drv.sendQueue.first();
}

}  // namespace velmora
