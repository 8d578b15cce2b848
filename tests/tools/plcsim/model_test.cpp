// The PLC model's answers: replies byte for byte, writes landing in memory,
// silence for bad frames, stations kept apart, and memory contents.
#include "tools/plcsim/plc_model.h"

#include "tests/tools/plcsim/model_support.h"

#include <gtest/gtest.h>

using plcsim::Memory;
using plcsim::PlcModel;
using plcsim_test::Hex;
using plcsim_test::PlcFrame;
using plcsim_test::TaggedFrame;
using plcsim_test::ToHex;

namespace {

// Tagged body bytes 1..20 (owner kind 0, aux values 0) and any write data.
QByteArray TaggedBody(int direction, int origin, int station, int area, quint32 address, int count,
                      const QByteArray &data = {}) {
    // The part without data is 20 bytes, so TaggedFrame makes 22 bytes of it, and write data
    // starts at frame byte 21. Values are cut to their field width but not checked, which lets the
    // bad-frame cases pass impossible ones.
    QByteArray b;
    b.append(char(0));
    b.append(char(direction));
    b.append(char(origin));
    b.append(char(station));
    // Area, address and count go high byte first, unlike the numbers in a PLC frame. Area 0x107
    // becomes 01 07, so a reader that looked at the low byte alone would take it for area 7.
    b.append(char(area >> 8)).append(char(area));
    b.append(char(address >> 24))
        .append(char(address >> 16))
        .append(char(address >> 8))
        .append(char(address));
    b.append(char(count >> 8)).append(char(count));
    b.append(QByteArray(8, '\0'));
    return b + data;
}

// Body of a PLC read (bytes 2..10): device code, start word, word count.
QByteArray PlcRead(int device, int start, int words) {
    // Bytes 2 to 5 all zero: byte 4 is the operation (0 read, 1 write) and byte 5 the kind. Reads
    // of bit areas use kind 0 too, since they also count in words.
    QByteArray b = Hex("00 00 00 00");
    // The device code is not the area number: 0x0C reaches area 7, 0x0A area 9 and 0x04 area 5.
    // Start and count go low byte first, so word 1023 is sent as FF 03.
    b.append(char(device))
        .append(char(start))
        .append(char(start >> 8))
        .append(char(words))
        .append(char(words >> 8));
    return b;
}

// Requests and replies differ in two ways. A write carries 0x1234 as 34 12, but a read returns 12
// 34. The last byte of a request is its sum minus 1, that of a reply the plain sum: the first
// reply adds up to 0x5B and ends in A5 5B.
TEST(PlcFrameReplies, AnswersByteForByte) {
    struct Case {
        const char *name;
        const char *request;
        const char *reply;
    };
    // Memory holds word 7:0 = 0x1234, area 0 bytes 4..9 = A0..A5.
    const Case cases[] = {
        {"word read of area 7 word 0", "7E 0B 00 00 00 00 0C 00 00 01 00 E8 17",
         "7E 09 00 00 00 00 0C 12 34 A5 5B"},
        {"bit read of area 0 from word 2, three words", "7E 0B 00 00 00 00 01 02 00 03 00 EF 10",
         "7E 0D 00 00 00 00 01 A0 A1 A2 A3 A4 A5 23 DD"},
        {"word write of two words at 0x10", "7E 0F 00 00 01 00 0C 10 00 02 00 34 12 78 56 BE 41",
         "7E 05 00 00 01 FA 06"},
        {"bit write of area 1 point 5", "7E 0B 00 00 01 02 00 00 00 05 01 EC 13", "7E 05 00 00 01 FA 06"},
    };
    for (const Case &c : cases) {
        // A fresh model for each case keeps the writes of one out of the next and lets the count
        // be exactly 1.
        PlcModel model;
        model.station(0).setWord(7, 0, 0x1234);
        // Bit areas are read by words of two bytes, so word 2 starts at byte 4 and three words
        // cover these six bytes.
        for (int i = 0; i < 6; ++i) model.station(0).setByte(0, 4 + i, quint8(0xA0 + i));
        // The expected text goes through Hex and ToHex as well, so its spacing and letter case
        // don't matter.
        EXPECT_EQ(ToHex(model.answer(Hex(c.request))), ToHex(Hex(c.reply))) << c.name;
        EXPECT_EQ(model.answered(), 1u) << c.name;
    }
}

TEST(PlcFrameReplies, WritesLandInMemory) {
    PlcModel model;
    // The reference is taken once and must go on showing the model's memory while answer() changes
    // it.
    Memory &mem = model.station(0);
    model.answer(Hex("7E 0F 00 00 01 00 0C 10 00 02 00 34 12 78 56 BE 41"));
    EXPECT_EQ(mem.word(7, 0x10), 0x1234);
    EXPECT_EQ(mem.word(7, 0x11), 0x5678);
    // The word after the block must stay 0, which shows that the write stops at its count.
    EXPECT_EQ(mem.word(7, 0x12), 0);

    model.answer(Hex("7E 0B 00 00 01 02 00 00 00 05 01 EC 13"));
    EXPECT_TRUE(mem.bit(1, 5));
    // Point 5 is bit 5 of byte 0, counted from the low end: 1 << 5 = 0x20.
    EXPECT_EQ(mem.byte(1, 0), 0x20);

    // Set beforehand so that the clearing write has something to change: point 21 is byte 2, bit
    // 5, as 2 * 8 + 5 = 21.
    mem.setBit(2, 21, true);
    model.answer(Hex("7E 0B 00 00 01 02 02 02 00 05 00 E9 16"));  // byte 2, bit 5, clear
    EXPECT_FALSE(mem.bit(2, 21));

    // Bytes 7 and 8 are one little-endian byte number: 0x0102 * 8 + 3.
    model.answer(PlcFrame(Hex("00 00 01 02 02 02 01 03 01")));
    // 0x0102 is 258, so the point is 258 * 8 + 3 = 2067. Reading the two bytes the other way round
    // would give byte 0x0201 and miss it.
    EXPECT_TRUE(mem.bit(2, 0x102 * 8 + 3));
    EXPECT_EQ(model.answered(), 4u);
}

TEST(PlcFrameReplies, ReadsReachTheEndOfAnArea) {
    struct Case {
        const char *name;
        bool tagged;
        QByteArray frame;
        const char *data;
    };
    // Area 9 has 1024 words and area 5 has 64 words, or 128 bytes. The tagged blocks at points
    // 1016 and 1008 both fall in word 63 (1016 / 16 and 1008 / 16), so both return the same last
    // two bytes.
    const Case cases[] = {
        {"last word of area 9", false, PlcFrame(PlcRead(0x0A, 1023, 1)), "BE EF"},
        {"last word of area 5", false, PlcFrame(PlcRead(0x04, 63, 1)), "7E 81"},
        {"tagged block of the last byte", true, TaggedFrame(TaggedBody(0, 0, 1, 5, 1016, 1)), "7E 81"},
        {"tagged block of the last two bytes", true, TaggedFrame(TaggedBody(0, 0, 1, 5, 1008, 1)), "7E 81"},
    };
    for (const Case &c : cases) {
        PlcModel model(c.tagged);
        // Station 1 is the one the tagged frames name; an untagged model has one memory, whatever
        // number is asked for.
        model.station(1).setWord(9, 1023, 0xBEEF);
        model.station(1).setByte(5, 126, 0x7E);
        model.station(1).setByte(5, 127, 0x81);
        const QByteArray reply = model.answer(c.frame);
        // Data starts after 7 header bytes and ends before the 2 check bytes, hence size - 9. This
        // holds for the replies of both families.
        EXPECT_EQ(ToHex(reply.mid(7, reply.size() - 9)), ToHex(Hex(c.data))) << c.name;
    }
}

TEST(PlcFrameReplies, LongWordWriteWithWrappedLengthByte) {
    // 150 words: 313 bytes, whose length byte keeps only its low 8 bits.
    QByteArray body = Hex("00 00 01 00 0F 00 00 96 00");
    // Word k is sent low byte first as k, 0x80 and so becomes 0x8000 + k; the last one, k = 149,
    // is 0x8095.
    for (int k = 0; k < 150; ++k) body.append(char(k)).append(char(0x80));
    const QByteArray frame = PlcFrame(body);
    // The length byte counts the frame without its last two bytes: 311 is 0x137, sent as 0x37. The
    // real length must therefore come from the word count.
    ASSERT_EQ(frame.size(), 313);
    PlcModel model;
    EXPECT_FALSE(model.answer(frame).isEmpty());
    // Checking the last word shows that the data was not cut off at the wrapped length.
    EXPECT_EQ(model.station(0).word(8, 149), 0x8095);
}

// Frames that a PLC ignores: each case starts from a well-formed frame and
// spoils one thing.
struct BadFrame {
    const char *name;
    QByteArray frame;
};

// Sends one frame to a fresh model and expects no reply, one rejection and an unchanged dump. The
// dump lists the stations too, so it also catches a memory made for a bad frame.
void ExpectSilent(bool tagged, const BadFrame &c) {
    PlcModel model(tagged);
    // Filled with non-zero contents so that a stray write, even of zeros, is likely to show in the
    // dump.
    model.station(1).fill(5);
    const QByteArray before = plcsim::DumpText(model);
    EXPECT_TRUE(model.answer(c.frame).isEmpty()) << c.name;
    EXPECT_EQ(model.received(), 1u) << c.name;
    EXPECT_EQ(model.rejected(), 1u) << c.name;
    EXPECT_EQ(model.answered(), 0u) << c.name;
    EXPECT_EQ(plcsim::DumpText(model), before) << c.name << ": memory changed";
}

TEST(BadFramesGetNoReply, PlcFrames) {
    // The first cases are spelled out because they spoil the sealing itself. The others go through
    // PlcFrame, which gives them a right length and right check bytes, so the named field must be
    // what gets them rejected. Ranges are spoiled close to the edge: 1020 + 5 words is one more
    // than the 1024 of area 9.
    const BadFrame cases[] = {
        {"first check byte wrong", Hex("7E 0B 00 00 00 00 0C 00 00 01 00 E9 17")},
        {"second check byte is the plain sum", Hex("7E 0B 00 00 00 00 0C 00 00 01 00 E8 18")},
        {"start byte not 7E", Hex("7F 0B 00 00 00 00 0C 00 00 01 00 E8 17")},
        {"cut short", Hex("7E 0B 00 00 00 00 0C 00 00 01 00 E8")},
        {"length byte one too many", Hex("7E 0C 00 00 00 00 0C 00 00 01 00 E7 18")},
        {"empty", QByteArray()},
        {"unknown device code", PlcFrame(PlcRead(0x07, 0, 1))},
        {"byte 2 not zero", PlcFrame(Hex("01 00 00 00 0C 00 00 01 00"))},
        {"unknown operation", PlcFrame(Hex("00 00 02 00 0C 00 00 01 00"))},
        {"read with the bit write kind", PlcFrame(Hex("00 00 00 02 0C 00 00 01 00"))},
        {"read with trailing bytes", PlcFrame(PlcRead(0x0C, 0, 1) + Hex("00 00"))},
        {"word read past area 9", PlcFrame(PlcRead(0x0A, 1020, 5))},
        {"word read starting past area 10", PlcFrame(PlcRead(0x0B, 1024, 1))},
        {"bit read one word past area 5", PlcFrame(PlcRead(0x04, 63, 2))},
        {"bit read of the word after area 5", PlcFrame(PlcRead(0x04, 64, 1))},
        {"bit read two words past area 5", PlcFrame(PlcRead(0x04, 63, 3))},
        {"bit read starting two words past area 5", PlcFrame(PlcRead(0x04, 65, 1))},
        {"bit read of all 65535 words", PlcFrame(PlcRead(0x06, 0, 0xFFFF))},
        {"word write to a bit area", PlcFrame(Hex("00 00 01 00 01 00 00 01 00 34 12"))},
        {"word write count larger than its values", PlcFrame(Hex("00 00 01 00 0C 00 00 02 00 34 12"))},
        {"word write count smaller than its values", PlcFrame(Hex("00 00 01 00 0C 00 00 01 00 34 12 78 56"))},
        {"word write past area 9", PlcFrame(Hex("00 00 01 00 0A FF 03 02 00 01 00 02 00"))},
        {"bit write to a word area", PlcFrame(Hex("00 00 01 02 0C 00 00 01 01"))},
        {"bit write bit number 8", PlcFrame(Hex("00 00 01 02 00 00 00 08 01"))},
        {"bit write value 2", PlcFrame(Hex("00 00 01 02 00 00 00 01 02"))},
        {"bit write past area 5", PlcFrame(Hex("00 00 01 02 04 80 00 00 01"))},
    };
    for (const BadFrame &c : cases) ExpectSilent(false, c);
}

TEST(BadFramesGetNoReply, TaggedFrames) {
    QByteArray badSum = TaggedFrame(TaggedBody(0, 3, 1, 7, 0x20, 5));
    // Only the sum byte changes; the rest of the frame stays well-formed.
    badSum[badSum.size() - 1] = char(badSum.at(badSum.size() - 1) + 1);
    QByteArray badLength = TaggedFrame(TaggedBody(0, 3, 1, 7, 0x20, 5));
    badLength[0] = char(23);
    // The sum covers the length byte, so raising that from 22 to 23 needs one more here too.
    // Otherwise the frame would fail on its sum and the length check would go untested.
    badLength[21] = char(badLength.at(21) + 1);
    // A bit read covers count / 2 + 1 words, so count 2 at point 1016 takes words 63 and 64 while
    // area 5 ends at word 63. At address 0xFFFFFFFF a 32-bit address + count would wrap to 0 and
    // seem to fit.
    const BadFrame cases[] = {
        {"sum wrong", badSum},
        {"length byte wrong", badLength},
        {"too short for a header", TaggedFrame(TaggedBody(0, 3, 1, 7, 0x20, 5).left(19))},
        {"direction 2", TaggedFrame(TaggedBody(2, 3, 1, 7, 0x20, 5))},
        {"area 11", TaggedFrame(TaggedBody(0, 3, 1, 11, 0, 1))},
        {"area 0x0107", TaggedFrame(TaggedBody(0, 3, 1, 0x107, 0, 1))},
        {"word read past area 10", TaggedFrame(TaggedBody(0, 3, 1, 10, 1020, 5))},
        {"word read at a huge address", TaggedFrame(TaggedBody(0, 3, 1, 7, 0xFFFFFFFF, 1))},
        {"bit read whose words run one past area 5", TaggedFrame(TaggedBody(0, 3, 1, 5, 1016, 2))},
        {"bit read whose words run two past area 5", TaggedFrame(TaggedBody(0, 3, 1, 5, 1008, 4))},
        {"read carrying data", TaggedFrame(TaggedBody(0, 3, 1, 7, 0, 1, Hex("00 00")))},
        {"word write missing a byte", TaggedFrame(TaggedBody(1, 3, 1, 7, 0, 2, Hex("34 12 78")))},
        {"word write past area 9", TaggedFrame(TaggedBody(1, 3, 1, 9, 1023, 2, Hex("34 12 78 56")))},
        {"bit write with fewer data bytes than points",
         TaggedFrame(TaggedBody(1, 3, 1, 2, 0, 3, Hex("01 01")))},
        {"bit write past area 6", TaggedFrame(TaggedBody(1, 3, 1, 6, 1023, 2, Hex("01 01")))},
    };
    for (const BadFrame &c : cases) ExpectSilent(true, c);
}

TEST(TaggedFrameReplies, AnswersByteForByte) {
    PlcModel model(true);
    // Gives the words 0x0102, 0x0304 up to 0x090A, so the reply data must count from 01 to 0A and
    // a swapped or skipped byte shows at once.
    for (int k = 0; k < 5; ++k)
        model.station(1).setWord(7, 0x20 + k, quint16(((2 * k + 1) << 8) | (2 * k + 2)));
    // The request names origin 03 and then station 01; the reply carries them as 01 03, followed
    // by device code 0C for area 7.
    EXPECT_EQ(ToHex(model.answer(Hex("16 00 00 03 01 00 07 00 00 00 20 00 05 00 00 00 00 00 00 00 00 46"))),
              ToHex(Hex("7E 11 01 03 00 00 0C 01 02 03 04 05 06 07 08 09 0A A8 58")));
    EXPECT_EQ(
        ToHex(model.answer(Hex("18 00 01 03 01 00 07 00 00 00 20 00 01 00 00 00 00 00 00 00 00 34 12 8B"))),
        ToHex(Hex("7E 05 01 03 01 F6 0A")));
    // The data bytes 34 12 are low byte first in tagged writes as well.
    EXPECT_EQ(model.station(1).word(7, 0x20), 0x1234);
}

TEST(TaggedFrameReplies, BitReadsStartAtTheWordHoldingTheFirstPoint) {
    struct Case {
        quint32 address;
        int count;
        // The area byte expected first in the reply: twice the word number, so address 40 gives 40
        // / 16 = 2 and byte 4, though point 40 itself lies in byte 5.
        int firstByte;
        // Two bytes for each word: count 3 gives 3 / 2 + 1 = 2 words, so 4 bytes.
        int dataBytes;
    };
    // Data covers count / 2 + 1 words from word address / 16, even when the
    // block starts at an odd byte.
    const Case cases[] = {{0, 1, 0, 2}, {8, 1, 0, 2}, {24, 2, 2, 4}, {40, 3, 4, 4}, {1000, 3, 124, 4}};
    for (const Case &c : cases) {
        PlcModel model(true);
        // Each byte holds its own index, so the reply tells where it was read from. Area 5 has 128
        // bytes, so no value repeats.
        for (int i = 0; i < plcsim::AreaBytes(5); ++i) model.station(2).setByte(5, i, quint8(i));
        const QByteArray reply = model.answer(TaggedFrame(TaggedBody(0, 0, 2, 5, c.address, c.count)));
        // Must stop the test on a mismatch, as the loop below indexes the reply up to this size.
        ASSERT_EQ(reply.size(), 9 + c.dataBytes) << c.address;
        for (int j = 0; j < c.dataBytes; ++j)
            EXPECT_EQ(quint8(reply.at(7 + j)), c.firstByte + j) << c.address;
    }
}

TEST(TaggedFrameReplies, BitWritesTakeOneByteEachAndOnlyOneSets) {
    PlcModel model(true);
    Memory &mem = model.station(4);
    // Points 101 and 102 start set, so the test can see that 00 and also 02 clear them; point 100
    // starts clear and gets the 01.
    mem.setBit(3, 101, true);
    mem.setBit(3, 102, true);
    EXPECT_FALSE(model.answer(TaggedFrame(TaggedBody(1, 0, 4, 3, 100, 3, Hex("01 00 02")))).isEmpty());
    EXPECT_TRUE(mem.bit(3, 100));
    EXPECT_FALSE(mem.bit(3, 101));
    EXPECT_FALSE(mem.bit(3, 102));
}

TEST(TaggedFrameReplies, StationsKeepTheirOwnMemory) {
    PlcModel model(true);
    model.answer(TaggedFrame(TaggedBody(1, 0, 1, 8, 500, 1, Hex("11 11"))));
    model.answer(TaggedFrame(TaggedBody(1, 0, 2, 8, 500, 1, Hex("22 22"))));
    EXPECT_EQ(ToHex(model.answer(TaggedFrame(TaggedBody(0, 0, 1, 8, 500, 1))).mid(7, 2)), "11 11");
    EXPECT_EQ(ToHex(model.answer(TaggedFrame(TaggedBody(0, 0, 2, 8, 500, 1))).mid(7, 2)), "22 22");
    // Station 3 was not written before. Reading it gives zeros and also makes its memory, which is
    // why it appears in the list below.
    EXPECT_EQ(ToHex(model.answer(TaggedFrame(TaggedBody(0, 0, 3, 8, 500, 1))).mid(7, 2)), "00 00");
    // A bad frame names a station but makes no memory for it.
    model.answer(TaggedFrame(TaggedBody(0, 0, 9, 8, 40000, 1)));
    // The list is in ascending order; 9 is absent because its read at word 40000 was rejected.
    EXPECT_EQ(model.stations(), (QList<int>{1, 2, 3}));
}

TEST(TaggedFrameReplies, PlcFramesShareOneMemoryWhateverTheStation) {
    PlcModel model;
    // Without tagging, any station number leads to the single memory, which is listed as station
    // 0.
    model.station(5).setWord(10, 3, 0x0A0B);
    EXPECT_EQ(model.station(0).word(10, 3), 0x0A0B);
    EXPECT_EQ(model.stations(), QList<int>{0});
}

TEST(MemoryContents, BitAndWordLayout) {
    Memory mem;
    mem.setBit(2, 9, true);
    // Point 9 is byte 1, bit 1, hence 0x02.
    EXPECT_EQ(mem.byte(2, 1), 0x02);
    mem.setWord(8, 33279, 0xA1B2);
    // Words lie in memory high byte first, the order in which read replies send them.
    EXPECT_EQ(mem.byte(8, 2 * 33279), 0xA1);
    EXPECT_EQ(mem.byte(8, 2 * 33279 + 1), 0xB2);
    // Outside an area nothing is stored and nothing is read.
    mem.setBit(5, 1024, true);
    mem.setWord(9, -1, 1);
    mem.setWord(2, 0, 1);
    EXPECT_FALSE(mem.bit(5, 1024));
    EXPECT_EQ(mem.word(9, 1024), 0);
    EXPECT_EQ(mem.byte(6, 128), 0);
    EXPECT_EQ(mem.byte(11, 0), 0);
}

TEST(MemoryContents, FillIsDeterministic) {
    Memory a, b, c;
    a.fill(7);
    b.fill(7);
    c.fill(8);
    int same = 0;
    for (int area = 0; area < plcsim::kAreaCount; ++area) {
        for (int i = 0; i < plcsim::AreaBytes(area); ++i) {
            // Stops at the first difference instead of reporting thousands of them.
            ASSERT_EQ(a.byte(area, i), b.byte(area, i)) << area << ":" << i;
            same += a.byte(area, i) == c.byte(area, i);
        }
    }
    // Unrelated random bytes agree about once in 256 tries, so some matches are normal and the
    // limit can't be 0.
    EXPECT_LT(same, 2000) << "seeds 7 and 8 should give different contents";
    // Pinned values: the 32-bit build must produce the same memory.
    Memory pinned;
    // A change to the generator or to the order in which fill walks the areas breaks these values,
    // and with them any dump kept from an earlier run.
    pinned.fill(1);
    EXPECT_EQ(pinned.byte(0, 0), 0xC1);
    EXPECT_EQ(pinned.word(7, 0), 0xFA4A);
    EXPECT_EQ(pinned.word(10, 1023), 0x8BEC);
}

TEST(MemoryContents, FillSeedReachesStationsMadeLater) {
    PlcModel model(true);
    model.station(1);
    // Station n is filled with seed + n. The new seed also applies to station 1, which already
    // exists, so both expectations below follow the same rule.
    model.setFillSeed(100);
    Memory expect1, expect6;
    expect1.fill(101);
    expect6.fill(106);
    EXPECT_EQ(model.station(1).word(8, 77), expect1.word(8, 77));
    EXPECT_EQ(model.station(6).word(8, 77), expect6.word(8, 77));
    EXPECT_EQ(model.station(6).byte(3, 4000), expect6.byte(3, 4000));

    // The new-station hook runs once per new memory, after the fill.
    QList<int> seen;
    Memory expect5;
    expect5.fill(105);
    // The hook holds references to seen and expect5, so it must not be called once this test's
    // locals are gone.
    model.setNewStationHook([&](int number, Memory &mem) {
        seen.append(number);
        // Checks the order from inside: the fill must be complete before the hook runs, or the
        // hook's own value would be overwritten.
        EXPECT_EQ(mem.word(8, 77), expect5.word(8, 77));
        mem.setWord(8, 77, 1);
    });
    // Station 6 exists already, so the hook must stay silent; the first call for station 5
    // triggers it and the second does not.
    model.station(6);
    EXPECT_EQ(model.station(5).word(8, 77), 1);
    model.station(5);
    EXPECT_EQ(seen, QList<int>{5});
}

TEST(MemoryContents, DumpListsEveryStationAndArea) {
    PlcModel model(true);
    model.station(3).setWord(7, 0, 0xAB01);
    model.station(3).setBit(0, 8, true);
    model.station(1);
    // The trimming removes the final newline, which would otherwise give an empty last line and
    // spoil the count.
    const QList<QByteArray> lines = plcsim::DumpText(model).trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2 * plcsim::kAreaCount);
    EXPECT_TRUE(lines[0].startsWith("station 1 area 0 0000"));
    // Point 8 is bit 0 of byte 1, so the first two bytes print as 00 01.
    EXPECT_TRUE(lines[11].startsWith("station 3 area 0 0001"));
    EXPECT_TRUE(lines[18].startsWith("station 3 area 7 ab010000"));
    // Four hex digits for each of the 1024 words, with no separators.
    EXPECT_EQ(lines[21].size(), QByteArray("station 3 area 10 ").size() + 4 * 1024);
}

}  // namespace
