// Counts kept beside the one-time read queue, so that neither a new request
// nor an ending piece has to walk the queue while holding listMutex.
#pragma once

#include <QHash>

#include "driver/qt_compat.h"

namespace velmora {

// The fields by which a queued one-time read is the same as a new one: the
// requester (its two identifiers and the tag of the side that asked) and the
// range.
struct OnceReadKey {
    qint32 ownerKind;
    qint32 ownerId;
    qint32 originTag;
    qint32 station;
    qint32 area;
    qint32 address;
    qint32 count;
};

inline bool operator==(const OnceReadKey &a, const OnceReadKey &b) {
    return a.ownerKind == b.ownerKind && a.ownerId == b.ownerId && a.originTag == b.originTag &&
           a.station == b.station && a.area == b.area && a.address == b.address && a.count == b.count;
}

inline uint qHash(const OnceReadKey &key, uint seed = 0) { return HashOfBytes(&key, sizeof key, seed); }

// Who asked for a one-time read: a local and a foreign read with the same
// owner are two requesters.
struct OnceRequester {
    qint32 ownerKind;
    qint32 ownerId;
    qint32 originTag;
};

inline bool operator==(const OnceRequester &a, const OnceRequester &b) {
    return a.ownerKind == b.ownerKind && a.ownerId == b.ownerId && a.originTag == b.originTag;
}

inline uint qHash(const OnceRequester &key, uint seed = 0) { return HashOfBytes(&key, sizeof key, seed); }

struct OnceReadIndex {
    QHash<OnceReadKey, int> places;        // queued pieces per requester and range
    QHash<OnceRequester, int> requesters;  // queued pieces per requester
};

}  // namespace velmora
