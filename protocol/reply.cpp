#include "protocol/frames.h"

#include "protocol/bytes.h"
#include "protocol/checksum.h"

namespace velmora {

namespace {
constexpr int kRejected = 0;
constexpr int kReadAccepted = 1;
constexpr int kWriteAccepted = 2;
constexpr int kShortestJudgedReply = 4;
constexpr int kCheckBytes = 2;

// Replies end in the two's complement of the byte sum over bytes 1 to
// length - 3, then the plain sum.
bool CheckBytesMatch(const QByteArray &reply, int length) {
    const quint16 covered = quint16(length - 1 - kCheckBytes);
    const int sum = ByteSum(BytePointer(reply) + 1, covered) & kByteMask;
    const int negated = (0x100 - sum) & kByteMask;
    return ByteAt(reply, length - 1) == sum && ByteAt(reply, length - 2) == negated;
}
}  // namespace

int ValidateReply(const RequestFrame &frame, const QByteArray &reply, int length) {
    if (length < kShortestJudgedReply || !HasByte(reply, length - 1)) return kRejected;
    if (!CheckBytesMatch(reply, length)) return kRejected;
    switch (frame.request.direction) {
        case kDirectionRead:
            return kReadAccepted;
        case kDirectionWrite:
            return kWriteAccepted;
        default:
            return kRejected;
    }
}

}  // namespace velmora
