// What a queued write put into the image or the station cache before the
// PLC acknowledged it, so that a write that ends unacknowledged can be undone
// where no read or host write has changed its points since.
#pragma once

#include <QVector>

namespace velmora {

// One write's image update: the points (bit areas) or words it changed, with
// the value each held before. A point stops being "live" once a read or a
// host write changes it; only live points are ever restored.
struct WrittenValues {
    quint64 writeId = 0;
    bool inCache = false;  // written into the station cache (multi-station mode)
    qint32 station = 0;
    qint32 area = 0;
    qint32 address = 0;      // first point or word
    QVector<qint32> before;  // per point or word; cache words: -1 when it held no whole word
    QVector<bool> live;
};

}  // namespace velmora
