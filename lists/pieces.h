// Cutting one range of points into read pieces of at most one block each, and
// the area bounds that a range must keep. Shared by the multi-station read
// list and the one-time read queue, so both file the same points the same way.
#pragma once

#include <QVector>

namespace velmora {

// Start and size of one read piece, in the units of a read block: word areas a
// word address and a number of words; bit areas the first point (a multiple
// of 8) and a number of bytes.
struct PieceRange {
    qint32 address;
    qint32 count;
};

// Points (or words) of the area from address to its end; 0 at or past the end.
qint64 PointsLeftInArea(int area, qint64 address);

// Whether address..address+count-1 lies inside the area (valid area assumed).
bool RangeInArea(int area, qint64 address, qint64 count);

// Whether a request in read-block units lies inside its area: a word range,
// or bytes of points from a first point, one byte past the last point allowed
// (a range that ends on a byte boundary is widened by one). Checks the area.
bool BlockInArea(int area, qint64 address, qint64 count);

// A bit range widened to whole bytes from the byte holding its first point;
// one byte more than needed when the points end on a byte boundary.
qint64 WidenedBytes(qint64 point, qint64 points);

// The pieces of a range of a valid area, in ascending order: each covers
// blockLimit units (bytes for bit areas, words for word areas), the last one
// the rest. The range must lie inside the area; bit pieces are cut so that
// their reads stay inside it too.
QVector<PieceRange> CutRange(int area, qint32 address, qint32 count, int blockLimit);

}  // namespace velmora
