#include "protocol/frame_assembly.h"

#include "protocol/bytes.h"
#include "protocol/checksum.h"
#include "protocol/frames.h"

namespace velmora {

namespace {
constexpr quint8 kFrameStart = 0x7E;
constexpr int kBitsPerByte = 8;
constexpr int kLengthBytesNotCounted = 2;  // start byte and the length byte itself
constexpr int kZeroHeaderBytes = 2;        // bytes 2 and 3 of every PLC frame

char LowByte(quint32 value) { return char(value & kByteMask); }

// Arithmetic on 32-bit fields that wraps the way the host's integers do,
// instead of overflowing for absurd counts.
int Wrapped(quint32 value) { return int(value); }
}  // namespace

QByteArray PlcHeader(int frameLength, PlcOperation operation, PlcUnit unit, int area) {
    QByteArray frame;
    frame.append(char(kFrameStart));
    frame.append(LowByte(quint32(frameLength - kLengthBytesNotCounted)));
    frame.append(QByteArray(kZeroHeaderBytes, '\0'));
    frame.append(char(operation));
    frame.append(char(unit));
    frame.append(LowByte(quint32(DeviceCode(area))));
    return frame;
}

void AppendLittle16(QByteArray &frame, int value) {
    frame.append(LowByte(quint32(value)));
    frame.append(LowByte(quint32(value) >> kBitsPerByte));
}

void AppendBig16(QByteArray &frame, int value) {
    frame.append(LowByte(quint32(value) >> kBitsPerByte));
    frame.append(LowByte(quint32(value)));
}

void AppendBig32(QByteArray &frame, int value) {
    for (int shift = 3 * kBitsPerByte; shift >= 0; shift -= kBitsPerByte) {
        frame.append(LowByte(quint32(value) >> shift));
    }
}

void AppendPlcCheckBytes(QByteArray &frame) {
    const quint8 *covered = BytePointer(frame) + 1;
    const quint16 length = quint16(frame.size() - 1);
    const int negated = NegatedByteSum(covered, length);
    const int sum = ByteSum(covered, length);
    frame.append(LowByte(quint32(negated)));
    frame.append(LowByte(quint32(sum - 1)));
}

QByteArray TaggedHeader(const VarInfo &request) {
    QByteArray frame;
    frame.append(char(0x00));
    frame.append(LowByte(quint32(request.ownerKind)));
    frame.append(LowByte(quint32(request.direction)));
    frame.append(LowByte(quint32(request.originTag)));
    frame.append(LowByte(quint32(request.station)));
    AppendBig16(frame, request.area);
    AppendBig32(frame, request.address);
    AppendBig16(frame, request.count);
    AppendBig32(frame, request.aux1);
    AppendBig32(frame, request.aux2);
    return frame;
}

void FinishTaggedFrame(QByteArray &frame) {
    frame[0] = LowByte(quint32(frame.size() + 1));
    const int sum = ByteSum(BytePointer(frame), quint16(frame.size()));
    frame.append(LowByte(quint32(sum)));
}

ReplyShape ReadReplyShape(int dataLength) {
    return {Wrapped(quint32(dataLength) + kReplyOverhead), kReplyDataOffset, dataLength};
}

ReplyShape WriteReplyShape() { return {kWriteReplyLength, 0, 0}; }

int WordReadDataLength(int wordCount) { return Wrapped(quint32(wordCount) * kBytesPerWord); }

int BitReadWordCount(int byteCount) { return byteCount / kBytesPerWord + 1; }

int BitReadDataLength(int byteCount) { return WordReadDataLength(BitReadWordCount(byteCount)); }

RequestFrame MakeFrame(const QByteArray &bytes, const VarInfo &request, ReplyShape reply) {
    RequestFrame frame;
    frame.frameBytes = bytes;
    frame.frameLength = bytes.size();
    frame.replyLength = reply.replyLength;
    frame.dataOffset = reply.dataOffset;
    frame.dataLength = reply.dataLength;
    frame.request = request;
    return frame;
}

}  // namespace velmora
