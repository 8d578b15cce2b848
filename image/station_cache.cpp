#include "image/station_cache.h"

#include "image/image.h"
#include "image/image_access.h"
#include "protocol/bytes.h"

#include <algorithm>
#include <initializer_list>
#include <cstring>

namespace velmora {

namespace {

// Key layout: station in bits 32..63, area in 28..31, address in 0..27.
constexpr int kStationShift = 32;
constexpr int kAreaShift = 28;
constexpr int kAreaKeyLimit = 1 << (kStationShift - kAreaShift);
constexpr int kAddressKeyLimit = 1 << kAreaShift;

constexpr int kNewEntryBytes = 4;  // a new entry holds four zero bytes

// Groups (bit areas) or words (word areas) per read page; a word takes two
// bytes of its page, a group one.
constexpr int kPageUnits = 256;

int PageBytes(int area) { return IsBitArea(area) ? kPageUnits : kPageUnits * kBytesPerWord; }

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

// An entry's value becomes these bytes, in the memory it holds already when
// it has their size: a read list's replies then allocate nothing.
void SetCacheBytes(QByteArray &value, std::initializer_list<char> bytes) {
    const int size = int(bytes.size());
    if (value.size() != size) value.resize(size);
    std::copy(bytes.begin(), bytes.end(), value.data());
}

// The read page that holds a group or word, or null when nothing stored it.
const QByteArray *StoredPage(const RegisterImage &image, int station, int area, int address) {
    quint64 key = 0;
    if (!StationCacheKey(station, area, address / kPageUnits, &key)) return nullptr;
    const auto found = image.stationCachePages.constFind(key);
    return found == image.stationCachePages.constEnd() ? nullptr : &found.value();
}

// Calls copy(page, first, count) for each run of units [address, address +
// count) that lies in one page, page null where nothing is stored.
template <typename Copy>
void ForEachPageRun(const RegisterImage &image, int station, int area, int address, int count, Copy copy) {
    for (int done = 0; done < count;) {
        const int unit = address + done;
        const int run = std::min(count - done, kPageUnits - unit % kPageUnits);
        copy(StoredPage(image, station, area, unit), unit % kPageUnits, done, run);
        done += run;
    }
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

void MirrorCacheValue(RegisterImage &image, int station, int area, int address, const QByteArray &value) {
    quint64 key = 0;
    if (!IsValidArea(area) || !StationCacheKey(station, area, address / kPageUnits, &key)) return;
    QByteArray &page = image.stationCachePages[key];
    if (page.isEmpty()) page = QByteArray(PageBytes(area), '\0');
    char *at = page.data() + (IsBitArea(area) ? 1 : kBytesPerWord) * (address % kPageUnits);
    if (IsBitArea(area)) {
        at[0] = char(FirstByteOrZero(value));
        return;
    }
    const bool whole = value.size() >= kBytesPerWord;
    at[0] = whole ? value.at(0) : '\0';
    at[1] = whole ? value.at(1) : '\0';
}

void DecodeCacheBits(RegisterImage &image, const RequestFrame &frame, const QByteArray &reply) {
    const VarInfo &request = frame.request;
    const qint64 firstGroup = BitReplyFirstByte(request.address);
    const IndexRange range = ClipToArea(firstGroup, frame.dataLength, BitAreaBytes(request.area));
    for (int j = range.first; j < range.last; ++j) {
        QByteArray &value = CacheValue(image, request.station, request.area, int(firstGroup + j));
        const qint64 at = qint64(frame.dataOffset) + j;
        if (ReplyHasByte(reply, at)) {
            SetCacheBytes(value, {char(ByteAt(reply, int(at)))});
        } else {
            value.clear();
        }
        MirrorCacheValue(image, request.station, request.area, int(firstGroup + j), value);
    }
}

void DecodeCacheWords(RegisterImage &image, const RequestFrame &frame, const QByteArray &reply) {
    const VarInfo &request = frame.request;
    const int words = frame.dataLength / kBytesPerWord;
    const IndexRange range = ClipToArea(request.address, words, kAreaPoints[request.area]);
    for (int k = range.first; k < range.last; ++k) {
        QByteArray &value = CacheValue(image, request.station, request.area, request.address + k);
        const qint64 high = qint64(frame.dataOffset) + qint64(kBytesPerWord) * k;
        if (ReplyHasByte(reply, high + 1)) {
            SetCacheBytes(value, {char(ByteAt(reply, int(high))), char(ByteAt(reply, int(high + 1)))});
        } else {
            value.clear();
        }
        MirrorCacheValue(image, request.station, request.area, request.address + k, value);
    }
}

void ReadCacheBits(const RegisterImage &image, int station, int area, int address, int count, char *output) {
    static const quint8 kNothingStored[kPageUnits] = {};
    const IndexRange range = ClipToArea(address, count, kAreaPoints[area]);
    for (int i = range.first; i < range.last;) {
        const int pageFirstGroup = (address + i) / kPointsPerByte / kPageUnits * kPageUnits;
        const QByteArray *page = StoredPage(image, station, area, pageFirstGroup);
        const quint8 *groups = page ? reinterpret_cast<const quint8 *>(page->constData()) : kNothingStored;
        const qint64 pageEnd = qint64(pageFirstGroup + kPageUnits) * kPointsPerByte;
        const int last = int(std::min<qint64>(range.last, pageEnd - address));
        for (; i < last; ++i) {
            const int point = address + i;
            output[i] =
                char((groups[point / kPointsPerByte - pageFirstGroup] >> (point % kPointsPerByte)) & 1);
        }
    }
}

void ReadCacheWords(const RegisterImage &image, int station, int area, int address, int count, char *output) {
    const IndexRange range = ClipToArea(address, count, kAreaPoints[area]);
    ForEachPageRun(image, station, area, address + range.first, range.last - range.first,
                   [&](const QByteArray *page, int first, int done, int run) {
                       char *out = output + kBytesPerWord * (range.first + done);
                       const int bytes = kBytesPerWord * run;
                       if (page) {
                           std::memcpy(out, page->constData() + kBytesPerWord * first, size_t(bytes));
                       } else {
                           std::memset(out, 0, size_t(bytes));
                       }
                   });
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
        MirrorCacheValue(image, request.station, request.area, point / kPointsPerByte, value);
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
        MirrorCacheValue(image, request.station, request.area, request.address + k, value);
    }
}

}  // namespace velmora
