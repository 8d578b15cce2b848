#include "image/image.h"

#include "driver/lock.h"
#include "driver/settings.h"
#include "image/image_access.h"
#include "image/image_lock.h"
#include "protocol/bytes.h"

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

// The next newer record that holds the point live, or -1.
int NewerHolder(const QList<WrittenValues> &records, int from, const WrittenValues &w, int point) {
    for (int r = from + 1; r < records.size(); ++r) {
        if (LiveIndex(records.at(r), w.inCache, w.station, w.area, point) >= 0) return r;
    }
    return -1;
}

// Gives each live point of record r back its earlier value, or, where a
// newer unacknowledged write holds it, hands that write the earlier value.
void UndoRecord(RegisterImage &image, int r) {
    QList<WrittenValues> &records = image.unconfirmedWrites;
    const WrittenValues w = records.at(r);
    for (int k = 0; k < w.live.size(); ++k) {
        if (!w.live.at(k)) continue;
        const int point = w.address + k;
        const int newer = NewerHolder(records, r, w, point);
        if (newer < 0) {
            RestoreValue(image, w, point, w.before.at(k));
        } else {
            WrittenValues &holder = records[newer];
            holder.before[point - holder.address] = w.before.at(k);
        }
    }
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
    const PointRun run = PointsWritten(request);
    if (run.count <= 0) return;
    WrittenValues w;
    w.writeId = writeId;
    w.inCache = IsMultiStation(info);
    w.station = request.station;
    w.area = request.area;
    w.address = run.first;
    w.live = QVector<bool>(run.count, true);
    w.before.reserve(run.count);
    for (int k = 0; k < run.count; ++k) w.before.append(ValueAt(image, w, run.first + k));
    image.unconfirmedWrites.append(w);
}

void ForgetWrittenValues(RegisterImage &image, bool inCache, int station, int area, qint64 first, qint64 count) {
    QList<WrittenValues> &records = image.unconfirmedWrites;
    for (int r = 0; r < records.size();) {
        WrittenValues &w = records[r];
        const bool sameStore = w.inCache == inCache && w.area == area && (!inCache || w.station == station);
        const IndexRange range = sameStore ? ClipToArea(first - w.address, count, w.live.size()) : IndexRange{0, 0};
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
    if (writeId == 0) return;
    ImageLock lock(image, user);
    QList<WrittenValues> &records = image.unconfirmedWrites;
    for (int r = records.size() - 1; r >= 0; --r) {
        if (records.at(r).writeId != writeId) continue;
        UndoRecord(image, r);
        records.removeAt(r);
    }
}

void UndoWrittenValues(RegisterImage &image, const QVector<quint64> &writeIds, ImageUser user) {
    for (quint64 id : writeIds) UndoWrittenValues(image, id, user);
}

}  // namespace velmora
