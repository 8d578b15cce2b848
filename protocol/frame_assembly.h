// Pieces that every frame builder shares: the PLC frame header, field
// encoders, the check bytes of both families, and the finished frame.
#pragma once

#include "driver/host_records.h"

namespace velmora {

constexpr int kPlcShortFrameLength = 13;  // read frames, bit writes, empty word writes
constexpr int kTaggedHeaderLength = 21;   // bytes 0..20 of a tagged frame
constexpr int kReplyDataOffset = 7;       // header bytes before a read reply's data
constexpr int kReplyOverhead = 9;         // header and check bytes around a reply's data
constexpr int kWriteReplyLength = 7;      // a write is acknowledged without data

// Byte 4 of a PLC frame: what it asks for.
enum class PlcOperation : quint8 { Read = 0x00, Write = 0x01 };
// Byte 5 of a PLC frame: words, or single points of a bit area.
enum class PlcUnit : quint8 { Words = 0x00, Bits = 0x02 };

// Bytes 0..6 of a PLC frame that will be frameLength bytes long in the end.
QByteArray PlcHeader(int frameLength, PlcOperation operation, PlcUnit unit, int area);

void AppendLittle16(QByteArray &frame, int value);
void AppendBig16(QByteArray &frame, int value);
void AppendBig32(QByteArray &frame, int value);

// Appends the two check bytes of a PLC frame, over byte 1 to the current end.
void AppendPlcCheckBytes(QByteArray &frame);

// Bytes 0..20 of a tagged frame, byte 0 (the length) left for the builder.
QByteArray TaggedHeader(const VarInfo &request);

// Sets the length byte of a tagged frame and appends its one-byte sum.
void FinishTaggedFrame(QByteArray &frame);

// Where a reply's data stands and how long the reply is.
struct ReplyShape {
    int replyLength;
    int dataOffset;
    int dataLength;
};
ReplyShape ReadReplyShape(int dataLength);
ReplyShape WriteReplyShape();

// Data bytes of a read reply: whole words for a word read, whole 16-point
// words covering count bytes (one spare word for an even count) for a bit read.
int WordReadDataLength(int wordCount);
int BitReadWordCount(int byteCount);
int BitReadDataLength(int byteCount);

// The finished frame for a request.
RequestFrame MakeFrame(const QByteArray &bytes, const VarInfo &request, ReplyShape reply);

}  // namespace velmora
