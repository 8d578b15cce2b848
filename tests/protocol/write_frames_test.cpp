// Write frames of both families: their bytes, the reply they expect, the
// frame counters, areas without a frame, and the image update that goes
// with building them.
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
    int count;
    const char *data;
    const char *frame;
};

void PrintTo(const PlcWriteCase &c, std::ostream *os) { *os << c.what; }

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
    velmora::BuildWriteFrame(*drv, Request(c.area, c.address, c.count, c.data));
    const RequestFrame &frame = OnlyFrame();
    EXPECT_EQ(ToHex(frame.frameBytes), c.frame);
    EXPECT_EQ(frame.frameLength, frame.frameBytes.size());
    EXPECT_EQ(frame.replyLength, 7);
    EXPECT_EQ(frame.dataOffset, 0);
    EXPECT_EQ(frame.dataLength, 0);
    EXPECT_EQ(frame.request.data, Hex(c.data));
    ExpectCountersReset();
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

const TaggedWriteCase kTaggedWriteCases[] = {
    {"word_area", 0, 3, 1, 7, 0x20, 1, "34 12",
     "18 00 01 03 01 00 07 00 00 00 20 00 01 00 00 00 00 00 00 00 00 34 12 8B"},
    {"no_data", 4, 3, 2, 0, 0x11, 1, "", "16 04 01 03 02 00 00 00 00 00 11 00 01 00 00 00 00 00 00 00 00 32"},
};

class TaggedWriteFrame : public CodecTest, public ::testing::WithParamInterface<TaggedWriteCase> {};

TEST_P(TaggedWriteFrame, HasItsBytesAndLeavesTheCounters) {
    const TaggedWriteCase &c = GetParam();
    VarInfo request = Request(c.area, c.address, c.count, c.data);
    request.ownerKind = c.ownerKind;
    request.direction = 1;
    request.originTag = c.originTag;
    request.station = c.station;
    velmora::BuildTaggedWriteFrame(*drv, request);
    const RequestFrame &frame = OnlyFrame();
    EXPECT_EQ(ToHex(frame.frameBytes), c.frame);
    EXPECT_EQ(frame.frameLength, frame.frameBytes.size());
    EXPECT_EQ(frame.replyLength, 7);
    EXPECT_EQ(frame.dataOffset, 0);
    EXPECT_EQ(frame.dataLength, 0);
    EXPECT_EQ(frame.request.station, c.station);
    ExpectCountersUntouched();
}

INSTANTIATE_TEST_SUITE_P(Cases, TaggedWriteFrame, ::testing::ValuesIn(kTaggedWriteCases),
                         [](const auto &info) { return std::string(info.param.what); });

using WriteFrameChoice = CodecTest;

TEST_F(WriteFrameChoice, AreasWithoutAFrameQueueNothing) {
    for (int area : {-1, 11, 0x10007}) {
        velmora::BuildWriteFrame(*drv, Request(area, 0x10, 1, "34 12"));
        velmora::BuildTaggedWriteFrame(*drv, Request(area, 0x10, 1, "34 12"));
        EXPECT_TRUE(drv->sendQueue.isEmpty()) << "area " << area;
        ExpectCountersUntouched();
    }
}

TEST_F(WriteFrameChoice, WithoutSettingsTheFrameIsStillQueued) {
    drv->comInfo = nullptr;
    drv->commFailed = true;  // keeps the image update, which needs settings, out of this test
    velmora::BuildWriteFrame(*drv, Request(7, 0x10, 1, "34 12"));
    velmora::BuildWriteFrame(*drv, Request(1, 5, 1, "01"));
    EXPECT_EQ(drv->sendQueue.size(), 2);
    ExpectCountersUntouched();
}

// Building a write frame shows the written values in the image at once; the
// PLC frames only while replies succeed, since otherwise the writer did it.
class WriteFrameImage : public CodecTest {
protected:
    quint16 Word(int address) { return velmora::WordArea(*drv, 7).words[address]; }
    bool Point(int area, int point) {
        return (velmora::BitArea(*drv, area).bytes[point / 8] >> (point % 8)) & 1;
    }
};

TEST_F(WriteFrameImage, PlcWritesUpdateTheImageWhileRepliesSucceed) {
    velmora::BuildWriteFrame(*drv, Request(7, 0x10, 2, "34 12 78 56"));
    velmora::BuildWriteFrame(*drv, Request(1, 5, 1, "01"));
    EXPECT_EQ(Word(0x10), 0x1234);
    EXPECT_EQ(Word(0x11), 0x5678);
    EXPECT_TRUE(Point(1, 5));
}

TEST_F(WriteFrameImage, PlcWritesLeaveTheImageAfterAFailedReply) {
    drv->commFailed = true;
    velmora::BuildWriteFrame(*drv, Request(7, 0x10, 2, "34 12 78 56"));
    velmora::BuildWriteFrame(*drv, Request(1, 5, 1, "01"));
    EXPECT_EQ(drv->sendQueue.size(), 2);
    EXPECT_EQ(Word(0x10), 0);
    EXPECT_EQ(Word(0x11), 0);
    EXPECT_FALSE(Point(1, 5));
}

TEST_F(WriteFrameImage, TaggedWritesUpdateTheImageEitherWay) {
    for (bool failed : {false, true}) {
        drv->commFailed = failed;
        const int address = failed ? 0x20 : 0x10;
        velmora::BuildTaggedWriteFrame(*drv, Request(7, address, 1, "34 12"));
        EXPECT_EQ(Word(address), 0x1234) << "commFailed " << failed;
    }
}

}  // namespace
