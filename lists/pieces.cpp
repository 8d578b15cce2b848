#include "lists/pieces.h"

#include "driver/areas.h"
#include "protocol/frame_limits.h"

#include <algorithm>

namespace velmora {

qint64 PointsLeftInArea(int area, qint64 address) {
    const qint64 left = qint64(kAreaPoints[area]) - address;
    return left > 0 ? left : 0;
}

bool RangeInArea(int area, qint64 address, qint64 count) {
    return address >= 0 && count >= 0 && address < kAreaPoints[area] && address + count <= kAreaPoints[area];
}

bool BlockInArea(int area, qint64 address, qint64 count) {
    if (!IsValidArea(area)) return false;
    if (IsWordArea(area)) return RangeInArea(area, address, count);
    const qint64 bytesLeft = BitAreaBytes(area) - address / kPointsPerByte + 1;
    return RangeInArea(area, address, 0) && count >= 0 && count <= bytesLeft;
}

qint64 WidenedBytes(qint64 point, qint64 points) {
    return (point % kPointsPerByte + points) / kPointsPerByte + 1;
}

QVector<PieceRange> CutRange(int area, qint32 address, qint32 count, int blockLimit) {
    const bool bits = IsBitArea(area);
    const qint64 limit = std::max(blockLimit, 1);
    const qint64 start = bits ? address - address % kPointsPerByte : address;
    const qint64 units = bits ? WidenedBytes(address, count) : count;
    const qint64 step = bits ? limit * kPointsPerByte : limit;
    QVector<PieceRange> pieces;
    for (qint64 k = 0; k * limit < units; ++k) {
        const qint32 first = qint32(start + k * step);
        if (first >= kAreaPoints[area]) break;  // the widening byte past a bit area's end
        const qint64 size = std::min(limit, units - k * limit);
        pieces.append({first, bits ? BitReadCountInArea(area, first, qint32(size)) : qint32(size)});
    }
    return pieces;
}

}  // namespace velmora
