#include "protocol/frames.h"

#include "driver/areas.h"
#include "protocol/bytes.h"
#include "protocol/frame_assembly.h"
#include "protocol/frame_limits.h"

#include <algorithm>

namespace velmora {

namespace {
constexpr int kBitNumberMask = 7;    // bits of the address that pick the point in its byte
constexpr int kByteNumberShift = 3;  // address to the number of the byte that holds it
constexpr int kByteNumberHighShift = 8;
constexpr quint8 kPointSet = 0x01;
constexpr quint8 kPointClear = 0x00;
constexpr int kPlcFrames = 0;     // frameMode of the PLC's own frames
constexpr int kTaggedFrames = 1;  // a frameMode that picks tagged frames

// Whole words that the request both asks for and carries in its data.
int WordsToSend(const VarInfo &request) {
    return std::max(0, std::min(request.count, request.data.size() / kBytesPerWord));
}
}  // namespace

std::optional<RequestFrame> BuildWriteFrame(const VarInfo &request) {
    if (IsBitArea(request.area)) return BuildBitWriteFrame(request);
    if (IsWordArea(request.area)) return BuildWordWriteFrame(request);
    return std::nullopt;
}

std::optional<RequestFrame> BuildWordWriteFrame(const VarInfo &request) {
    if (!IsValidArea(request.area)) return std::nullopt;
    const int words = WordsToSend(request);
    if (words > MaxWriteWords(kPlcFrames)) return std::nullopt;
    const int valueBytes = words * kBytesPerWord;
    QByteArray frame =
        PlcHeader(kPlcShortFrameLength + valueBytes, PlcOperation::Write, PlcUnit::Words, request.area);
    AppendLittle16(frame, request.address);
    AppendLittle16(frame, words);
    frame.append(request.data.left(valueBytes));
    AppendPlcCheckBytes(frame);
    return MakeFrame(frame, request, WriteReplyShape());
}

// One point per frame: bytes 7 and 8 hold the number of the byte that holds
// the point, low byte first, byte 9 the bit within it. A request of several
// points gets no frame, since one would carry only its first point.
std::optional<RequestFrame> BuildBitWriteFrame(const VarInfo &request) {
    if (!IsValidArea(request.area) || request.count > 1) return std::nullopt;
    const int byteNumber = request.address >> kByteNumberShift;
    const bool set = ByteAt(request.data, 0) == kPointSet;
    QByteArray frame = PlcHeader(kPlcShortFrameLength, PlcOperation::Write, PlcUnit::Bits, request.area);
    frame.append(char(byteNumber & kByteMask));
    frame.append(char((byteNumber >> kByteNumberHighShift) & kByteMask));
    frame.append(char(request.address & kBitNumberMask));
    frame.append(char(set ? kPointSet : kPointClear));
    AppendPlcCheckBytes(frame);
    return MakeFrame(frame, request, WriteReplyShape());
}

std::optional<RequestFrame> BuildTaggedWriteFrame(const VarInfo &request) {
    if (!IsValidArea(request.area) || !CountFieldHolds(request.count)) return std::nullopt;
    if (!StationFieldHolds(kTaggedFrames, request.station)) return std::nullopt;
    if (request.data.size() > MaxTaggedWriteBytes()) return std::nullopt;
    QByteArray frame = TaggedHeader(request);
    frame.append(request.data);
    FinishTaggedFrame(frame);
    return MakeFrame(frame, request, WriteReplyShape());
}

}  // namespace velmora
