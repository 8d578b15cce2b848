// Reply validation: the two check bytes over the reported length, and
// whether the frame's request was a read or a write.
#include "codec_fixture.h"

#include "protocol/frames.h"

namespace {

using codec_test::Hex;

constexpr int kRejected = 0;
constexpr int kRead = 1;
constexpr int kWrite = 2;

struct ReplyCase {
    // Doubles as the GoogleTest name suffix, so it must be unique and hold only letters, digits
    // and underscores.
    const char *what;
    const char *reply;
    int length;
    // 0 turns a valid reply into kRead and 1 into kWrite; 5 and -1 are refused although the check
    // bytes match.
    int direction;
    int expected;
};

void PrintTo(const ReplyCase &c, std::ostream *os) { *os << c.what; }

// With n as the reported length, an accepted reply holds the sum of bytes 1 to n-3, modulo 256, in
// its last byte and the negated sum just before it. In hex, 01+02+03+04 gives 0A and 100-0A gives
// F6; in sum_past_256 the sum 30F leaves 0F and F1. Byte 0 stays out of the sum. A last byte one
// lower, the form that PLC write frames end with, is refused here.
const ReplyCase kReplyCases[] = {
    {"ack_to_a_write", "00 01 02 03 04 F6 0A", 7, 1, kWrite},
    {"ack_to_a_read", "00 01 02 03 04 F6 0A", 7, 0, kRead},
    {"all_zero", "00 00 00 00 00 00 00", 7, 1, kWrite},
    {"byte_0_not_examined", "7E 01 02 03 04 F6 0A", 7, 1, kWrite},
    {"read_data", "00 01 02 03 04 05 06 12 34 A5 5B", 11, 0, kRead},
    {"sum_past_256", "7E FF FF 80 80 10 01 F1 0F", 9, 0, kRead},
    {"last_byte_sum_minus_one", "00 01 02 03 04 F6 09", 7, 1, kRejected},
    {"first_check_byte_wrong", "00 01 02 03 04 F5 0A", 7, 1, kRejected},
    {"bytes_swapped", "00 01 02 03 04 0A F6", 7, 1, kRejected},
    {"header_byte_changed", "00 01 02 03 05 F6 0A", 7, 1, kRejected},
    {"shortest_judged", "00 00 00 00", 4, 0, kRead},
    {"length_3_never", "00 00 00", 3, 0, kRejected},
    {"length_0", "00 00 00 00 00 00 00", 0, 0, kRejected},
    {"negative_length", "00 01 02 03 04 F6 0A", -7, 1, kRejected},
    {"only_the_reported_bytes_count", "00 01 02 03 04 F6 0A 55 66", 7, 1, kWrite},
    {"reported_length_cuts_the_check_bytes", "00 01 02 03 04 F6 0A", 6, 1, kRejected},
    {"length_beyond_the_array", "00 01 02 03 04 F6 0A", 8, 1, kRejected},
    {"direction_neither_read_nor_write", "00 01 02 03 04 F6 0A", 7, 5, kRejected},
    {"negative_direction", "00 01 02 03 04 F6 0A", 7, -1, kRejected},
};

class ValidateReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ValidateReply, JudgesCheckBytesAndDirection) {
    const ReplyCase &c = GetParam();
    RequestFrame frame;
    frame.request.direction = c.direction;
    EXPECT_EQ(velmora::ValidateReply(frame, Hex(c.reply), c.length), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ValidateReply, ::testing::ValuesIn(kReplyCases),
                         [](const auto &info) { return std::string(info.param.what); });

}  // namespace
