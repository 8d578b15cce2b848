#include "protocol/frames.h"

#include "protocol/frame_assembly.h"
#include "protocol/frame_limits.h"

namespace velmora {

namespace {
constexpr int kPointsPerWord = 16;

// A PLC read of wordCount words from startWord; the reply carries dataLength bytes.
void BuildPlcReadFrame(Velmora &drv, const VarInfo &request, int startWord, int wordCount, int dataLength) {
    if (!IsValidArea(request.area) || !ReadFits(request.area, request.count)) return;
    QByteArray frame = PlcHeader(kPlcShortFrameLength, PlcOperation::Read, PlcUnit::Words, request.area);
    AppendLittle16(frame, startWord);
    AppendLittle16(frame, wordCount);
    AppendPlcCheckBytes(frame);
    QueueFrame(drv, frame, request, ReadReplyShape(dataLength), FrameCounters::Reset);
}
}  // namespace

void BuildReadFrame(Velmora &drv, const VarInfo &request) {
    if (IsBitArea(request.area)) {
        BuildBitReadFrame(drv, request);
    } else if (IsWordArea(request.area)) {
        BuildWordReadFrame(drv, request);
    }
}

void BuildWordReadFrame(Velmora &drv, const VarInfo &request) {
    BuildPlcReadFrame(drv, request, request.address, request.count, WordReadDataLength(request.count));
}

// Bit areas are read in whole 16-point words from the one holding the first
// point; division truncates toward zero, also for a negative address.
void BuildBitReadFrame(Velmora &drv, const VarInfo &request) {
    BuildPlcReadFrame(drv, request, request.address / kPointsPerWord, BitReadWordCount(request.count),
                      BitReadDataLength(request.count));
}

void BuildTaggedReadFrame(Velmora &drv, const VarInfo &request) {
    if (!IsValidArea(request.area) || !ReadFits(request.area, request.count)) return;
    QByteArray frame = TaggedHeader(request);
    FinishTaggedFrame(frame);
    const int dataLength =
        IsBitArea(request.area) ? BitReadDataLength(request.count) : WordReadDataLength(request.count);
    QueueFrame(drv, frame, request, ReadReplyShape(dataLength), FrameCounters::Reset);
}

}  // namespace velmora
