#include "image/image.h"

#include "driver/settings.h"
#include "driver/address_text.h"
#include "image/image_access.h"
#include "image/image_lock.h"
#include "image/station_cache.h"

namespace velmora {

namespace {

constexpr int kRefused = 0;
constexpr int kRead = 1;

// The output size a read of count points needs: a byte per bit point, two per word.
int OutputBytes(int area, int count) { return IsBitArea(area) ? count : count * kBytesPerWord; }

}  // namespace

void ReadImageBits(RegisterImage &image, int area, int address, int count, char *output) {
    const BitSpan bits = BitArea(image, area);
    const IndexRange range = ClipToArea(address, count, bits.size * kPointsPerByte);
    for (int i = range.first; i < range.last; ++i) {
        const int point = address + i;
        output[i] = char((bits.bytes[point / kPointsPerByte] >> (point % kPointsPerByte)) & 1);
    }
}

// The host receives each word low byte first.
void ReadImageWords(RegisterImage &image, int area, int address, int count, char *output) {
    const WordSpan words = WordArea(image, area);
    const IndexRange range = ClipToArea(address, count, words.size);
    for (int k = range.first; k < range.last; ++k) {
        const quint16 word = words.words[address + k];
        output[kBytesPerWord * k] = char(word & kLowByteMask);
        output[kBytesPerWord * k + 1] = char(word >> kHighByteShift);
    }
}

// Copies count points from the image (or the station's cache) into the host's
// array. Reads that start below 0 or run past the area's end are refused. The
// array is sized (and made the host's own) before imageMutex is taken, so
// that the mutex is held only while the values are copied.
int GetRegisterData(RegisterImage &image, const ComInfo *info, int area, const QString *addressText,
                    int station, QByteArray *output, int count) {
    if (!info || !addressText || !output) return kRefused;
    const int address = addressFromText(area, *addressText);
    if (address < 0) return kRefused;
    if (!IsValidArea(area)) return kRefused;  // no area to read from
    if (count <= 0) return kRead;
    if (qint64(address) + count > kAreaPoints[area]) return kRefused;

    const int size = OutputBytes(area, count);
    if (output->size() < size) output->resize(size);
    char *out = output->data();
    const bool multiStation = IsMultiStation(*info);
    ImageLock lock(image, ImageUser::kHost);
    if (IsBitArea(area)) {
        multiStation ? ReadCacheBits(image, station, area, address, count, out)
                     : ReadImageBits(image, area, address, count, out);
    } else {
        multiStation ? ReadCacheWords(image, station, area, address, count, out)
                     : ReadImageWords(image, area, address, count, out);
    }
    return kRead;
}

}  // namespace velmora
