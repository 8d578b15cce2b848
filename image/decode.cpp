/*
 * Turns the data bytes of an accepted read reply into stored register values. StoreReplyData takes
 * the image lock and calls DecodeReplyData, which picks bit or word decoding and the image or the
 * station cache as the target. It then drops the undo records of the points just read, under the
 * same lock.
 */
#include "image/image.h"

#include "driver/settings.h"
#include "image/image_access.h"
#include "image/image_lock.h"
#include "image/station_cache.h"
#include "protocol/bytes.h"

namespace velmora {

namespace {

// Data byte j of a bit reply is the PLC's byte 2 * (first point / 16) + j.
void DecodeImageBits(RegisterImage &image, const RequestFrame &frame, const QByteArray &reply) {
    const BitSpan bits = BitArea(image, frame.request.area);
    const qint64 firstByte = BitReplyFirstByte(frame.request.address);
    // The range holds offsets from firstByte, so j indexes both the reply data and the area.
    const IndexRange range = ClipToArea(firstByte, frame.dataLength, bits.size);
    for (int j = range.first; j < range.last; ++j) {
        const qint64 at = qint64(frame.dataOffset) + j;
        // A byte missing from a short reply leaves the image byte as it was.
        if (ReplyHasByte(reply, at)) bits.bytes[firstByte + j] = ByteAt(reply, int(at));
    }
}

// The reply carries each word high byte first.
void DecodeImageWords(RegisterImage &image, const RequestFrame &frame, const QByteArray &reply) {
    const WordSpan words = WordArea(image, frame.request.area);
    const int address = frame.request.address;
    const IndexRange range = ClipToArea(address, frame.dataLength / kBytesPerWord, words.size);
    for (int k = range.first; k < range.last; ++k) {
        const qint64 high = qint64(frame.dataOffset) + qint64(kBytesPerWord) * k;
        // Testing the low byte covers both, so a word cut in half is skipped. With dataOffset 7,
        // word 2 needs bytes 11 and 12.
        if (!ReplyHasByte(reply, high + 1)) continue;
        words.words[address + k] =
            quint16((ByteAt(reply, int(high)) << kHighByteShift) | ByteAt(reply, int(high + 1)));
    }
}

// Values read from the PLC are its own: no unacknowledged write may restore
// what it replaced at those points.
void ForgetReadValues(RegisterImage &image, bool multiStation, const RequestFrame &frame) {
    const VarInfo &request = frame.request;
    if (IsBitArea(request.area)) {
        // Bit replies start on a 16-point boundary, so points before the requested one are
        // forgotten too: address 20 starts at byte 2, point 16.
        const qint64 first = BitReplyFirstByte(request.address) * kPointsPerByte;
        ForgetWrittenValues(image, multiStation, request.station, request.area, first,
                            qint64(frame.dataLength) * kPointsPerByte);
    } else {
        ForgetWrittenValues(image, multiStation, request.station, request.area, request.address,
                            frame.dataLength / kBytesPerWord);
    }
}

}  // namespace

void DecodeReplyData(RegisterImage &image, const ComInfo &info, const RequestFrame &frame,
                     const QByteArray &reply) {
    const int area = frame.request.area;
    const bool multiStation = IsMultiStation(info);
    if (IsBitArea(area)) {
        // The image has no station index, so several stations would overwrite each other there.
        multiStation ? DecodeCacheBits(image, frame, reply) : DecodeImageBits(image, frame, reply);
    } else if (IsWordArea(area)) {
        multiStation ? DecodeCacheWords(image, frame, reply) : DecodeImageWords(image, frame, reply);
    }
    ForgetReadValues(image, multiStation, frame);
}

void StoreReplyData(RegisterImage &image, const ComInfo &info, const RequestFrame &frame,
                    const QByteArray &reply) {
    ImageLock lock(image, ImageUser::kLoop);
    DecodeReplyData(image, info, frame, reply);
}

}  // namespace velmora
