// Bounds-checked byte access for replies and frames: nothing that came from
// outside is ever indexed past its size.
#pragma once

#include <QByteArray>

namespace velmora {

constexpr int kByteMask = 0xFF;
constexpr int kBytesPerWord = 2;

inline bool HasByte(const QByteArray &bytes, int index) { return index >= 0 && index < bytes.size(); }

// The byte at index as unsigned, or 0 where the array does not reach.
inline quint8 ByteAt(const QByteArray &bytes, int index) {
    return HasByte(bytes, index) ? quint8(bytes.at(index)) : quint8(0);
}

inline const quint8 *BytePointer(const QByteArray &bytes) {
    return reinterpret_cast<const quint8 *>(bytes.constData());
}

}  // namespace velmora
