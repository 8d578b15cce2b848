// The wire layout as the PLC sees it, shared by the model's answering and its
// stream framing: area and device tables, field offsets of both frame
// families, and bounds-checked byte readers. Internal to the simulator.
#pragma once

#include "tools/plcsim/plc_model.h"

namespace plcsim {
namespace wire {

// Points (bit areas) or words (word areas), by area code.
inline constexpr int kAreaSizes[kAreaCount] = {2048, 2048, 4096,  33280, 4096, 1024,
                                               1024, 8192, 33280, 1024,  1024};
// Device code of each area on the wire.
inline constexpr int kDeviceCodes[kAreaCount] = {0x01, 0x00, 0x02, 0x06, 0x03, 0x04,
                                                 0x05, 0x0C, 0x0F, 0x0A, 0x0B};

inline constexpr int kPointsPerByte = 8;
inline constexpr int kPointsPerWord = 16;
inline constexpr int kBytesPerWord = 2;
inline constexpr int kByteMask = 0xFF;
inline constexpr int kLargestWordArea = 33280;

// PLC frames: start byte, field offsets and the two frame kinds' type bytes.
inline constexpr quint8 kStartByte = 0x7E;
inline constexpr int kPlcHeaderSize = 11;  // bytes 0..10, before values and check bytes
inline constexpr int kPlcFixedSize = 13;   // header and the two check bytes
inline constexpr int kPlcOpByte = 4;       // 0 read, 1 write
inline constexpr int kPlcKindByte = 5;     // 0 read or word write, 2 bit write
inline constexpr int kPlcDeviceByte = 6;
inline constexpr int kPlcAddressByte = 7;
inline constexpr int kPlcCountByte = 9;
inline constexpr int kPlcBitByte = 9;
inline constexpr int kPlcValueByte = 10;
inline constexpr quint8 kOpRead = 0;
inline constexpr quint8 kOpWrite = 1;
inline constexpr quint8 kKindWords = 0;
inline constexpr quint8 kKindBit = 2;
inline constexpr int kBitsPerByteMax = 7;

// Tagged frames: field offsets; a frame is its 21 header bytes, data, a sum.
inline constexpr int kTagDirectionByte = 2;
inline constexpr int kTagOriginByte = 3;
inline constexpr int kTagStationByte = 4;
inline constexpr int kTagAreaByte = 5;
inline constexpr int kTagAddressByte = 7;
inline constexpr int kTagCountByte = 11;
inline constexpr int kTagHeaderSize = 21;
inline constexpr int kTagFixedSize = 22;
inline constexpr int kTagSizeKnownAt = 13;  // bytes needed to know a tagged frame's size

// Replies: 7 header bytes before read data, 5 in a write acknowledgement.
inline constexpr int kReadReplyHeader = 7;
inline constexpr int kWriteReplyHeader = 5;
inline constexpr int kCheckBytes = 2;
inline constexpr int kLengthBias = 2;  // the length byte counts the bytes after byte 1

inline quint8 At(const QByteArray &bytes, int index) {
    return index >= 0 && index < bytes.size() ? static_cast<quint8>(bytes.at(index)) : 0;
}

inline int Le16(const QByteArray &bytes, int index) { return At(bytes, index) | (At(bytes, index + 1) << 8); }
inline int Be16(const QByteArray &bytes, int index) { return (At(bytes, index) << 8) | At(bytes, index + 1); }
inline quint32 Be32(const QByteArray &bytes, int index) {
    return (static_cast<quint32>(Be16(bytes, index)) << 16) | static_cast<quint32>(Be16(bytes, index + 2));
}

// Unsigned sum of bytes first..last.
inline quint32 SumOf(const QByteArray &bytes, int first, int last) {
    quint32 sum = 0;
    for (int i = first; i <= last; ++i) sum += At(bytes, i);
    return sum;
}

inline quint8 Negated(quint32 sum) { return static_cast<quint8>((256 - sum % 256) % 256); }

}  // namespace wire
}  // namespace plcsim
