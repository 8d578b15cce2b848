// The two byte sums that PLC and tagged frames carry as check bytes.
#pragma once

#include <QtGlobal>

namespace velmora {

// Two's complement of the byte sum in 1..256 (256 for a sum that is a
// multiple of 256, or no bytes); frames use its low 8 bits.
int NegatedByteSum(const quint8 *bytes, quint16 length);

// Plain unsigned sum of the bytes; 0 for no bytes.
int ByteSum(const quint8 *bytes, quint16 length);

}  // namespace velmora
