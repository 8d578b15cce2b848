// Read frames of both families: their bytes, the reply they expect, the
// request copy and frame counters they leave, and areas without a frame.
#include "codec_fixture.h"

#include "protocol/frames.h"

namespace {

using codec_test::CodecTest;
using codec_test::Hex;
using codec_test::Request;
using codec_test::ToHex;

struct PlcReadCase {
    const char *what;
    int area;
    int address;
    int count;
    const char *frame;
    int replyLength;
    int dataLength;
};

void PrintTo(const PlcReadCase &c, std::ostream *os) { *os << c.what; }

const PlcReadCase kPlcReadCases[] = {
    {"word_area7_one_word", 7, 0, 1, "7E 0B 00 00 00 00 0C 00 00 01 00 E8 17", 11, 2},
    {"word_area8_ten_words", 8, 0x100, 10, "7E 0B 00 00 00 00 0F 00 01 0A 00 DB 24", 29, 20},
    {"word_sum_multiple_of_256", 7, 0xE9, 0, "7E 0B 00 00 00 00 0C E9 00 00 00 00 FF", 9, 0},
    {"word_address_keeps_low_16_bits", 10, 0x12345, 3, "7E 0B 00 00 00 00 0B 45 23 03 00 7F 80", 15, 6},
    {"bit_four_bytes_from_point_32", 0, 32, 4, "7E 0B 00 00 00 00 01 02 00 03 00 EF 10", 15, 6},
    {"bit_one_byte_from_point_0", 0, 0, 1, "7E 0B 00 00 00 00 01 00 00 01 00 F3 0C", 11, 2},
    {"bit_point_8_starts_at_word_0", 0, 8, 1, "7E 0B 00 00 00 00 01 00 00 01 00 F3 0C", 11, 2},
    {"bit_area3_near_its_end", 3, 33264, 2, "7E 0B 00 00 00 00 06 1F 08 01 00 C7 38", 11, 2},
    {"bit_negative_point_rounds_toward_zero", 4, -24, 3, "7E 0B 00 00 00 00 03 FF FF 02 00 F2 0D", 13, 4},
};

class PlcReadFrame : public CodecTest, public ::testing::WithParamInterface<PlcReadCase> {};

TEST_P(PlcReadFrame, HasItsBytesAndReplyShape) {
    const PlcReadCase &c = GetParam();
    Build(velmora::BuildReadFrame, Request(c.area, c.address, c.count));
    const RequestFrame &frame = OnlyFrame();
    EXPECT_EQ(ToHex(frame.frameBytes), c.frame);
    EXPECT_EQ(frame.frameLength, 13);
    EXPECT_EQ(frame.replyLength, c.replyLength);
    EXPECT_EQ(frame.dataOffset, 7);
    EXPECT_EQ(frame.dataLength, c.dataLength);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlcReadFrame, ::testing::ValuesIn(kPlcReadCases),
                         [](const auto &info) { return std::string(info.param.what); });

struct TaggedReadCase {
    const char *what;
    int ownerKind;
    int direction;
    int originTag;
    int station;
    int area;
    int address;
    int count;
    int aux1;
    int aux2;
    const char *frame;
    int replyLength;
    int dataLength;
};

void PrintTo(const TaggedReadCase &c, std::ostream *os) { *os << c.what; }

const TaggedReadCase kTaggedReadCases[] = {
    {"word_area", 0, 0, 3, 1, 7, 0x20, 5, 0, 0,
     "16 00 00 03 01 00 07 00 00 00 20 00 05 00 00 00 00 00 00 00 00 46", 19, 10},
    {"bit_area_sends_the_point_unchanged", 0, 0, 3, 1, 0, 32, 4, 0, 0,
     "16 00 00 03 01 00 00 00 00 00 20 00 04 00 00 00 00 00 00 00 00 3E", 15, 6},
    {"wide_owner_and_origin_keep_their_low_bits", 0x1FF, 0, 0x103, 0xA1, 9, 0x12345678, 0x2345, -1, 0x01020304,
     "16 FF 00 03 A1 00 09 12 34 56 78 23 45 FF FF FF FF 01 02 03 04 44", 2 * 0x2345 + 9, 2 * 0x2345},
};

class TaggedReadFrame : public CodecTest, public ::testing::WithParamInterface<TaggedReadCase> {};

TEST_P(TaggedReadFrame, HasItsBytesAndReplyShape) {
    const TaggedReadCase &c = GetParam();
    VarInfo request = Request(c.area, c.address, c.count);
    request.ownerKind = c.ownerKind;
    request.direction = c.direction;
    request.originTag = c.originTag;
    request.station = c.station;
    request.aux1 = c.aux1;
    request.aux2 = c.aux2;
    Build(velmora::BuildTaggedReadFrame, request);
    const RequestFrame &frame = OnlyFrame();
    EXPECT_EQ(ToHex(frame.frameBytes), c.frame);
    EXPECT_EQ(frame.frameLength, 22);
    EXPECT_EQ(frame.replyLength, c.replyLength);
    EXPECT_EQ(frame.dataOffset, 7);
    EXPECT_EQ(frame.dataLength, c.dataLength);
}

INSTANTIATE_TEST_SUITE_P(Cases, TaggedReadFrame, ::testing::ValuesIn(kTaggedReadCases),
                         [](const auto &info) { return std::string(info.param.what); });

using ReadFrameChoice = CodecTest;

// Device code (byte 6) and start word (byte 7) of a read of 4 bytes or
// words from point or word 32: bit areas address 16-point words.
TEST_F(ReadFrameChoice, EachAreaGetsItsDeviceCodeAndAddressUnit) {
    const struct {
        int area;
        int deviceCode;
        int startWord;
        int dataLength;
    } cases[] = {
        {0, 0x01, 2, 6},  {1, 0x00, 2, 6},  {2, 0x02, 2, 6},   {3, 0x06, 2, 6},
        {4, 0x03, 2, 6},  {5, 0x04, 2, 6},  {6, 0x05, 2, 6},   {7, 0x0C, 32, 8},
        {8, 0x0F, 32, 8}, {9, 0x0A, 32, 8}, {10, 0x0B, 32, 8},
    };
    for (const auto &c : cases) {
        built.reset();
        Build(velmora::BuildReadFrame, Request(c.area, 32, 4));
        const RequestFrame &frame = OnlyFrame();
        EXPECT_EQ(quint8(frame.frameBytes.at(6)), c.deviceCode) << "area " << c.area;
        EXPECT_EQ(quint8(frame.frameBytes.at(7)), c.startWord) << "area " << c.area;
        EXPECT_EQ(frame.dataLength, c.dataLength) << "area " << c.area;
    }
}

TEST_F(ReadFrameChoice, AreasWithoutAFrameGiveNone) {
    for (int area : {-1, 11, 0x10007}) {
        EXPECT_FALSE(velmora::BuildReadFrame(Request(area, 0, 1))) << "area " << area;
        EXPECT_FALSE(velmora::BuildTaggedReadFrame(Request(area, 0, 1))) << "area " << area;
    }
}

using ReadBuilder = codec_test::Builder;

const struct {
    const char *name;
    ReadBuilder build;
    int area;
} kReadBuilders[] = {
    {"word", velmora::BuildWordReadFrame, 8},
    {"bit", velmora::BuildBitReadFrame, 2},
    {"tagged", velmora::BuildTaggedReadFrame, 9},
};

using ReadFrameRecord = CodecTest;

TEST_F(ReadFrameRecord, KeepsAFullCopyOfTheRequest) {
    for (const auto &builder : kReadBuilders) {
        built.reset();
        VarInfo request = Request(builder.area, 0x40, 3, "01 02");
        request.ownerKind = 4;
        request.ownerId = 77;
        request.modeTag = 1;
        request.originTag = 6;
        request.resultCode = 12;
        request.name = "motor speed";
        request.addressText = "40";
        request.station = 3;
        request.aux1 = -8;
        request.aux2 = 9;
        Build(builder.build, request);
        const RequestFrame &frame = OnlyFrame();
        const VarInfo &copy = frame.request;
        EXPECT_EQ(copy.ownerKind, 4) << builder.name;
        EXPECT_EQ(copy.ownerId, 77) << builder.name;
        EXPECT_EQ(copy.modeTag, 1) << builder.name;
        EXPECT_EQ(copy.originTag, 6) << builder.name;
        EXPECT_EQ(copy.resultCode, 12) << builder.name;
        EXPECT_EQ(copy.name, QString("motor speed")) << builder.name;
        EXPECT_EQ(copy.addressText, QString("40")) << builder.name;
        EXPECT_EQ(copy.area, builder.area) << builder.name;
        EXPECT_EQ(copy.address, 0x40) << builder.name;
        EXPECT_EQ(copy.station, 3) << builder.name;
        EXPECT_EQ(copy.count, 3) << builder.name;
        EXPECT_EQ(copy.aux1, -8) << builder.name;
        EXPECT_EQ(copy.aux2, 9) << builder.name;
        EXPECT_EQ(copy.data, Hex("01 02")) << builder.name;
        EXPECT_EQ(frame.reserved[0] | frame.reserved[1] | frame.reserved[2], 0) << builder.name;
    }
}

}  // namespace
