#include "protocol/frame_limits.h"

#include "driver/settings.h"
#include "driver/areas.h"
#include "protocol/bytes.h"
#include "protocol/frame_assembly.h"

#include <algorithm>

namespace velmora {

namespace {

constexpr int kLengthByteMax = 0xFF;       // a one-byte length field
constexpr int kCountFieldMax = 0xFFFF;     // a 16-bit count field
constexpr int kCheckedSpanMax = 0xFFFF;    // bytes whose sum a 16-bit length can cover
constexpr int kLengthBytesNotCounted = 2;  // a PLC frame's start and length bytes
constexpr int kReplyUncheckedBytes = 3;    // a reply's first byte and its two check bytes
constexpr int kTaggedSumBytes = 1;
constexpr int kPointsPerReadWord = 16;  // bit reads ask for whole 16-point words

// Data bytes of the longest reply whose check bytes still cover it all.
constexpr int kMaxReplyData = kCheckedSpanMax + kReplyUncheckedBytes - kReplyOverhead;

constexpr int kMaxPlcWriteValueBytes = kLengthByteMax + kLengthBytesNotCounted - kPlcShortFrameLength;
constexpr int kMaxTaggedWriteBytes = kLengthByteMax - kTaggedHeaderLength - kTaggedSumBytes;

}  // namespace

int MaxReadCount(int area) {
    const int words = kMaxReplyData / kBytesPerWord;
    // A bit read asks for count / 2 + 1 words.
    return IsBitArea(area) ? (words - 1) * kBytesPerWord + 1 : words;
}

int MaxWriteWords(int frameMode) {
    return (frameMode == 0 ? kMaxPlcWriteValueBytes : kMaxTaggedWriteBytes) / kBytesPerWord;
}

int MaxTaggedWriteBytes() { return kMaxTaggedWriteBytes; }

bool StationFieldHolds(int frameMode, int station) {
    return frameMode == 0 || (station >= 0 && station <= kByteMask);
}

bool CountFieldHolds(int count) { return count >= 0 && count <= kCountFieldMax; }

bool ReadFits(int area, int count) { return count >= 0 && count <= MaxReadCount(area); }

int BitReadCountInArea(int area, int firstPoint, int count) {
    if (!IsBitArea(area) || firstPoint < 0) return count;
    const qint64 wordsLeft = BitAreaBytes(area) / kBytesPerWord - firstPoint / kPointsPerReadWord;
    if (wordsLeft <= 0) return count;
    return int(std::min<qint64>(count, wordsLeft * kBytesPerWord - 1));
}

int ReadBlockLimit(const ComInfo &info, int area) {
    return std::min(EffectiveBlockLimit(info), MaxReadCount(area));
}

int WriteChunkLimit(const ComInfo &info) {
    return std::min(EffectiveBlockLimit(info), MaxWriteWords(info.frameMode));
}

}  // namespace velmora
