// Inside steps of the register image: clipping a run of points to its area,
// and the per-area reads and writes behind the host's calls. The callers
// hold imageMutex.
#pragma once

#include "driver/host_records.h"
#include "image/register_image.h"
#include "protocol/bytes.h"

#include <QByteArray>

#include <algorithm>
#include <limits>

namespace velmora {

// The indices i in [first, last) of a run whose element i sits at position
// start + i, kept to those below count and inside [0, size).
struct IndexRange {
    int first;
    int last;
};

inline IndexRange ClipToArea(qint64 start, qint64 count, int size) {
    const qint64 first = std::max<qint64>(0, -start);
    const qint64 last = std::min<qint64>(count, qint64(size) - start);
    if (first >= last) return {0, 0};
    return {int(first), int(last)};
}

// True when index lies inside the reply; indices beyond int never do.
inline bool ReplyHasByte(const QByteArray &reply, qint64 index) {
    return index >= 0 && index <= std::numeric_limits<int>::max() && HasByte(reply, int(index));
}

// Bit reads ask for whole 16-point words, so data byte 0 of a bit reply is
// the byte that starts the word holding the block's first point.
constexpr int kPointsPerReadWord = 16;
constexpr int kHighByteShift = 8;
constexpr int kLowByteMask = 0xFF;
// The host's value byte that sets a point; every other value clears it.
constexpr quint8 kHostBitOn = 1;

inline qint64 BitReplyFirstByte(int firstPoint) {
    return qint64(kBytesPerWord) * (firstPoint / kPointsPerReadWord);
}

// Host reads from the fixed image into output (already sized), from index 0.
void ReadImageBits(RegisterImage &image, int area, int address, int count, char *output);
void ReadImageWords(RegisterImage &image, int area, int address, int count, char *output);

// Request values into the fixed image; points outside the area are skipped.
void WriteImageBits(RegisterImage &image, const VarInfo &request);
void WriteImageWords(RegisterImage &image, const VarInfo &request);

}  // namespace velmora
