// The queues served before the cyclic reads: writes waiting to go out, and
// one-time reads that the host asked for, each kept free of repeats.
#include "lists/lists.h"

#include "driver/address_text.h"
#include "driver/areas.h"
#include "driver/lock.h"
#include "driver/settings.h"
#include "lists/pieces.h"
#include "protocol/frame_limits.h"

namespace velmora {

namespace {

constexpr int kQueueCap = 1024;  // entries beyond which the de-duplicating paths drop requests

// Whether a queued write goes to the same place as the new one.
bool SameWritePlace(const VarInfo &a, const VarInfo &b) {
    return a.station == b.station && a.area == b.area && a.address == b.address && a.count == b.count;
}

// The pieces of one request that are not queued yet.
QVector<VarInfo> PiecesToQueue(const RequestLists &lists, const VarInfo &request,
                               const QVector<PieceRange> &pieces) {
    QVector<VarInfo> missing;
    VarInfo copy = request;
    for (const PieceRange &piece : pieces) {
        copy.address = piece.address;
        copy.count = piece.count;
        if (!IsOnceReadQueued(lists, copy)) missing.append(copy);
    }
    return missing;
}

// The cutting path: the request's range in read pieces, queued once each and
// all together, or not at all when the queue has no room for every piece
// (a read cut short would be told it completed). The host's record is left
// holding the last piece when the request is queued.
int QueueOnceReadRange(RequestLists &lists, const ComInfo &info, VarInfo &request) {
    const int area = request.area;
    if (!IsValidArea(area)) return 0;
    const int address = addressFromText(area, request.addressText);
    if (address < 0 || !RangeInArea(area, address, request.count)) return 0;
    VarInfo working = request;
    working.aux1 = 0;
    working.aux2 = 0;
    if (!IsMultiStation(info)) working.station = info.defaultStation;
    const QVector<PieceRange> pieces = CutRange(area, address, working.count, ReadBlockLimit(info, area));
    if (!pieces.isEmpty()) {
        working.address = pieces.last().address;
        working.count = pieces.last().count;
    }
    DriverLock lock(lists.listMutex);
    const QVector<VarInfo> missing = PiecesToQueue(lists, working, pieces);
    if (lists.onceReadList.size() + missing.size() > kQueueCap) return 0;
    for (const VarInfo &piece : missing) AppendOnceRead(lists, piece);
    request = working;
    return lists.onceReadList.size();
}

}  // namespace

int AddListReadVar(RequestLists &lists, const VarInfo *request) {
    if (!request) return 0;
    DriverLock lock(lists.listMutex);
    lists.readList.append(*request);
    return lists.readList.size();
}

int AddListWriteVar(RequestLists &lists, const VarInfo *request, int appendAlways) {
    if (!request) return 0;
    DriverLock lock(lists.listMutex);
    QList<VarInfo> &list = lists.writeList;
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

int AddListOnceReadVar(RequestLists &lists, const ComInfo *info, VarInfo *request, int appendUnchanged) {
    if (!request) return 0;
    if (appendUnchanged == kAppendUnchanged) {
        DriverLock lock(lists.listMutex);
        if (lists.onceReadList.size() >= kOnceReadAppendCap) return 0;
        AppendOnceRead(lists, *request);
        return lists.onceReadList.size();
    }
    if (!info) return 0;
    return QueueOnceReadRange(lists, *info, *request);
}

}  // namespace velmora
