// Counts kept beside the one-time read queue, so that neither a new request
// nor an ending piece has to walk the queue while holding listMutex.
#pragma once

#include <QHash>
#include <QPair>

#include "driver/qt_compat.h"

namespace velmora {

// The fields by which a queued one-time read is the same as a new one.
struct OnceReadKey {
    qint32 ownerKind;
    qint32 ownerId;
    qint32 station;
    qint32 area;
    qint32 address;
    qint32 count;
};

inline bool operator==(const OnceReadKey &a, const OnceReadKey &b) {
    return a.ownerKind == b.ownerKind && a.ownerId == b.ownerId && a.station == b.station &&
           a.area == b.area && a.address == b.address && a.count == b.count;
}

inline uint qHash(const OnceReadKey &key, uint seed = 0) { return HashOfBytes(&key, sizeof key, seed); }

using OnceRequester = QPair<qint32, qint32>;  // ownerKind, ownerId

struct OnceReadIndex {
    QHash<OnceReadKey, int> places;        // queued pieces per requester and range
    QHash<OnceRequester, int> requesters;  // queued pieces per requester
};

}  // namespace velmora
