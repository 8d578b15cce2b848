#include "protocol/checksum.h"

#include "protocol/bytes.h"

namespace velmora {

int NegatedByteSum(const quint8 *bytes, quint16 length) {
    return ((~ByteSum(bytes, length)) & kByteMask) + 1;
}

int ByteSum(const quint8 *bytes, quint16 length) {
    int sum = 0;
    if (!bytes) return sum;
    for (quint16 i = 0; i < length; ++i) sum += bytes[i];
    return sum;
}

}  // namespace velmora
