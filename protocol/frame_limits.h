// The largest request that each frame can carry. Every length and count field
// of a frame, and the span of bytes that its check bytes cover, must hold its
// true value; read blocks and write chunks are cut to these sizes, and a
// builder refuses a request that does not fit.
#pragma once

#include "driver/host_records.h"

namespace velmora {

// Largest count of one read: words for a word area, bytes of 8 points for a
// bit area. Both families share the reply, whose check covers 16 bits' worth
// of bytes.
int MaxReadCount(int area);

// Largest number of words in one word write of the family that frameMode
// picks: PLC frames are bound by their length byte, tagged frames by theirs.
int MaxWriteWords(int frameMode);

// Largest number of value bytes that one tagged write carries.
int MaxTaggedWriteBytes();

// Whether the frames of the family that frameMode picks carry the station
// as it is: PLC frames carry none, tagged frames one byte.
bool StationFieldHolds(int frameMode, int station);

// Whether a 16-bit count field holds the count as it is.
bool CountFieldHolds(int count);

// Whether a read of `count` units of the area fits one frame and its reply.
bool ReadFits(int area, int count);

// A bit read asks for count / 2 + 1 whole 16-point words from the word that
// holds its first point. The largest byte count, up to `count`, whose words
// all lie inside the area (`count` unchanged for word areas and first points
// outside the area): a PLC gives no answer to a read past an area's end.
int BitReadCountInArea(int area, int firstPoint, int count);

// The block limit in use for reads of an area, and for word writes in the
// family that the settings pick: the host's limit, cut to what a frame holds.
int ReadBlockLimit(const ComInfo &info, int area);
int WriteChunkLimit(const ComInfo &info);

}  // namespace velmora
