// The reply that the benchmarks' instant PLC gives: the frame's length,
// every byte 0x11, and correct check bytes.
#pragma once

#include <QByteArray>

namespace bench {

inline QByteArray SealedReply(int length) {
    QByteArray reply(length, '\x11');
    int sum = 0;
    for (int i = 1; i < length - 2; ++i) sum += quint8(reply[i]);
    reply[length - 2] = char((256 - sum % 256) % 256);
    reply[length - 1] = char(sum % 256);
    return reply;
}

}  // namespace bench
