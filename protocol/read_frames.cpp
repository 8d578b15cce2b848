#include "protocol/frames.h"

#include "driver/areas.h"
#include "protocol/frame_assembly.h"
#include "protocol/frame_limits.h"

namespace velmora {

namespace {
constexpr int kPointsPerWord = 16;
constexpr int kTaggedFrames = 1;  // a frameMode that picks tagged frames

// A PLC read of wordCount words from startWord; the reply carries dataLength bytes.
std::optional<RequestFrame> PlcReadFrame(const VarInfo &request, int startWord, int wordCount,
                                         int dataLength) {
    if (!IsValidArea(request.area) || !ReadFits(request.area, request.count)) return std::nullopt;
    QByteArray frame = PlcHeader(kPlcShortFrameLength, PlcOperation::Read, PlcUnit::Words, request.area);
    AppendLittle16(frame, startWord);
    AppendLittle16(frame, wordCount);
    AppendPlcCheckBytes(frame);
    return MakeFrame(frame, request, ReadReplyShape(dataLength));
}

// A bit read block whose last words would run past its area's end reads up
// to that end instead (the words it asks for then still hold all its points).
VarInfo InsideItsArea(const VarInfo &request) {
    VarInfo sent = request;
    sent.count = BitReadCountInArea(request.area, request.address, request.count);
    return sent;
}
}  // namespace

std::optional<RequestFrame> BuildReadFrame(const VarInfo &request) {
    if (IsBitArea(request.area)) return BuildBitReadFrame(request);
    if (IsWordArea(request.area)) return BuildWordReadFrame(request);
    return std::nullopt;
}

std::optional<RequestFrame> BuildWordReadFrame(const VarInfo &request) {
    return PlcReadFrame(request, request.address, request.count, WordReadDataLength(request.count));
}

// Bit areas are read in whole 16-point words from the one holding the first
// point; division truncates toward zero, also for a negative address.
std::optional<RequestFrame> BuildBitReadFrame(const VarInfo &request) {
    if (!ReadFits(request.area, request.count)) return std::nullopt;
    const VarInfo sent = InsideItsArea(request);
    return PlcReadFrame(sent, sent.address / kPointsPerWord, BitReadWordCount(sent.count),
                        BitReadDataLength(sent.count));
}

// The request as it stands, its count in bytes cut for a bit area as in a
// PLC bit read, so that the far side is asked for nothing past the area.
std::optional<RequestFrame> BuildTaggedReadFrame(const VarInfo &request) {
    if (!IsValidArea(request.area) || !ReadFits(request.area, request.count)) return std::nullopt;
    if (!StationFieldHolds(kTaggedFrames, request.station)) return std::nullopt;
    const VarInfo sent = InsideItsArea(request);
    QByteArray frame = TaggedHeader(sent);
    FinishTaggedFrame(frame);
    const int dataLength =
        IsBitArea(sent.area) ? BitReadDataLength(sent.count) : WordReadDataLength(sent.count);
    return MakeFrame(frame, sent, ReadReplyShape(dataLength));
}

}  // namespace velmora
