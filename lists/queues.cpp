// The queues served before the cyclic reads: writes waiting to go out, and
// one-time reads that the host asked for, each kept free of repeats.
#include "lists/lists.h"

#include "driver/lock.h"
#include "driver/settings.h"
#include "driver/setup.h"
#include "lists/once_queue.h"
#include "lists/pieces.h"
#include "protocol/frame_limits.h"

namespace velmora {

namespace {

constexpr int kAppendAlways = 1;  // second argument that skips replacing and the cap
constexpr int kQueueCap = 1024;   // entries beyond which the de-duplicating paths drop requests

// Whether a queued write goes to the same place as the new one.
bool SameWritePlace(const VarInfo &a, const VarInfo &b) {
    return a.station == b.station && a.area == b.area && a.address == b.address && a.count == b.count;
}

// Appends the pieces of one request that are not queued yet, while the queue
// has room. The caller holds listMutex.
void QueueOnceReadPieces(Velmora &drv, const VarInfo &request, const QVector<PieceRange> &pieces) {
    VarInfo copy = request;
    for (const PieceRange &piece : pieces) {
        copy.address = piece.address;
        copy.count = piece.count;
        if (IsOnceReadQueued(drv, copy)) continue;
        if (drv.onceReadList.size() >= kQueueCap) return;  // every later piece is dropped too
        AppendOnceRead(drv, copy);
    }
}

// The cutting path: the request's range in read pieces, queued once each. The
// host's record is left holding the last piece.
int QueueOnceReadRange(Velmora &drv, VarInfo &request) {
    const ComInfo &info = *drv.comInfo;
    const int area = request.area;
    if (!IsValidArea(area)) return 0;
    const int address = addressFromText(area, request.addressText);
    if (address < 0 || !RangeInArea(area, address, request.count)) return 0;
    request.aux1 = 0;
    request.aux2 = 0;
    if (!IsMultiStation(info)) request.station = info.defaultStation;
    const QVector<PieceRange> pieces = CutRange(area, address, request.count, ReadBlockLimit(info, area));
    if (!pieces.isEmpty()) {
        request.address = pieces.last().address;
        request.count = pieces.last().count;
    }
    DriverLock lock(drv.listMutex);
    QueueOnceReadPieces(drv, request, pieces);
    return drv.onceReadList.size();
}

}  // namespace

int AddListReadVar(Velmora &drv, const VarInfo *request) {
    if (!request) return 0;
    DriverLock lock(drv.listMutex);
    drv.readList.append(*request);
    return drv.readList.size();
}

int AddListWriteVar(Velmora &drv, const VarInfo *request, int appendAlways) {
    if (!request) return 0;
    DriverLock lock(drv.listMutex);
    QList<VarInfo> &list = drv.writeList;
    if (appendAlways == kAppendAlways || list.size() < 2) {
        list.append(*request);
        return list.size();
    }
    // The head is skipped: its frame may already be on its way.
    for (int i = 1; i < list.size(); ++i) {
        if (SameWritePlace(list.at(i), *request)) {
            list[i] = *request;
            return list.size();
        }
    }
    if (list.size() < kQueueCap) list.append(*request);
    return list.size();
}

int AddListOnceReadVar(Velmora &drv, VarInfo *request, int appendUnchanged) {
    if (!request) return 0;
    if (appendUnchanged == kAppendAlways) {
        DriverLock lock(drv.listMutex);
        AppendOnceRead(drv, *request);
        return drv.onceReadList.size();
    }
    if (!drv.comInfo) return 0;
    return QueueOnceReadRange(drv, *request);
}

}  // namespace velmora
