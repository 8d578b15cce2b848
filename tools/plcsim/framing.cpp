// Where one frame ends in a stream of bytes, for each frame family.
#include "tools/plcsim/plc_model.h"

#include "tools/plcsim/wire.h"

namespace plcsim {

using namespace wire;

namespace {

// PLC frames: -1 as soon as a header byte rules out a frame start.
int PlcFrameSize(const QByteArray &b) {
    const int n = b.size();
    if (n == 0) return 0;
    if (At(b, 0) != kStartByte) return -1;
    if ((n > 2 && At(b, 2) != 0) || (n > 3 && At(b, 3) != 0)) return -1;
    if (n > kPlcOpByte && At(b, kPlcOpByte) > kOpWrite) return -1;
    if (n > kPlcKindByte) {
        const quint8 op = At(b, kPlcOpByte), kind = At(b, kPlcKindByte);
        if (kind != kKindWords && !(op == kOpWrite && kind == kKindBit)) return -1;
    }
    if (n < kPlcHeaderSize) return 0;
    if (At(b, kPlcOpByte) == kOpWrite && At(b, kPlcKindByte) == kKindWords) {
        const int count = Le16(b, kPlcCountByte);
        return count > kLargestWordArea ? -1 : kPlcFixedSize + kBytesPerWord * count;
    }
    return kPlcFixedSize;
}

// Tagged frames carry their length in byte 0 (low 8 bits), and in their
// direction, area and count; all must agree.
int TaggedFrameSize(const QByteArray &b) {
    const int n = b.size();
    if (n == 0) return 0;
    if (n > kTagDirectionByte && At(b, kTagDirectionByte) > kOpWrite) return -1;
    if (n > kTagAreaByte + 1 && Be16(b, kTagAreaByte) >= kAreaCount) return -1;
    if (n < kTagSizeKnownAt) return 0;
    const int area = Be16(b, kTagAreaByte);
    const int count = Be16(b, kTagCountByte);
    int size = kTagFixedSize;
    if (At(b, kTagDirectionByte) == kOpWrite) {
        if (count > kAreaSizes[area]) return -1;
        size += IsWordArea(area) ? kBytesPerWord * count : count;
    }
    return At(b, 0) == (size & kByteMask) ? size : -1;
}

}  // namespace

int PlcModel::frameSize(const QByteArray &buffer, bool tagged) {
    return tagged ? TaggedFrameSize(buffer) : PlcFrameSize(buffer);
}

}  // namespace plcsim
