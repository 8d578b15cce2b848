#include "lists/request_lists.h"

#include "driver/areas.h"

#include <algorithm>

namespace velmora {

namespace {

// Turns in a row that writeList, then onceReadList, may take before a cyclic
// read (or an idle turn) resets both counts.
constexpr int kBurstTurns = 5;

OnceReadKey KeyOf(const VarInfo &piece) {
    return {piece.ownerKind, piece.ownerId, piece.originTag, piece.station,
            piece.area,      piece.address, piece.count};
}

OnceRequester RequesterOf(const VarInfo &piece) { return {piece.ownerKind, piece.ownerId, piece.originTag}; }

template <typename Key>
void CountDown(QHash<Key, int> &counts, const Key &key) {
    const auto found = counts.find(key);
    if (found == counts.end()) return;
    if (--found.value() <= 0) counts.erase(found);
}

QList<VarInfo> &ListOf(RequestLists &lists, qint32 list) {
    switch (list) {
        case kActiveWriteList:
            return lists.writeList;
        case kActiveOnceReadList:
            return lists.onceReadList;
        default:
            return lists.readList;
    }
}

const QList<VarInfo> &ListOf(const RequestLists &lists, qint32 list) {
    return ListOf(const_cast<RequestLists &>(lists), list);
}

bool IsList(qint32 list) {
    return list == kActiveReadList || list == kActiveWriteList || list == kActiveOnceReadList;
}

void ResetBursts(RequestLists &lists) {
    lists.writeBurst = 0;
    lists.onceBurst = 0;
}

}  // namespace

QMutex &ListMutex(RequestLists &lists) { return lists.listMutex; }

namespace {
// Where the ring starts; 0 when the list was changed by hand (tests do).
int RingStart(const RequestLists &lists) {
    return lists.readHead < lists.readList.size() ? lists.readHead : 0;
}
}  // namespace

QList<VarInfo> ReadList(const RequestLists &lists) {
    const int start = RingStart(lists);
    if (start == 0) return lists.readList;
    return lists.readList.mid(start) + lists.readList.mid(0, start);
}

int ReadListSize(const RequestLists &lists) { return lists.readList.size(); }

void AppendReadBlock(RequestLists &lists, const VarInfo &block) {
    lists.readHead = RingStart(lists);
    if (lists.readHead == 0) {
        lists.readList.append(block);
        return;
    }
    lists.readList.insert(lists.readHead, block);
    ++lists.readHead;
}
const QList<VarInfo> &WriteList(const RequestLists &lists) { return lists.writeList; }
const QList<VarInfo> &OnceReadList(const RequestLists &lists) { return lists.onceReadList; }

void ReplaceReadList(RequestLists &lists, QList<VarInfo> &list) {
    lists.readList.swap(list);
    lists.readHead = 0;
}

qint32 NextTurn(RequestLists &lists) {
    if (!lists.writeList.isEmpty() && lists.writeBurst < kBurstTurns) {
        ++lists.writeBurst;
        return kActiveWriteList;
    }
    if (!lists.onceReadList.isEmpty() && lists.onceBurst < kBurstTurns) {
        ++lists.onceBurst;
        return kActiveOnceReadList;
    }
    ResetBursts(lists);
    return lists.readList.isEmpty() ? kActiveNone : kActiveReadList;
}

const VarInfo &HeadOf(const RequestLists &lists, qint32 list) {
    return ListOf(lists, list).at(list == kActiveReadList ? RingStart(lists) : 0);
}

bool HasHead(const RequestLists &lists, qint32 list) {
    return IsList(list) && !ListOf(lists, list).isEmpty();
}

VarInfo EndHead(RequestLists &lists, qint32 list, bool local, bool failed, EndedOnceReads &ended) {
    QList<VarInfo> &entries = ListOf(lists, list);
    const VarInfo head = HeadOf(lists, list);
    if (list == kActiveReadList) {
        lists.readHead = (RingStart(lists) + 1) % entries.size();  // the ring turns; nothing moves
    } else if (list == kActiveOnceReadList) {
        if (local) ended.append({RequesterOf(head), failed});
        RemoveOnceReadAt(lists, 0);
    } else {
        RemoveWriteAt(lists, 0, false);
    }
    return head;
}

void DropHead(RequestLists &lists, qint32 list, qint32 localTag, EndedOnceReads &ended) {
    if (list == kActiveWriteList) {
        RemoveWriteAt(lists, 0, true);
        return;
    }
    if (list == kActiveReadList) {
        lists.readList.removeAt(RingStart(lists));
        lists.readHead = RingStart(lists);
        return;
    }
    if (list != kActiveOnceReadList) return;
    const VarInfo &head = lists.onceReadList.at(0);
    if (head.originTag == localTag) ended.append({RequesterOf(head), true});
    RemoveOnceReadAt(lists, 0);
}

void PurgePendingWork(RequestLists &lists, bool allStations, qint32 station, qint32 localTag,
                      EndedOnceReads &ended) {
    const auto affected = [allStations, station](const VarInfo &entry) {
        return allStations || entry.station == station;
    };
    for (int i = 0; i < lists.onceReadList.size();) {
        const VarInfo &entry = lists.onceReadList.at(i);
        if (!affected(entry)) {
            ++i;
            continue;
        }
        if (entry.originTag == localTag) ended.append({RequesterOf(entry), true});
        RemoveOnceReadAt(lists, i);
    }
    for (int i = 0; i < lists.writeList.size();) {
        if (affected(lists.writeList.at(i))) {
            RemoveWriteAt(lists, i, true);
        } else {
            ++i;
        }
    }
}

void SettleEndedOnceReads(RequestLists &lists, const EndedOnceReads &ended, Notices &notices) {
    for (const EndedOnceRead &piece : ended) {
        if (piece.failed) lists.failedOnceReads.insert(piece.requester);
    }
    QSet<OnceRequester> told;
    for (const EndedOnceRead &piece : ended) {
        const OnceRequester &requester = piece.requester;
        if (told.contains(requester) || HasOnceReadPieces(lists, requester)) continue;
        told.insert(requester);
        const bool failed = lists.failedOnceReads.remove(requester);
        notices.append({requester.ownerKind, requester.ownerId, failed ? kNotifyFailed : kNotifyCompleted});
    }
}

namespace {

constexpr int kPointKeyStationShift = 32;
constexpr int kPointKeyAreaShift = 28;

WritePlace PlaceOf(const VarInfo &write) { return {write.station, write.area, write.address, write.count}; }

// Whether the write's points can be keyed: they lie inside a valid area.
bool HasPointKeys(const VarInfo &write) {
    return IsValidArea(write.area) && write.address >= 0 && write.count >= 0 &&
           qint64(write.address) + write.count <= kAreaPoints[write.area];
}

quint64 PointKey(const VarInfo &write, int point) {
    return quint64(quint32(write.station)) << kPointKeyStationShift |
           quint64(write.area) << kPointKeyAreaShift | quint64(point);
}

void IndexWrite(WriteIndex &index, const VarInfo &write, quint64 order) {
    QVector<quint64> &orders = index.byPlace[PlaceOf(write)];
    orders.insert(std::lower_bound(orders.begin(), orders.end(), order), order);
    if (!HasPointKeys(write)) return;
    for (int p = write.address; p < write.address + write.count; ++p) {
        quint64 &newest = index.newestAt[PointKey(write, p)];
        newest = std::max(newest, order);
    }
}

void UnindexWrite(WriteIndex &index, const VarInfo &write, quint64 order) {
    const auto found = index.byPlace.find(PlaceOf(write));
    if (found == index.byPlace.end()) return;
    QVector<quint64> &orders = found.value();
    const auto at = std::lower_bound(orders.begin(), orders.end(), order);
    if (at != orders.end() && *at == order) orders.erase(at);
    if (orders.isEmpty()) index.byPlace.erase(found);
}

// Entries put into writeList (or taken out) by hand, as tests do, have no
// id; the orders and the index are then made afresh.
void MatchWriteIds(RequestLists &lists) {
    while (lists.writeIds.size() < lists.writeList.size()) lists.writeIds.append(0);
    while (lists.writeIds.size() > lists.writeList.size()) lists.writeIds.removeLast();
    if (lists.writeOrders.size() == lists.writeList.size()) return;
    lists.writeOrders.clear();
    lists.writeIndex = WriteIndex();
    for (const VarInfo &write : lists.writeList) {
        lists.writeOrders.append(++lists.lastWriteOrder);
        IndexWrite(lists.writeIndex, write, lists.lastWriteOrder);
    }
}

// The position of a queued write's order in writeList.
int IndexOfOrder(const RequestLists &lists, quint64 order) {
    const auto at = std::lower_bound(lists.writeOrders.begin(), lists.writeOrders.end(), order);
    return at != lists.writeOrders.end() && *at == order ? int(at - lists.writeOrders.begin()) : -1;
}

}  // namespace

quint64 AppendWrite(RequestLists &lists, const VarInfo &request) {
    MatchWriteIds(lists);
    lists.writeList.append(request);
    lists.writeIds.append(++lists.lastWriteId);
    lists.writeOrders.append(++lists.lastWriteOrder);
    IndexWrite(lists.writeIndex, request, lists.lastWriteOrder);
    return lists.lastWriteId;
}

quint64 ReplaceWriteAt(RequestLists &lists, int index, const VarInfo &request) {
    MatchWriteIds(lists);
    if (lists.writeIds.at(index) != 0) lists.abandonedWrites.append(lists.writeIds.at(index));
    const quint64 order = lists.writeOrders.at(index);
    UnindexWrite(lists.writeIndex, lists.writeList.at(index), order);
    lists.writeList[index] = request;
    lists.writeIds[index] = ++lists.lastWriteId;
    IndexWrite(lists.writeIndex, request, order);
    return lists.lastWriteId;
}

void RemoveWriteAt(RequestLists &lists, int index, bool abandoned) {
    MatchWriteIds(lists);
    if (abandoned && lists.writeIds.at(index) != 0) lists.abandonedWrites.append(lists.writeIds.at(index));
    UnindexWrite(lists.writeIndex, lists.writeList.at(index), lists.writeOrders.at(index));
    lists.writeList.removeAt(index);
    lists.writeIds.removeAt(index);
    lists.writeOrders.removeAt(index);
    if (lists.writeList.isEmpty()) lists.writeIndex = WriteIndex();
}

int FirstWriteToPlace(RequestLists &lists, const VarInfo &request) {
    MatchWriteIds(lists);
    if (lists.writeList.size() < 2) return 0;
    const auto found = lists.writeIndex.byPlace.constFind(PlaceOf(request));
    if (found == lists.writeIndex.byPlace.constEnd()) return 0;
    const quint64 head = lists.writeOrders.first();
    for (const quint64 order : found.value()) {
        if (order != head) return IndexOfOrder(lists, order);
    }
    return 0;
}

bool OverlapsLaterWrite(const RequestLists &lists, int index, const VarInfo &request) {
    const quint64 order = lists.writeOrders.at(index);
    if (!HasPointKeys(request)) return false;
    for (int p = request.address; p < request.address + request.count; ++p) {
        if (lists.writeIndex.newestAt.value(PointKey(request, p), 0) > order) return true;
    }
    return false;
}

quint64 WriteIdAt(const RequestLists &lists, int index) {
    const bool matched = lists.writeIds.size() == lists.writeList.size();
    return matched && index >= 0 && index < lists.writeIds.size() ? lists.writeIds.at(index) : 0;
}

QVector<quint64> TakeAbandonedWrites(RequestLists &lists) {
    QVector<quint64> taken;
    taken.swap(lists.abandonedWrites);
    return taken;
}

void AppendOnceRead(RequestLists &lists, const VarInfo &piece) {
    lists.onceReadList.append(piece);
    ++lists.onceIndex.places[KeyOf(piece)];
    ++lists.onceIndex.requesters[RequesterOf(piece)];
}

void RemoveOnceReadAt(RequestLists &lists, int index) {
    const VarInfo &piece = lists.onceReadList.at(index);
    CountDown(lists.onceIndex.places, KeyOf(piece));
    CountDown(lists.onceIndex.requesters, RequesterOf(piece));
    lists.onceReadList.removeAt(index);
}

bool IsOnceReadQueued(const RequestLists &lists, const VarInfo &piece) {
    return lists.onceIndex.places.contains(KeyOf(piece));
}

bool HasOnceReadPieces(const RequestLists &lists, const OnceRequester &requester) {
    return lists.onceIndex.requesters.contains(requester);
}

}  // namespace velmora
