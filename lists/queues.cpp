// The queues served before the cyclic reads: writes waiting to go out, and
// one-time reads that the host asked for, each kept free of repeats.
#include "lists/lists.h"

#include "driver/address_text.h"
#include "driver/areas.h"
#include "driver/lock.h"
#include "driver/settings.h"
#include "lists/pieces.h"
#include "protocol/bytes.h"
#include "protocol/frame_limits.h"

namespace velmora {

namespace {

constexpr int kQueueCap = 1024;  // entries from which the de-duplicating paths refuse new requests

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
    ListLock lock(lists, ListUser::kHost);
    const QVector<VarInfo> missing = PiecesToQueue(lists, working, pieces);
    if (lists.onceReadList.size() + missing.size() > kQueueCap) return 0;
    for (const VarInfo &piece : missing) AppendOnceRead(lists, piece);
    request = working;
    return lists.onceReadList.size();
}

}  // namespace

bool StationCarried(const ComInfo *info, int station) {
    return !info || StationFieldHolds(info->frameMode, station);
}

bool ReadBlockCarried(const ComInfo *info, const VarInfo &block) {
    return BlockInArea(block.area, block.address, block.count) && StationCarried(info, block.station);
}

bool WriteCarried(const ComInfo *info, const VarInfo &write) {
    return IsValidArea(write.area) && RangeInArea(write.area, write.address, write.count) &&
           StationCarried(info, write.station);
}

int AddListReadVar(RequestLists &lists, const ComInfo *info, const VarInfo *request) {
    if (!request || !ReadBlockCarried(info, *request)) return 0;
    ListLock lock(lists, ListUser::kHost);
    AppendReadBlock(lists, *request);
    return ReadListSize(lists);
}

namespace {

// Puts one write where the replacing rule says; the caller has made room.
quint64 PlaceWrite(RequestLists &lists, const VarInfo &request) {
    QList<VarInfo> &list = lists.writeList;
    if (list.size() < 2) return AppendWrite(lists, request);
    // The head is skipped: its frame may already be on its way. A queued
    // write to the same place takes the new values where it stands unless a
    // later write overlaps them; then the new write goes last, so that the
    // newest value of every point is the last one sent.
    const int same = FirstWriteToPlace(lists, request);
    if (same > 0 && !OverlapsLaterWrite(lists, same, request)) return ReplaceWriteAt(lists, same, request);
    if (same > 0) RemoveWriteAt(lists, same, true);
    return AppendWrite(lists, request);
}

// Whether the queue takes the requests of one call: always while it holds
// fewer than kQueueCap writes (the call may then take it past the cap, so
// that one call can write a whole area); at the cap, only when every request
// takes the place of a queued one.
bool CallFits(RequestLists &lists, const QVector<VarInfo> &requests) {
    if (lists.writeList.size() < kQueueCap) return true;
    for (const VarInfo &request : requests) {
        if (FirstWriteToPlace(lists, request) == 0) return false;
    }
    return true;
}

}  // namespace

QVector<VarInfo> SplitIntoPoints(const VarInfo &request) {
    QVector<VarInfo> points;
    VarInfo point = request;
    for (int i = 0; i < request.count; ++i) {
        point.address = request.address + i;
        point.count = 1;
        point.data = QByteArray(1, char(ByteAt(request.data, i)));
        points.append(point);
    }
    return points;
}

bool QueueTakesCall(RequestLists &lists, const QVector<VarInfo> &requests) {
    return !requests.isEmpty() && CallFits(lists, requests);
}

QVector<quint64> PlaceWrites(RequestLists &lists, const QVector<VarInfo> &requests, int first, int last) {
    QVector<quint64> ids;
    for (int i = first; i < last; ++i) ids.append(PlaceWrite(lists, requests.at(i)));
    return ids;
}

QVector<quint64> QueueWrites(RequestLists &lists, const QVector<VarInfo> &requests) {
    if (!QueueTakesCall(lists, requests)) return QVector<quint64>();
    return PlaceWrites(lists, requests, 0, requests.size());
}

namespace {

// The writes that carry a request whole: a bit request of several points
// goes out as one PLC frame per point, split as SetRegisterData splits its
// values; without settings the frame family is unknown and such a request is
// refused (no writes).
QVector<VarInfo> WritesCarrying(const ComInfo *info, const VarInfo &request) {
    const bool severalPoints = IsBitArea(request.area) && request.count > 1;
    if (!severalPoints) return QVector<VarInfo>(1, request);
    if (!info) return {};
    return info->frameMode == 0 ? SplitIntoPoints(request) : QVector<VarInfo>(1, request);
}

}  // namespace

int AddListWriteVar(RequestLists &lists, const ComInfo *info, const VarInfo *request, int appendAlways,
                    QVector<quint64> *abandoned) {
    if (!request || !WriteCarried(info, *request)) return 0;
    const QVector<VarInfo> writes = WritesCarrying(info, *request);
    ListLock lock(lists, ListUser::kHost);
    bool queued = false;
    if (appendAlways == kAppendAlways) {
        for (const VarInfo &write : writes) AppendWrite(lists, write);
        queued = !writes.isEmpty();
    } else {
        queued = !QueueWrites(lists, writes).isEmpty();
    }
    *abandoned = TakeAbandonedWrites(lists);
    return queued ? lists.writeList.size() : 0;
}

int AddListOnceReadVar(RequestLists &lists, const ComInfo *info, VarInfo *request, int appendUnchanged) {
    if (!request) return 0;
    if (appendUnchanged == kAppendUnchanged) {
        ListLock lock(lists, ListUser::kHost);
        if (lists.onceReadList.size() >= kOnceReadAppendCap) return 0;
        AppendOnceRead(lists, *request);
        return lists.onceReadList.size();
    }
    if (!info) return 0;
    return QueueOnceReadRange(lists, *info, *request);
}

}  // namespace velmora
