// The byte sums and the two check bytes that close every PLC frame.
#include "codec_fixture.h"

#include "driver/areas.h"

#include "protocol/bytes.h"
#include "protocol/checksum.h"
#include "protocol/frames.h"

#include <algorithm>

namespace {

using codec_test::Hex;
using codec_test::Request;

struct SumCase {
    const char *bytes;
    int byteSum;
    int negatedByteSum;
};

const SumCase kSumCases[] = {
    {"", 0, 256},        {"01", 1, 255},       {"0B 00 00 00 00 0C 00 00 01 00", 0x18, 0xE8},
    {"80 80", 256, 256}, {"FF FF FF", 765, 3},
};

TEST(ByteSums, GiveThePlainSumAndItsTwosComplementInOneTo256) {
    for (const SumCase &c : kSumCases) {
        const QByteArray bytes = Hex(c.bytes);
        const quint16 length = quint16(bytes.size());
        EXPECT_EQ(velmora::ByteSum(velmora::BytePointer(bytes), length), c.byteSum) << c.bytes;
        EXPECT_EQ(velmora::NegatedByteSum(velmora::BytePointer(bytes), length), c.negatedByteSum) << c.bytes;
    }
}

// Whatever a PLC frame carries, its first check byte cancels the sum of
// bytes 1 onward and the second is its complement.
TEST(PlcCheckBytes, CancelTheSumAndAddUpTo0xFF) {
    const char *values = "34 12 78 56 FF FF 00 80 01 02";
    for (int area = 0; area <= velmora::kLastArea; ++area) {
        for (int address : {0, 1, 0xE9, 0x1F7, 2047, 33279}) {
            for (int count : {0, 1, 2, 5}) {
                const std::optional<RequestFrame> frames[] = {
                    velmora::BuildReadFrame(Request(area, address, count)),
                    // A bit write frame carries one point.
                    velmora::BuildWriteFrame(
                        Request(area, address, velmora::IsBitArea(area) ? std::min(count, 1) : count, values))};
                for (const std::optional<RequestFrame> &frame : frames) {
                    ASSERT_TRUE(frame) << area << " " << address << " " << count;
                    const QByteArray &bytes = frame->frameBytes;
                    const int last = bytes.size() - 1;
                    int sum = 0;
                    for (int i = 1; i < last - 1; ++i) sum += velmora::ByteAt(bytes, i);
                    const int first = velmora::ByteAt(bytes, last - 1);
                    const int second = velmora::ByteAt(bytes, last);
                    EXPECT_EQ((sum + first) % 256, 0) << area << " " << address << " " << count;
                    EXPECT_EQ((first + second) % 256, 0xFF) << area << " " << address << " " << count;
                }
            }
        }
    }
}

}  // namespace
