#include "image/image.h"

#include "driver/settings.h"
#include "image/image_access.h"
#include "image/station_cache.h"
#include "protocol/bytes.h"

namespace velmora {

namespace {

// Data byte j of a bit reply is the PLC's byte 2 * (first point / 16) + j.
void DecodeImageBits(Velmora &drv, const RequestFrame &frame, const QByteArray &reply) {
    const BitSpan bits = BitArea(drv, frame.request.area);
    const qint64 firstByte = BitReplyFirstByte(frame.request.address);
    const IndexRange range = ClipToArea(firstByte, frame.dataLength, bits.size);
    for (int j = range.first; j < range.last; ++j) {
        const qint64 at = qint64(frame.dataOffset) + j;
        if (ReplyHasByte(reply, at)) bits.bytes[firstByte + j] = ByteAt(reply, int(at));
    }
}

// The reply carries each word high byte first.
void DecodeImageWords(Velmora &drv, const RequestFrame &frame, const QByteArray &reply) {
    const WordSpan words = WordArea(drv, frame.request.area);
    const int address = frame.request.address;
    const IndexRange range = ClipToArea(address, frame.dataLength / kBytesPerWord, words.size);
    for (int k = range.first; k < range.last; ++k) {
        const qint64 high = qint64(frame.dataOffset) + qint64(kBytesPerWord) * k;
        if (!ReplyHasByte(reply, high + 1)) continue;
        words.words[address + k] =
            quint16((ByteAt(reply, int(high)) << kHighByteShift) | ByteAt(reply, int(high + 1)));
    }
}

}  // namespace

void DecodeReplyData(Velmora &drv, const QByteArray &reply) {
    if (!drv.comInfo || drv.sendQueue.isEmpty()) return;
    const RequestFrame &frame = drv.sendQueue.at(0);
    const int area = frame.request.area;
    const bool multiStation = IsMultiStation(*drv.comInfo);
    if (IsBitArea(area)) {
        multiStation ? DecodeCacheBits(drv, frame, reply) : DecodeImageBits(drv, frame, reply);
    } else if (IsWordArea(area)) {
        multiStation ? DecodeCacheWords(drv, frame, reply) : DecodeImageWords(drv, frame, reply);
    }
}

}  // namespace velmora
