// An index beside the write queue, so that queuing a write finds the queued
// write to the same place, and whether a later one overlaps it, without
// walking the queue: one write of a whole area stays linear in its points.
#pragma once

#include "driver/qt_compat.h"

#include <QHash>
#include <QVector>

namespace velmora {

// The fields by which a queued write goes to the same place as a new one.
struct WritePlace {
    qint32 station;
    qint32 area;
    qint32 address;
    qint32 count;
};

inline bool operator==(const WritePlace &a, const WritePlace &b) {
    return a.station == b.station && a.area == b.area && a.address == b.address && a.count == b.count;
}

inline uint qHash(const WritePlace &key, uint seed = 0) { return HashOfBytes(&key, sizeof key, seed); }

// Each queued write has an order, rising from the head of the queue to its
// tail (a write that takes another's place keeps that place's order).
struct WriteIndex {
    QHash<WritePlace, QVector<quint64>> byPlace;  // orders of the queued writes per place, rising
    // Per point (or word) of a station's area: the highest order of a write
    // that covered it since the queue was last empty. Only the head leaves
    // the queue without its points being covered again by a newer write (or
    // its whole station going), so a higher order than a queued write's is
    // always a queued write after it.
    QHash<quint64, quint64> newestAt;
};

}  // namespace velmora
