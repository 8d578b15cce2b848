#include "lists/once_queue.h"

namespace velmora {

namespace {

OnceReadKey KeyOf(const VarInfo &piece) {
    return {piece.ownerKind, piece.ownerId, piece.station, piece.area, piece.address, piece.count};
}

OnceRequester RequesterOf(const VarInfo &piece) { return {piece.ownerKind, piece.ownerId}; }

template <typename Key>
void CountDown(QHash<Key, int> &counts, const Key &key) {
    const auto found = counts.find(key);
    if (found == counts.end()) return;
    if (--found.value() <= 0) counts.erase(found);
}

}  // namespace

void AppendOnceRead(Velmora &drv, const VarInfo &piece) {
    drv.onceReadList.append(piece);
    ++drv.onceReadIndex.places[KeyOf(piece)];
    ++drv.onceReadIndex.requesters[RequesterOf(piece)];
}

void RemoveOnceReadAt(Velmora &drv, int index) {
    const VarInfo &piece = drv.onceReadList.at(index);
    CountDown(drv.onceReadIndex.places, KeyOf(piece));
    CountDown(drv.onceReadIndex.requesters, RequesterOf(piece));
    drv.onceReadList.removeAt(index);
}

bool IsOnceReadQueued(const Velmora &drv, const VarInfo &piece) {
    return drv.onceReadIndex.places.contains(KeyOf(piece));
}

bool HasOnceReadPieces(const Velmora &drv, qint32 ownerKind, qint32 ownerId) {
    return drv.onceReadIndex.requesters.contains({ownerKind, ownerId});
}

}  // namespace velmora
