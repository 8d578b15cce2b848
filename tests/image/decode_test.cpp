// Decoding accepted read replies into the fixed image (single station).
#include "image_fixture.h"

#include <climits>
#include <cstring>

namespace {

using image_test::ImageTest;

constexpr quint8 kUntouched = 0xEE;

// Number of bytes or words written out in an expected AreaHex text.
int Items(int area, const char *expected) {
    const int length = int(std::strlen(expected));
    if (length == 0) return 0;
    return (length + 1) / (velmora::IsBitArea(area) ? 3 : 5);
}

struct DecodeCase {
    const char *what;
    int area;
    int address;     // the block's first point (bit areas) or word address
    int dataLength;  // as the frame recorded it
    const char *data;
    int checkFrom;         // first image byte or word to compare
    const char *expected;  // bytes or words from checkFrom; EE/EEEE untouched
};

class DecodeIntoImage : public ImageTest, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(DecodeIntoImage, StoresEachDataByteWhereItsPointsLive) {
    const DecodeCase &c = GetParam();
    FillImage(kUntouched);
    Decode(0, c.area, c.address, c.dataLength, c.data);
    EXPECT_EQ(AreaHex(c.area, c.checkFrom, Items(c.area, c.expected)), c.expected);
}

const DecodeCase kDecodeCases[] = {
    {"bit block at point 16 starts at byte 2", 2, 16, 2, "05 80", 0, "EE EE 05 80 EE"},
    {"bit block at point 8 starts with its word", 2, 8, 2, "11 22", 0, "11 22 EE EE"},
    {"bit block at point 24 starts with its word", 2, 24, 2, "0A 0B", 0, "EE EE 0A 0B EE"},
    {"bit block at point 0, four bytes", 0, 0, 4, "01 02 03 04", 0, "01 02 03 04 EE"},
    {"bit bytes copied unchanged", 3, 32, 2, "FF 00", 3, "EE FF 00 EE"},
    {"bit reply short of its data", 2, 16, 4, "05 06", 2, "05 06 EE EE"},
    {"bit dataLength beyond the block count", 1, 0, 4, "01 02 03 04", 0, "01 02 03 04"},
    {"bit dataLength 0", 2, 0, 0, "01 02", 0, "EE EE"},
    {"bit dataLength negative", 2, 0, -2, "01 02", 0, "EE EE"},
    {"words high byte first", 7, 100, 4, "12 34 00 07", 99, "EEEE 1234 0007 EEEE"},
    {"odd last word byte ignored", 7, 100, 5, "12 34 56 78 9A", 100, "1234 5678 EEEE"},
    {"reply ends inside the second word", 7, 100, 4, "12 34 56", 100, "1234 EEEE"},
    {"word dataLength 1", 9, 0, 1, "12 34", 0, "EEEE"},
    {"area 8 word 0", 8, 0, 2, "AB CD", 0, "ABCD EEEE"},
};

INSTANTIATE_TEST_SUITE_P(Cases, DecodeIntoImage, ::testing::ValuesIn(kDecodeCases));

struct OutsideCase {
    const char *what;
    int area;
    int address;
    int dataLength;
    const char *data;
    int checkFrom;
    const char *expected;  // the part of the block inside the area
};

class DecodeAtAreaEdges : public ImageTest, public ::testing::WithParamInterface<OutsideCase> {};

// Blocks that the host adds itself can reach past an area: the part inside is
// stored, and no byte elsewhere changes (all areas share one block of memory,
// so a stray store would land in a neighbour). Every expected value differs
// from the fill in each byte, so the count of changed bytes shows the rest.
TEST_P(DecodeAtAreaEdges, StoresOnlyInsideTheArea) {
    const OutsideCase &c = GetParam();
    FillImage(kUntouched);
    const QByteArray before = Snapshot();
    Decode(0, c.area, c.address, c.dataLength, c.data);
    const int items = Items(c.area, c.expected);
    if (items > 0) {
        EXPECT_EQ(AreaHex(c.area, c.checkFrom, items), c.expected);
    }
    const QByteArray after = Snapshot();
    int changed = 0;
    for (int i = 0; i < after.size(); ++i) changed += after.at(i) != before.at(i);
    EXPECT_EQ(changed, velmora::IsBitArea(c.area) ? items : items * 2);
}

const OutsideCase kOutsideCases[] = {
    {"bit block over the end of area 5", 5, 1008, 4, "01 02 03 04", 126, "01 02"},
    {"bit block at the last word of area 6", 6, 1016, 4, "01 02 03 04", 126, "01 02"},
    {"bit block before point 0", 4, -16, 4, "01 02 03 04", 0, "03 04"},
    {"bit block far past the end", 0, INT_MAX - 15, 4, "01 02 03 04", 0, ""},
    {"huge bit dataLength", 5, 0, INT_MAX, "01 02", 0, "01 02"},
    {"words over the end of area 9", 9, 1022, 8, "11 11 22 22 33 33 44 44", 1022, "1111 2222"},
    {"words before word 0", 10, -1, 6, "11 11 22 22 33 33", 0, "2222 3333"},
    {"words far past the end", 7, INT_MAX, 4, "11 11 22 22", 0, ""},
    {"words at INT_MIN", 8, INT_MIN, 4, "11 11 22 22", 0, ""},
    {"area 11", 11, 0, 4, "01 02 03 04", 0, ""},
    {"area -1", -1, 0, 4, "01 02 03 04", 0, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, DecodeAtAreaEdges, ::testing::ValuesIn(kOutsideCases));

TEST_F(ImageTest, MultiStationDecodingLeavesTheImageAlone) {
    info.multiStation = 1;
    const QByteArray before = Snapshot();
    Decode(1, 2, 0, 2, "FF FF");
    Decode(1, 7, 0, 2, "FF FF");
    EXPECT_EQ(Snapshot(), before);
}

}  // namespace
