// The driver object: every list, lock and value the driver keeps. The library
// holds exactly one; tests build fresh ones.
#pragma once

#include "driver/export.h"
#include "driver/host_records.h"
#include "image/areas.h"
#include "lists/once_index.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QSet>

#include <atomic>

// One cached 8-point group (bit areas) or word (word areas) of one station.
struct StationCacheEntry {
    qint32 station = 0;
    qint32 area = 0;
    qint32 address = 0;  // bit areas: byte index of the group; word areas: word address
    QByteArray value;
};

class VELMORA_EXPORT Velmora {
public:
    Velmora();

    ComInfo *comInfo = nullptr;  // the host's record; never owned
    QList<VarInfo> readList;
    QList<VarInfo> writeList;
    QList<VarInfo> onceReadList;
    QList<RequestFrame> sendQueue;
    QList<StationCacheEntry> stationCache;
    NotifyCallback notifyCallback = nullptr;
    QMutex listMutex;
    QMutex imageMutex;
    VarInfo lastResult;
    qint32 activeList = 100;
    qint32 writeBurst = 0;
    qint32 onceBurst = 0;
    qint32 readCursor = 0;
    std::atomic<bool> commFailed{false};  // also read by host threads writing values

    struct BitImage {
        quint8 area0[256];
        quint8 area1[256];
        quint8 area2[512];
        quint8 area3[4160];
        quint8 area4[512];
        quint8 area5[128];
        quint8 area6[128];
    } bitImage;

    struct WordImage {
        quint16 area7[8192];
        quint16 area8[33280];
        quint16 area9[1024];
        quint16 area10[1024];
    } wordImage;

    // Position of each entry of stationCache by (station, area, address), so
    // that a lookup does not scan the cache. Kept beside the list, which stays
    // in creation order.
    QHash<quint64, int> stationCacheIndex;

    // One-time reads (ownerKind, ownerId) of which a piece failed while other
    // pieces still wait; they are told of the failure when their last piece
    // ends. Guarded by listMutex.
    QSet<QPair<qint32, qint32>> failedOnceReads;

    // Counts beside onceReadList, kept by the functions that change it.
    // Guarded by listMutex.
    velmora::OnceReadIndex onceReadIndex;

private:
    Velmora(const Velmora &) = delete;
    Velmora &operator=(const Velmora &) = delete;
};

namespace velmora {

// Inside view of the image arrays with their sizes; null/0 for other areas.
struct BitSpan {
    quint8 *bytes;
    int size;
};
struct WordSpan {
    quint16 *words;
    int size;
};
BitSpan BitArea(Velmora &drv, int area);
WordSpan WordArea(Velmora &drv, int area);

}  // namespace velmora
