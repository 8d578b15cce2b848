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
    return PlcReadFrame(request, request.address / kPointsPerWord, BitReadWordCount(request.count),
                        BitReadDataLength(request.count));
}

std::optional<RequestFrame> BuildTaggedReadFrame(const VarInfo &request) {
    if (!IsValidArea(request.area) || !ReadFits(request.area, request.count)) return std::nullopt;
    if (!StationFieldHolds(kTaggedFrames, request.station)) return std::nullopt;
    QByteArray frame = TaggedHeader(request);
    FinishTaggedFrame(frame);
    const int dataLength =
        IsBitArea(request.area) ? BitReadDataLength(request.count) : WordReadDataLength(request.count);
    return MakeFrame(frame, request, ReadReplyShape(dataLength));
}

}  // namespace velmora
