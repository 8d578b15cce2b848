// The register image part of the driver object: one array per area, sized
// from the table of area sizes, the per-station cache used in multi-station
// mode, and the lock that guards both. Other parts use it only through the
// functions in image.h.
#pragma once

#include "driver/areas.h"
#include "image/written_values.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>

#include <atomic>

namespace velmora {

// One cached 8-point group (bit areas) or word (word areas) of one station.
struct StationCacheEntry {
    qint32 station = 0;
    qint32 area = 0;
    qint32 address = 0;  // bit areas: byte index of the group; word areas: word address
    QByteArray value;
};

// Where each area's array starts in the image's one array of its kind.
constexpr int ImageOffset(int area) {
    int offset = 0;
    for (int a = IsBitArea(area) ? 0 : kFirstWordArea; a < area; ++a) {
        offset += IsBitArea(a) ? BitAreaBytes(a) : kAreaPoints[a];
    }
    return offset;
}
constexpr int kBitImageBytes = ImageOffset(kFirstWordArea - 1) + BitAreaBytes(kFirstWordArea - 1);
constexpr int kWordImageWords = ImageOffset(kLastArea) + kAreaPoints[kLastArea];

struct RegisterImage {
    RegisterImage();

    quint8 bits[kBitImageBytes];     // areas 0 to 6, one bit per point
    quint16 words[kWordImageWords];  // areas 7 to 10, one word per point
    QList<StationCacheEntry> stationCache;
    // Position of each entry of stationCache by (station, area, address), so
    // that a lookup does not scan the cache; the list keeps creation order.
    QHash<quint64, int> stationCacheIndex;
    // Image updates of writes the PLC has not acknowledged yet, oldest first.
    QList<WrittenValues> unconfirmedWrites;
    QMutex imageMutex;
    // Host threads take imageMutex one at a time, and not while the loop
    // waits for it (image_lock.h).
    QMutex hostQueueMutex;
    std::atomic<int> loopWaiting{0};
};

// Who takes imageMutex: the loop gets it before host threads (image_lock.h).
enum class ImageUser {
    kLoop,  // ComCommunication and DataCom
    kHost,  // every other entry point
};

// One area's array with its size; null/0 for other areas.
struct BitSpan {
    quint8 *bytes;
    int size;
};
struct WordSpan {
    quint16 *words;
    int size;
};
BitSpan BitArea(RegisterImage &image, int area);
WordSpan WordArea(RegisterImage &image, int area);

// The lock that guards the arrays and the cache.
inline QMutex &ImageMutex(RegisterImage &image) { return image.imageMutex; }

}  // namespace velmora
