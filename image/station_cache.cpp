#include "image/station_cache.h"

#include "image/image.h"
#include "image/image_access.h"
#include "protocol/bytes.h"

namespace velmora {

namespace {

// Key layout: station in bits 32..63, area in 28..31, address in 0..27.
constexpr int kStationShift = 32;
constexpr int kAreaShift = 28;
constexpr int kAreaKeyLimit = 1 << (kStationShift - kAreaShift);
constexpr int kAddressKeyLimit = 1 << kAreaShift;

constexpr int kNewEntryBytes = 4;  // a new entry holds four zero bytes

// Search by comparison, for the triples that have no exact key.
int ScanCache(const RegisterImage &image, int station, int area, int address) {
    for (int i = 0; i < image.stationCache.size(); ++i) {
        const StationCacheEntry &entry = image.stationCache.at(i);
        if (entry.station == station && entry.area == area && entry.address == address) return i;
    }
    return -1;
}

QByteArray &CacheValue(RegisterImage &image, int station, int area, int address) {
    return image.stationCache[FindOrAddCacheEntry(image, station, area, address)].value;
}

quint8 FirstByteOrZero(const QByteArray &value) { return ByteAt(value, 0); }

// The stored value of a triple, or null when nothing stored it: reads look
// values up without creating entries, so that reading unseen stations costs
// no memory.
const QByteArray *StoredValue(const RegisterImage &image, int station, int area, int address) {
    quint64 key = 0;
    const int found = StationCacheKey(station, area, address, &key)
                          ? image.stationCacheIndex.value(key, -1)
                          : ScanCache(image, station, area, address);
    return found < 0 ? nullptr : &image.stationCache.at(found).value;
}

}  // namespace

bool StationCacheKey(int station, int area, int address, quint64 *key) {
    if (area < 0 || area >= kAreaKeyLimit || address < 0 || address >= kAddressKeyLimit) return false;
    *key = (quint64(quint32(station)) << kStationShift) | (quint64(area) << kAreaShift) | quint64(address);
    return true;
}

int FindOrAddCacheEntry(RegisterImage &image, int station, int area, int address) {
    quint64 key = 0;
    const bool keyed = StationCacheKey(station, area, address, &key);
    const int found =
        keyed ? image.stationCacheIndex.value(key, -1) : ScanCache(image, station, area, address);
    if (found >= 0) return found;

    StationCacheEntry entry;
    entry.station = station;
    entry.area = area;
    entry.address = address;
    entry.value = QByteArray(kNewEntryBytes, '\0');
    image.stationCache.append(entry);
    const int index = image.stationCache.size() - 1;
    if (keyed) image.stationCacheIndex.insert(key, index);
    return index;
}

void DecodeCacheBits(RegisterImage &image, const RequestFrame &frame, const QByteArray &reply) {
    const VarInfo &request = frame.request;
    const qint64 firstGroup = BitReplyFirstByte(request.address);
    const IndexRange range = ClipToArea(firstGroup, frame.dataLength, BitAreaBytes(request.area));
    for (int j = range.first; j < range.last; ++j) {
        QByteArray &value = CacheValue(image, request.station, request.area, int(firstGroup + j));
        value.clear();
        const qint64 at = qint64(frame.dataOffset) + j;
        if (ReplyHasByte(reply, at)) value.append(char(ByteAt(reply, int(at))));
    }
}

void DecodeCacheWords(RegisterImage &image, const RequestFrame &frame, const QByteArray &reply) {
    const VarInfo &request = frame.request;
    const int words = frame.dataLength / kBytesPerWord;
    const IndexRange range = ClipToArea(request.address, words, kAreaPoints[request.area]);
    for (int k = range.first; k < range.last; ++k) {
        QByteArray &value = CacheValue(image, request.station, request.area, request.address + k);
        value.clear();
        const qint64 high = qint64(frame.dataOffset) + qint64(kBytesPerWord) * k;
        if (ReplyHasByte(reply, high + 1)) {
            value.append(char(ByteAt(reply, int(high))));
            value.append(char(ByteAt(reply, int(high + 1))));
        }
    }
}

void ReadCacheBits(const RegisterImage &image, int station, int area, int address, int count, char *output) {
    const IndexRange range = ClipToArea(address, count, kAreaPoints[area]);
    for (int i = range.first; i < range.last; ++i) {
        const int point = address + i;
        const QByteArray *value = StoredValue(image, station, area, point / kPointsPerByte);
        output[i] = value ? char((FirstByteOrZero(*value) >> (point % kPointsPerByte)) & 1) : '\0';
    }
}

void ReadCacheWords(const RegisterImage &image, int station, int area, int address, int count, char *output) {
    const IndexRange range = ClipToArea(address, count, kAreaPoints[area]);
    for (int k = range.first; k < range.last; ++k) {
        const QByteArray *value = StoredValue(image, station, area, address + k);
        const bool whole = value && value->size() >= kBytesPerWord;
        output[kBytesPerWord * k] = whole ? char(ByteAt(*value, 0)) : '\0';
        output[kBytesPerWord * k + 1] = whole ? char(ByteAt(*value, 1)) : '\0';
    }
}

void WriteCacheBits(RegisterImage &image, const VarInfo &request) {
    const int given = std::min(request.count, request.data.size());
    const IndexRange range = ClipToArea(request.address, given, kAreaPoints[request.area]);
    for (int i = range.first; i < range.last; ++i) {
        const int point = request.address + i;
        QByteArray &value = CacheValue(image, request.station, request.area, point / kPointsPerByte);
        const quint8 mask = quint8(1u << (point % kPointsPerByte));
        quint8 group = FirstByteOrZero(value);
        group = ByteAt(request.data, i) == kHostBitOn ? quint8(group | mask) : quint8(group & ~mask);
        value = QByteArray(1, char(group));
    }
}

// The host gives each word low byte first; the cache keeps words in the
// order a PLC reply brings them, high byte first, so that the host reads the
// same bytes after its write as after the next read from the PLC.
void WriteCacheWords(RegisterImage &image, const VarInfo &request) {
    const int given = std::min(request.count, request.data.size() / kBytesPerWord);
    const IndexRange range = ClipToArea(request.address, given, kAreaPoints[request.area]);
    for (int k = range.first; k < range.last; ++k) {
        QByteArray &value = CacheValue(image, request.station, request.area, request.address + k);
        const int low = kBytesPerWord * k;
        value = QByteArray();
        value.append(char(ByteAt(request.data, low + 1)));
        value.append(char(ByteAt(request.data, low)));
    }
}

}  // namespace velmora
