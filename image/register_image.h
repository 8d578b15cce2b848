// The register image part of the driver object: one array per area, sized
// from the table of area sizes, the per-station cache used in multi-station
// mode, and the lock that guards both. Other parts use it only through the
// functions in image.h.
#pragma once

#include "driver/areas.h"
#include "driver/host_records.h"
#include "image/written_values.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QVector>
#include <QWaitCondition>

#include <atomic>

namespace velmora {

// One cached 8-point group (bit areas) or word (word areas) of one station.
struct StationCacheEntry {
    qint32 station = 0;
    qint32 area = 0;
    qint32 address = 0;  // bit areas: byte index of the group; word areas: word address
    QByteArray value;
};

// A queued write's image update that its writer owes while the link fails.
// It is noted under listMutex as the write is queued, so that it stands in
// order with what the loop later does to that write, and applied by whoever
// next holds imageMutex, before anything else there: no host thread waits
// for the image while it holds listMutex.
struct OwedImageWrite {
    VarInfo request;
    quint64 writeId = 0;
    bool inCache = false;  // multi-station mode: into the station cache
};

// Tickets of the host calls that wait for imageMutex: a call takes the next
// ticket and goes when `serving` reaches it; it sleeps meanwhile.
struct HostQueue {
    std::atomic<unsigned> nextTicket{0};
    std::atomic<unsigned> serving{0};
    QMutex sleepMutex;
    QWaitCondition turnPassed;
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
    // What a host read of the cache gives, in pages of consecutive groups or
    // words per (station, area), kept beside the entries by every change of
    // a value, so that a range read copies a page at a time (station_cache.h).
    QHash<quint64, QByteArray> stationCachePages;
    // Image updates of writes the PLC has not acknowledged yet, oldest first.
    QList<WrittenValues> unconfirmedWrites;
    QMutex imageMutex;
    // Owed image updates, oldest first; owedMutex is taken under listMutex
    // or imageMutex, and nothing is taken while it is held.
    QMutex owedMutex;
    QVector<OwedImageWrite> owedWrites;
    std::atomic<bool> anyOwed{false};
    // Host threads take imageMutex one at a time in the order they came,
    // and not while the loop waits for it (image_lock.h).
    HostQueue hostQueue;
    std::atomic<int> loopWaiting{0};
    std::atomic<int> hostsWaiting{0};  // host calls waiting for imageMutex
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

// Notes the image updates of queued writes (the caller holds listMutex), and
// applies those noted so far (the caller holds imageMutex).
void OweImageWrites(RegisterImage &image, bool inCache, const QVector<VarInfo> &requests,
                    const QVector<quint64> &writeIds);
void ApplyOwedImageWrites(RegisterImage &image);

// The lock that guards the arrays and the cache.
inline QMutex &ImageMutex(RegisterImage &image) { return image.imageMutex; }

}  // namespace velmora
