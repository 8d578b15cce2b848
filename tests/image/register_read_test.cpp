// The host's reads of values from the fixed image (single station).
#include "image_fixture.h"

#include <climits>

namespace {

using image_test::Hex;
using image_test::ImageTest;
using image_test::ToHex;

// Checks host reads of the fixed image, where a call returns 1 and fills the caller's array, or
// returns 0 and leaves that array as it was. The constructor puts a few known values into the
// image, and the two case tables then read at, across and past them through the Read helper.
// Addresses are passed as hex text, so a table's 64 means word 100.
class RegisterRead : public ImageTest {
protected:
    // Point p is bit p % 8 of byte p / 8, lowest bit first. 0xC0 in byte 0 sets points 6 and 7 and
    // 0x01 in byte 1 sets point 8, so four points from 6 read as 1 1 1 0.
    RegisterRead() {
        velmora::BitArea(drv->image, 0).bytes[0] = 0xC0;
        velmora::BitArea(drv->image, 0).bytes[1] = 0x01;
        velmora::BitArea(drv->image, 0).bytes[255] = 0x80;
        velmora::BitArea(drv->image, 2).bytes[0] = 0x05;
        // Sets point 5, which the host names 8005 because the texts of area 3 start at 8000.
        velmora::BitArea(drv->image, 3).bytes[0] = 0x20;
        velmora::WordArea(drv->image, 7).words[100] = 0x1234;
        velmora::WordArea(drv->image, 7).words[8191] = 0xA55A;
        velmora::WordArea(drv->image, 8).words[0] = 0xBEEF;
    }
};

struct ReadCase {
    const char *what;
    int area;
    const char *address;
    int count;
    const char *before;  // the host's array before the call
    const char *after;
};

class ReadValues : public RegisterRead, public ::testing::WithParamInterface<ReadCase> {};

// Bytes behind the values must survive, so the array's length before the call matters. A count of
// 0 or below still returns 1.
TEST_P(ReadValues, OverwritesTheFirstBytesAndGrowsToExactlyTheirSize) {
    const ReadCase &c = GetParam();
    QByteArray output = Hex(c.before);
    EXPECT_EQ(Read(c.area, c.address, c.count, &output), 1);
    EXPECT_EQ(ToHex(output), c.after);
}

const ReadCase kReadCases[] = {
    {"a byte per bit point", 2, "0", 4, "", "01 00 01 00"},
    {"bits across a byte boundary", 0, "6", 4, "", "01 01 01 00"},
    {"the last bit point", 0, "7FF", 1, "", "01"},
    {"area 3 from text 8000", 3, "8005", 2, "", "01 00"},
    {"words low byte first", 7, "64", 1, "", "34 12"},
    {"longer array keeps its tail", 7, "64", 1, "AA BB CC DD EE", "34 12 CC DD EE"},
    {"shorter array grows to the words", 7, "64", 2, "AA BB", "34 12 00 00"},
    {"bits into a longer array", 2, "0", 2, "AA BB CC", "01 00 CC"},
    {"area 8 from text 8000", 8, "8000", 1, "", "EF BE"},
    {"the last word", 7, "1FFF", 1, "", "5A A5"},
    {"count 0 writes nothing", 7, "64", 0, "AA", "AA"},
    {"negative count writes nothing", 2, "0", -4, "", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReadValues, ::testing::ValuesIn(kReadCases));

struct RefusedRead {
    const char *what;
    int area;
    const char *address;
    int count;
};

class RefusedReads : public RegisterRead, public ::testing::WithParamInterface<RefusedRead> {};

// The array starts with two known bytes, so a partial copy or a resize before the refusal would
// show.
TEST_P(RefusedReads, ReturnZeroAndLeaveTheOutputAlone) {
    const RefusedRead &c = GetParam();
    QByteArray output = Hex("AA BB");
    EXPECT_EQ(Read(c.area, c.address, c.count, &output), 0);
    EXPECT_EQ(ToHex(output), "AA BB");
}

// The INT_MAX counts guard the range check: 3FF plus INT_MAX does not fit an int, so a plain sum
// could wrap and pass.
const RefusedRead kRefusedReads[] = {
    {"text that is not hex", 7, "xyz", 1},
    {"area 11", 11, "10", 1},
    {"area 12", 12, "10", 1},
    {"area -1", -1, "10", 1},
    {"text with a letter past F", 7, "12G", 1},
    {"empty text", 7, "", 1},
    {"text past what an int holds", 7, "FFFFFFFF", 1},
    {"area 8 below text 8000", 8, "7FFF", 1},
    {"area 3 below text 8000", 3, "10", 1},
    {"negative address", 7, "-1", 1},
    {"starts at the end of a bit area", 0, "800", 1},
    {"runs past the end of a bit area", 0, "7FF", 2},
    {"runs past the end of a word area", 7, "1FFF", 2},
    {"huge count from 0", 7, "0", INT_MAX},
    {"huge count near the end", 9, "3FF", INT_MAX},
    {"huge bit count", 3, "8000", INT_MAX},
};

INSTANTIATE_TEST_SUITE_P(Cases, RefusedReads, ::testing::ValuesIn(kRefusedReads));

TEST_F(RegisterRead, NullArgumentsAndMissingSettingsReadNothing) {
    const QString address = QStringLiteral("64");
    QByteArray output = Hex("AA");
    EXPECT_EQ(velmora::GetRegisterData(*drv, 7, nullptr, 0, &output, 1), 0);
    EXPECT_EQ(velmora::GetRegisterData(*drv, 7, &address, 0, nullptr, 1), 0);
    // This driver never got SetComInfo, so it has no settings to read by.
    auto fresh = std::make_unique<Velmora>();
    EXPECT_EQ(velmora::GetRegisterData(*fresh, 7, &address, 0, &output, 1), 0);
    EXPECT_EQ(ToHex(output), "AA");
}

TEST_F(RegisterRead, TheStationIsIgnoredWithOneStation) {
    QByteArray output;
    EXPECT_EQ(Read(7, "64", 1, &output, 9), 1);
    EXPECT_EQ(ToHex(output), "34 12");
    EXPECT_TRUE(drv->image.stationCache.isEmpty());
}

}  // namespace
