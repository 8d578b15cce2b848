// Write frames of both families: their bytes, the reply they expect, and
// areas without a frame.
#include "codec_fixture.h"

#include "protocol/frames.h"

namespace {

using codec_test::CodecTest;
using codec_test::Hex;
using codec_test::Request;
using codec_test::ToHex;

struct PlcWriteCase {
    const char *what;
    int area;
    int address;
    // For word areas the frame carries the smaller of this and the whole words in data, and none
    // when it is negative. A count of 3 with four bytes sends 02 00; a count of 2 with three bytes
    // sends one word.
    int count;
    // For bit areas a first byte of 1 sets the point, while 0, 2 or no byte clears it.
    const char *data;
    const char *frame;
};

void PrintTo(const PlcWriteCase &c, std::ostream *os) { *os << c.what; }

// Byte 1 is the frame's length less the two check bytes: 17 bytes give 0F. The check bytes are the
// negated sum of everything from byte 1 on, then that value's complement, so a sum of 142 hex
// gives BE and 41. Word addresses go low byte first, 3FF as FF 03. A bit point is split into byte
// offset and bit number: 33279 is 8 * 4159 + 7, sent as 3F 10 and 07.
const PlcWriteCase kPlcWriteCases[] = {
    {"word_two_words", 7, 0x10, 2, "34 12 78 56", "7E 0F 00 00 01 00 0C 10 00 02 00 34 12 78 56 BE 41"},
    {"word_area10_one_word", 10, 0x3FF, 1, "FF FF", "7E 0D 00 00 01 00 0B FF 03 01 00 FF FF E6 19"},
    {"word_count_zero", 9, 0, 0, "", "7E 0B 00 00 01 00 0A 00 00 00 00 EA 15"},
    {"word_data_short_by_one_word", 8, 0x20, 3, "AA BB CC DD",
     "7E 0F 00 00 01 00 0F 20 00 02 00 AA BB CC DD B1 4E"},
    {"word_odd_last_byte_not_sent", 8, 0x20, 2, "AA BB CC", "7E 0D 00 00 01 00 0F 20 00 01 00 AA BB 5D A2"},
    {"word_negative_count_sends_none", 8, 0x20, -1, "AA BB", "7E 0B 00 00 01 00 0F 20 00 00 00 C5 3A"},
    {"bit_set_point_5", 1, 5, 1, "01", "7E 0B 00 00 01 02 00 00 00 05 01 EC 13"},
    {"bit_clear_point_21", 2, 21, 1, "00", "7E 0B 00 00 01 02 02 02 00 05 00 E9 16"},
    {"bit_value_2_clears", 1, 5, 1, "02", "7E 0B 00 00 01 02 00 00 00 05 00 ED 12"},
    {"bit_no_value_clears", 1, 5, 1, "", "7E 0B 00 00 01 02 00 00 00 05 00 ED 12"},
    {"bit_point_63", 0, 63, 1, "01", "7E 0B 00 00 01 02 01 07 00 07 01 E2 1D"},
    {"bit_point_64", 0, 64, 1, "01", "7E 0B 00 00 01 02 01 08 00 00 01 E8 17"},
    {"bit_point_2047", 0, 2047, 1, "01", "7E 0B 00 00 01 02 01 FF 00 07 01 EA 15"},
    {"bit_point_2048", 0, 2048, 1, "01", "7E 0B 00 00 01 02 01 00 01 00 01 EF 10"},
    {"bit_area3_last_point", 3, 33279, 1, "01", "7E 0B 00 00 01 02 06 3F 10 07 01 95 6A"},
};

class PlcWriteFrame : public CodecTest, public ::testing::WithParamInterface<PlcWriteCase> {};

TEST_P(PlcWriteFrame, HasItsBytesAndExpectsAnAcknowledgement) {
    const PlcWriteCase &c = GetParam();
    Build(velmora::BuildWriteFrame, Request(c.area, c.address, c.count, c.data));
    const RequestFrame &frame = OnlyFrame();
    EXPECT_EQ(ToHex(frame.frameBytes), c.frame);
    EXPECT_EQ(frame.frameLength, frame.frameBytes.size());
    EXPECT_EQ(frame.replyLength, 7);
    EXPECT_EQ(frame.dataOffset, 0);
    EXPECT_EQ(frame.dataLength, 0);
    // The request inside the frame keeps the caller's bytes whole, even those not sent: AA BB CC
    // stays three bytes though the frame carries AA BB.
    EXPECT_EQ(frame.request.data, Hex(c.data));
}

INSTANTIATE_TEST_SUITE_P(Cases, PlcWriteFrame, ::testing::ValuesIn(kPlcWriteCases),
                         [](const auto &info) { return std::string(info.param.what); });

struct TaggedWriteCase {
    const char *what;
    int ownerKind;
    int originTag;
    int station;
    int area;
    int address;
    int count;
    const char *data;
    const char *frame;
};

void PrintTo(const TaggedWriteCase &c, std::ostream *os) { *os << c.what; }

// Byte 0 is the whole length, check byte included: 18 hex for 24 bytes. The single check byte is
// the plain sum of the bytes before it, modulo 256, 8B in the first case. ownerKind shows in byte
// 1, station in byte 4 and area in byte 6. Unlike a PLC frame, no_data still announces one word
// while carrying none.
const TaggedWriteCase kTaggedWriteCases[] = {
    {"word_area", 0, 3, 1, 7, 0x20, 1, "34 12",
     "18 00 01 03 01 00 07 00 00 00 20 00 01 00 00 00 00 00 00 00 00 34 12 8B"},
    {"no_data", 4, 3, 2, 0, 0x11, 1, "", "16 04 01 03 02 00 00 00 00 00 11 00 01 00 00 00 00 00 00 00 00 32"},
};

class TaggedWriteFrame : public CodecTest, public ::testing::WithParamInterface<TaggedWriteCase> {};

TEST_P(TaggedWriteFrame, HasItsBytesAndExpectsAnAcknowledgement) {
    const TaggedWriteCase &c = GetParam();
    VarInfo request = Request(c.area, c.address, c.count, c.data);
    request.ownerKind = c.ownerKind;
    request.direction = 1;
    request.originTag = c.originTag;
    request.station = c.station;
    Build(velmora::BuildTaggedWriteFrame, request);
    const RequestFrame &frame = OnlyFrame();
    EXPECT_EQ(ToHex(frame.frameBytes), c.frame);
    EXPECT_EQ(frame.frameLength, frame.frameBytes.size());
    EXPECT_EQ(frame.replyLength, 7);
    EXPECT_EQ(frame.dataOffset, 0);
    EXPECT_EQ(frame.dataLength, 0);
    EXPECT_EQ(frame.request.station, c.station);
}

INSTANTIATE_TEST_SUITE_P(Cases, TaggedWriteFrame, ::testing::ValuesIn(kTaggedWriteCases),
                         [](const auto &info) { return std::string(info.param.what); });

using WriteFrameChoice = CodecTest;

TEST_F(WriteFrameChoice, AreasWithoutAFrameGiveNone) {
    // 0x10007 would pass for area 7 if the area were cut to 8 or 16 bits before it is checked.
    for (int area : {-1, 11, 0x10007}) {
        EXPECT_FALSE(velmora::BuildWriteFrame(Request(area, 0x10, 1, "34 12"))) << "area " << area;
        EXPECT_FALSE(velmora::BuildTaggedWriteFrame(Request(area, 0x10, 1, "34 12"))) << "area " << area;
    }
}

}  // namespace
