// The per-station cache: entry lookup, and decoding, reads and writes while
// several stations share the link.
#include "image_fixture.h"

#include "image/station_cache.h"

#include <QMutexLocker>

#include <climits>

namespace {

using image_test::Hex;
using image_test::ImageTest;
using image_test::ToHex;

// Checks how values are kept apart by station once multiStation is set. Decoded replies and writes
// file them in a list of entries keyed by station, area and address, with one entry for a word or
// for a group of eight points; reads look entries up and give zero for whatever is absent. The
// tests feed data in through Decode, Write or WriteImageValues, then compare a host read or the
// printed list, which keeps the order of creation.
struct Lookup {
    int station;
    int area;
    int address;
    int expectedIndex;
};

// Lookups in order: each new triple is appended, each known one found again,
// also triples that differ in one field only and ones with no exact hash key.
const Lookup kLookups[] = {
    {1, 7, 100, 0},     {2, 7, 100, 1},       {1, 8, 100, 2},       {1, 7, 101, 3},       {1, 7, 100, 0},
    {1, 2, 100, 4},     {2, 7, 100, 1},       {-1, -3, -5, 5},      {-1, -3, -5, 5},      {1, 7, 1 << 28, 6},
    {1, 7, 1 << 28, 6}, {INT_MIN, 7, 100, 7}, {INT_MAX, 7, 100, 8}, {INT_MIN, 7, 100, 7}, {1, 16, 0, 9},
    {1, 0, 0, 10},      {1, 16, 0, 9},        {-1, 7, 100, 11},     {1, 7, 101, 3},
};

TEST_F(ImageTest, FindOrAddCacheEntryKeepsOneEntryPerTripleInCreationOrder) {
    // The test holds imageMutex itself around these direct calls, and keeps it while it looks
    // through the list.
    QMutexLocker lock(&drv->image.imageMutex);
    for (const Lookup &l : kLookups) {
        EXPECT_EQ(velmora::FindOrAddCacheEntry(drv->image, l.station, l.area, l.address), l.expectedIndex)
            << l.station << " " << l.area << " " << l.address;
    }
    // The 19 lookups name 12 different triples.
    ASSERT_EQ(drv->image.stationCache.size(), 12);
    for (const Lookup &l : kLookups) {
        // Checked in a second pass, when the list has reached its full size, so an index handed
        // out early must still lead to its own entry.
        const velmora::StationCacheEntry &entry = drv->image.stationCache.at(l.expectedIndex);
        EXPECT_EQ(entry.station, l.station);
        EXPECT_EQ(entry.area, l.area);
        EXPECT_EQ(entry.address, l.address);
        // A new entry starts with four zero bytes, before a decode or write gives it a value.
        EXPECT_EQ(ToHex(entry.value), "00 00 00 00");
    }
}

// A key must be unique to its triple, or one station would be shown another's value. A negative
// station gets a key, while a negative area or address is refused with false; FindOrAddCacheEntry
// must still tell such triples apart without one.
TEST(StationCacheKey, DistinguishesEveryKeyableTriple) {
    quint64 a = 0;
    quint64 b = 0;
    ASSERT_TRUE(velmora::StationCacheKey(1, 7, 100, &a));
    ASSERT_TRUE(velmora::StationCacheKey(-1, 7, 100, &b));
    EXPECT_NE(a, b);
    ASSERT_TRUE(velmora::StationCacheKey(1, 8, 100, &b));
    EXPECT_NE(a, b);
    ASSERT_TRUE(velmora::StationCacheKey(1, 7, 101, &b));
    EXPECT_NE(a, b);
    // The largest address of area 0 must not run into the key of address 0 in area 1.
    ASSERT_TRUE(velmora::StationCacheKey(0, 0, (1 << 28) - 1, &a));
    ASSERT_TRUE(velmora::StationCacheKey(0, 1, 0, &b));
    EXPECT_NE(a, b);
    EXPECT_FALSE(velmora::StationCacheKey(0, 7, -1, &a));
    EXPECT_FALSE(velmora::StationCacheKey(0, -1, 0, &a));
}

class MultiStation : public ImageTest {
protected:
    // The base constructor has already handed info to the driver; reads still follow this later
    // change.
    MultiStation() { info.multiStation = 1; }

    // Prints the stored bytes in their stored order. An entry whose value is empty shows nothing
    // after the colon, which tells it from one that holds zeros.
    std::string Entries() const {
        std::string text;
        for (const velmora::StationCacheEntry &e : drv->image.stationCache) {
            text += "(" + std::to_string(e.station) + "," + std::to_string(e.area) + "," +
                    std::to_string(e.address) + ":" + ToHex(e.value) + ")";
        }
        return text;
    }

    std::string ReadHex(int station, int area, const char *text, int count) {
        QByteArray output;
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(Read(area, text, count, &output, station), 1);
        return ToHex(output);
    }
};

struct CacheDecodeCase {
    const char *what;
    int station;
    int area;
    int address;  // first point (bit areas) or word address
    // The length the request asked for; data may bring fewer bytes, as when a reply is cut short.
    int dataLength;
    const char *data;
    const char *entries;  // the cache afterwards, in creation order
};

class CacheDecode : public MultiStation, public ::testing::WithParamInterface<CacheDecodeCase> {};

TEST_P(CacheDecode, FilesEachGroupOrWordUnderItsStation) {
    const CacheDecodeCase &c = GetParam();
    Decode(c.station, c.area, c.address, c.dataLength, c.data);
    EXPECT_EQ(Entries(), c.entries);
}

// For bit areas the entry's address is the group, point / 8, and a block starts at the 16-point
// word that holds its first point: point 16 gives group 2, but point 8 goes back to group 0. Bytes
// outside the area are dropped without shifting the others, so a block at -16 covers groups -2 to
// 1 and its third byte lands in group 0. Where the reply falls short, the entry is made but left
// empty.
const CacheDecodeCase kCacheDecodeCases[] = {
    {"words in arrival order", 2, 7, 100, 4, "12 34 56 78", "(2,7,100:12 34)(2,7,101:56 78)"},
    {"reply stops after the first word", 2, 7, 100, 4, "12 34 56", "(2,7,100:12 34)(2,7,101:)"},
    {"odd last byte ignored", 3, 9, 0, 3, "12 34 56", "(3,9,0:12 34)"},
    {"bit block at point 16", 1, 2, 16, 1, "05", "(1,2,2:05)"},
    {"bit block at point 8 starts with its word", 1, 2, 8, 2, "11 22", "(1,2,0:11)(1,2,1:22)"},
    {"short bit reply leaves entries empty", 1, 2, 0, 3, "AA", "(1,2,0:AA)(1,2,1:)(1,2,2:)"},
    {"bit block over the end of area 5", 1, 5, 1008, 4, "01 02 03 04", "(1,5,126:01)(1,5,127:02)"},
    {"bit block before point 0", 1, 4, -16, 4, "01 02 03 04", "(1,4,0:03)(1,4,1:04)"},
    {"words over the end of area 10", 1, 10, 1023, 4, "11 11 22 22", "(1,10,1023:11 11)"},
    {"words before word 0", 1, 10, -1, 4, "11 11 22 22", "(1,10,0:22 22)"},
    {"words far past the end", 1, 7, INT_MAX, 4, "11 11 22 22", ""},
    {"area 11", 1, 11, 0, 2, "11 11", ""},
    {"area -1", 1, -1, 0, 2, "11 11", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, CacheDecode, ::testing::ValuesIn(kCacheDecodeCases));

struct RangeReadCase {
    const char *what;
    int area;
    int decodeAddress;  // first point (bit areas) or word address of the stored data
    int dataLength;
    const char *data;
    const char *readText;
    int readCount;
    const char *seen;
};

class CacheRangeRead : public MultiStation, public ::testing::WithParamInterface<RangeReadCase> {};

// Range reads across the ends of what was stored, across the 256-group and
// 256-word steps in which reads copy, and beside another station's values.
TEST_P(CacheRangeRead, GivesWhatWasStoredAndZeroElsewhere) {
    const RangeReadCase &c = GetParam();
    Decode(1, c.area, c.decodeAddress, c.dataLength, c.data);
    // Station 2 gets FF at the same addresses, so a lookup that mixed up stations would show up in
    // the result.
    Decode(2, c.area, c.decodeAddress, c.dataLength, "FF FF FF FF FF FF");
    EXPECT_EQ(ReadHex(1, c.area, c.readText, c.readCount), c.seen);
}

// Stored data straddles index 256 in the step rows. FD is word 253, so six words run from 253 to
// 258 and only 254 to 257 are stored. 7F7 is point 2039, bit 7 of group 254; the twelve points
// from there reach into group 256, where 03 sets points 2048 and 2049.
const RangeReadCase kRangeReadCases[] = {
    {"words across a step", 7, 254, 8, "01 02 03 04 05 06 07 08", "FD", 6,
     "00 00 01 02 03 04 05 06 07 08 00 00"},
    {"words past what was stored", 9, 1022, 2, "0A 0B", "3FE", 2, "0A 0B 00 00"},
    {"words never stored", 8, 300, 2, "0A 0B", "8000", 2, "00 00 00 00"},
    {"bits across a step", 2, 2032, 4, "80 01 03 00", "7F7", 12, "01 01 00 00 00 00 00 00 00 01 01 00"},
    {"bits inside a group", 4, 16, 2, "F0 0F", "13", 6, "00 01 01 01 01 01"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CacheRangeRead, ::testing::ValuesIn(kRangeReadCases));

// With several stations the reply's bytes reach the host unswapped, high byte first; the fixed
// image gives its words low byte first.
TEST_F(MultiStation, DecodedWordsReadBackInArrivalOrder) {
    Decode(2, 7, 100, 4, "12 34 56 78");
    EXPECT_EQ(ReadHex(2, 7, "64", 2), "12 34 56 78");
}

TEST_F(MultiStation, AnEmptiedEntryReadsAsZero) {
    Decode(2, 7, 100, 4, "12 34 56 78");
    // The second reply has one byte too few for word 101. The word is emptied, so neither the old
    // 56 78 nor the lone 56 may show.
    Decode(2, 7, 100, 4, "AB CD 56");
    EXPECT_EQ(ReadHex(2, 7, "64", 2), "AB CD 00 00");
}

// Points 16 to 23 share the entry of group 2, so writing one point must keep the other bits: 05
// becomes 07 when point 17 is set, then 06 when point 16 is cleared.
TEST_F(MultiStation, BitsReadAndWriteThroughTheirGroup) {
    Decode(1, 2, 16, 1, "05");
    EXPECT_EQ(ReadHex(1, 2, "10", 3), "01 00 01");

    VarInfo write;
    write.station = 1;
    write.area = 2;
    write.address = 17;
    write.count = 1;
    write.data = Hex("01");
    velmora::WriteImageValues(drv->image, info, write);
    EXPECT_EQ(Entries(), "(1,2,2:07)");
    write.address = 16;
    write.data = Hex("00");
    velmora::WriteImageValues(drv->image, info, write);
    EXPECT_EQ(Entries(), "(1,2,2:06)");
}

TEST_F(MultiStation, UnseenPointsReadAsZeroAndCreateNoEntries) {
    EXPECT_EQ(ReadHex(4, 0, "6", 4), "00 00 00 00");
    EXPECT_EQ(ReadHex(4, 8, "8010", 2), "00 00 00 00");
    // If reads added entries, these eight passes over 33280 words would leave 266240 of them
    // behind.
    for (int station = 0; station < 8; ++station) {
        QByteArray output;
        ASSERT_EQ(Read(8, "8000", 33280, &output, station), 1) << "all of area 8";
        EXPECT_EQ(output, QByteArray(2 * 33280, '\0'));
    }
    EXPECT_EQ(Entries(), "") << "a read stores nothing";
}

TEST_F(MultiStation, AReadAcrossStoredAndUnseenWordsAddsNothing) {
    ASSERT_EQ(Write(7, "64", "34 12", 1, 1), 1);
    // 63 is word 99, so the one stored word has an unseen neighbour on both sides.
    EXPECT_EQ(ReadHex(1, 7, "63", 3), "00 00 12 34 00 00");
    EXPECT_EQ(Entries(), "(1,7,100:12 34)");
}

// Both stations write word 100, and the later write must not replace the earlier one. Point 16 is
// written for station 1 alone and stays 0 for station 2.
TEST_F(MultiStation, StationsKeepTheirOwnValues) {
    ASSERT_EQ(Write(7, "64", "34 12", 1, 1), 1);
    ASSERT_EQ(Write(2, "10", "01", 1, 1), 1);
    ASSERT_EQ(Write(7, "64", "CD AB", 1, 2), 1);
    EXPECT_EQ(ReadHex(1, 7, "64", 1), "12 34");
    EXPECT_EQ(ReadHex(2, 7, "64", 1), "AB CD");
    EXPECT_EQ(ReadHex(1, 2, "10", 1), "01");
    EXPECT_EQ(ReadHex(2, 2, "10", 1), "00");
}

// Words read from the PLC come high byte first; the host's written words
// (low byte first) are kept the same way, so a value does not change its
// byte order between the write and the next read of the PLC.
TEST_F(MultiStation, WrittenWordsReadBackAsTheNextReplyWillBringThem) {
    ASSERT_EQ(Write(7, "0", "34 12 78 56", 2, 1), 1);
    EXPECT_EQ(Entries(), "(1,7,0:12 34)(1,7,1:56 78)");
    EXPECT_EQ(ReadHex(1, 7, "0", 2), "12 34 56 78");
    // The reply brings the same two words as they come from the PLC, and the host's reading must
    // not change.
    Decode(1, 7, 0, 4, "12 34 56 78");
    EXPECT_EQ(ReadHex(1, 7, "0", 2), "12 34 56 78");
}

TEST_F(MultiStation, WritesSkipMissingBytesAndPointsOutsideTheArea) {
    VarInfo write;
    write.station = 1;
    write.area = 9;
    write.address = 1022;
    write.count = INT_MAX;
    write.data = Hex("11 11 22 22 33 33");
    // Words 1022 and 1023 take the first two pairs; the third would belong to word 1024, past the
    // end of the area.
    velmora::WriteImageValues(drv->image, info, write);
    write.area = 5;
    write.address = -1;
    write.count = 3;
    write.data = Hex("01 01");  // point -1 skipped, point 0 set, point 1 has no byte
    velmora::WriteImageValues(drv->image, info, write);
    EXPECT_EQ(Entries(), "(1,9,1022:11 11)(1,9,1023:22 22)(1,5,0:01)");
}

// The word preset in the fixed image must not show through a cache miss. The two writes go to the
// cache instead, and area 0 is among them because its points can be written too.
TEST_F(MultiStation, TheFixedImageIsNeitherReadNorWritten) {
    velmora::WordArea(drv->image, 7).words[0] = 0x1234;
    const QByteArray before = Snapshot();
    EXPECT_EQ(ReadHex(1, 7, "0", 1), "00 00");
    ASSERT_EQ(Write(7, "1", "FF FF", 1, 1), 1);
    ASSERT_EQ(Write(0, "0", "01", 1, 1), 1);
    EXPECT_EQ(Snapshot(), before);
}

}  // namespace
