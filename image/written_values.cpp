#include "image/image.h"

#include "driver/lock.h"
#include "driver/qt_compat.h"
#include "driver/settings.h"
#include "image/image_access.h"
#include "image/image_lock.h"
#include "image/station_cache.h"
#include "protocol/bytes.h"

#include <QHash>
#include <QSet>

namespace velmora {

namespace {

constexpr qint32 kNoWholeWord = -1;

// The points or words of a request that its image update changes.
struct PointRun {
    qint32 first;
    int count;
};

PointRun PointsWritten(const VarInfo &request) {
    if (!IsValidArea(request.area)) return {0, 0};
    const int perPoint = IsBitArea(request.area) ? 1 : kBytesPerWord;
    const int given = std::min(request.count, request.data.size() / perPoint);
    const IndexRange range = ClipToArea(request.address, given, kAreaPoints[request.area]);
    return {request.address + range.first, range.last - range.first};
}

QByteArray &CacheBytes(RegisterImage &image, const WrittenValues &w, int point) {
    const int key = IsBitArea(w.area) ? point / kPointsPerByte : point;
    return image.stationCache[FindOrAddCacheEntry(image, w.station, w.area, key)].value;
}

qint32 ValueAt(RegisterImage &image, const WrittenValues &w, int point) {
    const int bit = point % kPointsPerByte;
    if (w.inCache) {
        const QByteArray &value = CacheBytes(image, w, point);
        if (IsBitArea(w.area)) return (ByteAt(value, 0) >> bit) & 1;
        if (value.size() < kBytesPerWord) return kNoWholeWord;
        return (ByteAt(value, 0) << kHighByteShift) | ByteAt(value, 1);
    }
    if (IsBitArea(w.area)) return (BitArea(image, w.area).bytes[point / kPointsPerByte] >> bit) & 1;
    return WordArea(image, w.area).words[point];
}

quint8 WithBit(quint8 byte, int bit, bool on) {
    const quint8 mask = quint8(1u << bit);
    return on ? quint8(byte | mask) : quint8(byte & ~mask);
}

void RestoreValue(RegisterImage &image, const WrittenValues &w, int point, qint32 value) {
    const int bit = point % kPointsPerByte;
    if (w.inCache) {
        QByteArray &bytes = CacheBytes(image, w, point);
        if (IsBitArea(w.area)) {
            bytes = QByteArray(1, char(WithBit(ByteAt(bytes, 0), bit, value != 0)));
        } else if (value == kNoWholeWord) {
            bytes = QByteArray();
        } else {
            bytes = QByteArray(1, char(value >> kHighByteShift)).append(char(value & kLowByteMask));
        }
        MirrorCacheValue(image, w.station, w.area, IsBitArea(w.area) ? point / kPointsPerByte : point, bytes);
        return;
    }
    if (IsBitArea(w.area)) {
        quint8 &byte = BitArea(image, w.area).bytes[point / kPointsPerByte];
        byte = WithBit(byte, bit, value != 0);
    } else {
        WordArea(image, w.area).words[point] = quint16(value);
    }
}

// Index of the point in the record's run, or -1 when the record does not
// hold it live.
int LiveIndex(const WrittenValues &w, bool inCache, int station, int area, qint64 point) {
    if (w.inCache != inCache || w.area != area || (inCache && w.station != station)) return -1;
    const qint64 k = point - w.address;
    if (k < 0 || k >= w.live.size() || !w.live.at(int(k))) return -1;
    return int(k);
}

// A point of the image or of one station's cache, as a hash key.
struct PointKey {
    bool inCache;
    qint32 station;
    qint32 area;
    qint32 point;
    bool operator==(const PointKey &o) const {
        return inCache == o.inCache && station == o.station && area == o.area && point == o.point;
    }
};

uint qHash(const PointKey &k, uint seed = 0) {
    const qint64 packed =
        qint64(k.station) << 32 | qint64(k.area) << 24 | qint64(k.point) << 1 | (k.inCache ? 1 : 0);
    return HashOfBytes(&packed, sizeof packed, seed);
}

PointKey KeyOf(const WrittenValues &w, int k) {
    return {w.inCache, w.inCache ? w.station : 0, w.area, w.address + k};
}

// The acknowledged values of record r are the PLC's: older records must not
// restore what they replaced over them.
void ForgetUnderRecord(RegisterImage &image, int r) {
    QList<WrittenValues> &records = image.unconfirmedWrites;
    const WrittenValues &w = records.at(r);
    for (int older = 0; older < r; ++older) {
        WrittenValues &o = records[older];
        for (int k = 0; k < w.live.size(); ++k) {
            const int at = w.live.at(k) ? LiveIndex(o, w.inCache, w.station, w.area, w.address + k) : -1;
            if (at >= 0) o.live[at] = false;
        }
    }
}

bool AnyLive(const WrittenValues &w) { return w.live.contains(true); }

}  // namespace

void RecordWrittenValues(RegisterImage &image, const ComInfo &info, const VarInfo &request, quint64 writeId) {
    RecordWrittenValues(image, IsMultiStation(info), request, writeId);
}

void RecordWrittenValues(RegisterImage &image, bool inCache, const VarInfo &request, quint64 writeId) {
    const PointRun run = PointsWritten(request);
    if (run.count <= 0) return;
    WrittenValues w;
    w.writeId = writeId;
    w.inCache = inCache;
    w.station = request.station;
    w.area = request.area;
    w.address = run.first;
    w.live = QVector<bool>(run.count, true);
    w.before.reserve(run.count);
    for (int k = 0; k < run.count; ++k) w.before.append(ValueAt(image, w, run.first + k));
    image.unconfirmedWrites.append(w);
}

QVector<bool> PointsHeldByNewerWrites(const RegisterImage &image, const ComInfo &info, const VarInfo &request,
                                      quint64 writeId) {
    const PointRun run = PointsWritten(request);
    QVector<bool> held(std::max(run.count, 0), false);
    const bool inCache = IsMultiStation(info);
    for (const WrittenValues &w : image.unconfirmedWrites) {
        if (w.writeId < writeId) continue;
        for (int k = 0; k < held.size(); ++k) {
            if (LiveIndex(w, inCache, request.station, request.area, run.first + k) >= 0) held[k] = true;
        }
    }
    return held;
}

void KeepHeldPoints(RegisterImage &image, const QVector<bool> &held) {
    if (image.unconfirmedWrites.isEmpty()) return;
    WrittenValues &w = image.unconfirmedWrites.last();
    for (int k = 0; k < held.size() && k < w.live.size(); ++k) {
        if (!held.at(k)) continue;
        RestoreValue(image, w, w.address + k, w.before.at(k));
        w.live[k] = false;
    }
    if (!AnyLive(w)) image.unconfirmedWrites.removeLast();
}

void ForgetWrittenValues(RegisterImage &image, bool inCache, int station, int area, qint64 first,
                         qint64 count) {
    QList<WrittenValues> &records = image.unconfirmedWrites;
    for (int r = 0; r < records.size();) {
        WrittenValues &w = records[r];
        const bool sameStore = w.inCache == inCache && w.area == area && (!inCache || w.station == station);
        const IndexRange range =
            sameStore ? ClipToArea(first - w.address, count, w.live.size()) : IndexRange{0, 0};
        for (int i = range.first; i < range.last; ++i) w.live[int(first - w.address) + i] = false;
        if (AnyLive(w)) {
            ++r;
        } else {
            records.removeAt(r);
        }
    }
}

void ForgetWrittenValues(RegisterImage &image, const ComInfo &info, const VarInfo &request) {
    const PointRun run = PointsWritten(request);
    ForgetWrittenValues(image, IsMultiStation(info), request.station, request.area, run.first, run.count);
}

void ConfirmWrittenValues(RegisterImage &image, quint64 writeId, ImageUser user) {
    if (writeId == 0) return;
    ImageLock lock(image, user);
    QList<WrittenValues> &records = image.unconfirmedWrites;
    for (int r = records.size() - 1; r >= 0; --r) {
        if (records.at(r).writeId != writeId) continue;
        ForgetUnderRecord(image, r);
        records.removeAt(r);
    }
}

void UndoWrittenValues(RegisterImage &image, quint64 writeId, ImageUser user) {
    if (writeId != 0) UndoWrittenValues(image, QVector<quint64>(1, writeId), user);
}

// From the newest record to the oldest: each live point of a record being
// undone gets back its earlier value, or, where a newer unacknowledged write
// that stays holds the point, that write takes over the earlier value as the
// one to give back in its turn.
void UndoWrittenValues(RegisterImage &image, const QVector<quint64> &writeIds, ImageUser user) {
    if (writeIds.isEmpty()) return;
    QSet<quint64> undone;
    for (const quint64 id : writeIds) undone.insert(id);
    ImageLock lock(image, user);
    QList<WrittenValues> &records = image.unconfirmedWrites;
    QHash<PointKey, int> newerHolder;  // nearest newer record that stays, per live point
    for (int r = records.size() - 1; r >= 0; --r) {
        WrittenValues &w = records[r];
        const bool undo = undone.contains(w.writeId);
        for (int k = 0; k < w.live.size(); ++k) {
            if (!w.live.at(k)) continue;
            if (!undo) {
                newerHolder.insert(KeyOf(w, k), r);
                continue;
            }
            const int holder = newerHolder.value(KeyOf(w, k), -1);
            if (holder < 0) {
                RestoreValue(image, w, w.address + k, w.before.at(k));
            } else {
                WrittenValues &h = records[holder];
                h.before[w.address + k - h.address] = w.before.at(k);
            }
        }
    }
    for (int r = records.size() - 1; r >= 0; --r) {
        if (undone.contains(records.at(r).writeId)) records.removeAt(r);
    }
}

}  // namespace velmora
