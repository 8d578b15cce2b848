// Stream framing: when a buffer holds a whole frame, needs more, or cannot
// start one.
#include "tools/plcsim/plc_model.h"

#include "tests/tools/plcsim/model_support.h"
#include "tools/plcsim/random.h"

#include <gtest/gtest.h>

using plcsim::PlcModel;
using plcsim_test::Hex;
using plcsim_test::ToHex;

namespace {

// Feeds byte buffers to PlcModel::frameSize and checks its three kinds of answer: a positive total
// length, 0 for "wait for more", and -1 for "no frame starts here". The table pins single buffers
// for both frame families. The stream tests then run the loop a receiver needs: drop one byte on
// -1, stop on 0 or on a frame still arriving, otherwise hand exactly that many bytes to answer()
// and remove them. Framing looks at the header, while answer() decides whether the whole frame is
// good, so the model's counters cover just the frames cut out here.
struct SizeCase {
    const char *name;
    bool tagged;
    const char *buffer;
    // Expected result: the whole frame's length including check bytes, even when the buffer holds
    // less than that; 0 when more bytes are needed; -1 when the first byte must be dropped.
    int size;
};

// A length is due as soon as the count is in: after 11 bytes for a PLC frame, 13 for a tagged one.
// PLC word writes take 13 + 2 * words, so 150 words give 313; tagged ones take 22 + 2 * words, so
// 200 words give 422, whose length byte holds 422 - 256 = 0xA6.
const SizeCase kSizeCases[] = {
    {"plc: empty", false, "", 0},
    {"plc: start byte alone", false, "7E", 0},
    {"plc: garbage byte", false, "00", -1},
    {"plc: byte 2 rules the start out", false, "7E 0B 01", -1},
    {"plc: unknown operation", false, "7E 0B 00 00 05", -1},
    {"plc: read with bit kind", false, "7E 0B 00 00 00 02", -1},
    {"plc: read header not complete", false, "7E 0B 00 00 00 00 0C 00 00 01", 0},
    {"plc: read header complete", false, "7E 0B 00 00 00 00 0C 00 00 01 00", 13},
    {"plc: read with trailing bytes", false, "7E 0B 00 00 00 00 0C 00 00 01 00 E8 17 7E 0B", 13},
    {"plc: bit write", false, "7E 0B 00 00 01 02 00 00 00 05 01", 13},
    {"plc: word write of two words", false, "7E 0F 00 00 01 00 0C 10 00 02 00", 17},
    {"plc: word write of 150 words", false, "7E 37 00 00 01 00 0F 00 00 96 00", 313},
    {"plc: word write larger than any area", false, "7E 0B 00 00 01 00 0F 00 00 01 82", -1},
    {"tagged: empty", true, "", 0},
    {"tagged: length byte alone", true, "16", 0},
    {"tagged: direction 2", true, "16 00 02", -1},
    {"tagged: area 11", true, "16 00 00 03 01 00 0B", -1},
    {"tagged: twelve bytes", true, "16 00 00 03 01 00 07 00 00 00 20 00", 0},
    {"tagged: read", true, "16 00 00 03 01 00 07 00 00 00 20 00 05", 22},
    {"tagged: read with wrong length byte", true, "17 00 00 03 01 00 07 00 00 00 20 00 05", -1},
    {"tagged: word write of one word", true, "18 00 01 03 01 00 07 00 00 00 20 00 01", 24},
    {"tagged: bit write of three points", true, "19 00 01 03 01 00 02 00 00 00 20 00 03", 25},
    {"tagged: word write of 200 words, length byte wrapped", true, "A6 00 01 03 01 00 08 00 00 00 20 00 C8",
     422},
    {"tagged: write larger than its area", true, "16 00 01 03 01 00 09 00 00 00 00 04 01", -1},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SizeCase; without it a failing case prints as raw bytes.
void PrintTo(const SizeCase &c, std::ostream *os) { *os << c.name; }

class FrameSize : public testing::TestWithParam<SizeCase> {};

TEST_P(FrameSize, TellsWhatTheBufferHolds) {
    const SizeCase &c = GetParam();
    EXPECT_EQ(PlcModel::frameSize(Hex(c.buffer), c.tagged), c.size) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Buffers, FrameSize, testing::ValuesIn(kSizeCases),
                         [](const testing::TestParamInfo<SizeCase> &info) {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // wants unique names, so two case names must not differ in
                             // punctuation alone.
                             return plcsim_test::CaseName(info.param.name);
                         });

TEST(FrameSizeStream, SplitsBackToBackFramesAndSkipsGarbage) {
    const QByteArray read = Hex("7E 0B 00 00 00 00 0C 00 00 01 00 E8 17");
    const QByteArray write = Hex("7E 0F 00 00 01 00 0C 10 00 02 00 34 12 78 56 BE 41");
    // The lone 7E 01 is a false start: the real frame's 7E lands in byte 2, which must be 0. Only
    // one byte may go at a time, or the good frame behind it would be cut.
    QByteArray stream = Hex("00 FF 7E 01") + read + Hex("13") + write + read.left(5);
    PlcModel model;
    int answered = 0;
    for (;;) {
        const int size = PlcModel::frameSize(stream, false);
        if (size == 0) break;
        if (size < 0) {
            stream.remove(0, 1);
            continue;
        }
        if (stream.size() < size) break;
        answered += !model.answer(stream.left(size)).isEmpty();
        stream.remove(0, size);
    }
    EXPECT_EQ(answered, 2);
    // Garbage is dropped before answer() sees it, so it doesn't count as a rejected frame.
    EXPECT_EQ(model.rejected(), 0u);
    EXPECT_EQ(stream, read.left(5));
}

// Damaged streams of both families: framing and answering never read out of
// bounds or loop, every reply passes its check bytes, and every frame is
// counted once.
TEST(FrameSizeStream, DamagedStreamsAreFramedAndAnsweredSafely) {
    const QByteArray seeds[] = {
        Hex("7E 0B 00 00 00 00 0C 00 00 01 00 E8 17"),
        Hex("7E 0F 00 00 01 00 0C 10 00 02 00 34 12 78 56 BE 41"),
        Hex("7E 0B 00 00 01 02 00 00 00 05 01 EC 13"),
        Hex("7E 0B 00 00 00 00 01 02 00 03 00 EF 10"),
        Hex("16 00 00 03 01 00 07 00 00 00 20 00 05 00 00 00 00 00 00 00 00 46"),
        Hex("18 00 01 03 01 00 07 00 00 00 20 00 01 00 00 00 00 00 00 00 00 34 12 8B"),
    };
    for (bool tagged : {false, true}) {
        // Fixed seeds make a failing run repeat exactly.
        plcsim::Random random(tagged ? 2 : 1);
        PlcModel model(tagged);
        QByteArray stream;
        quint64 frames = 0;
        for (int round = 0; round < 20000; ++round) {
            QByteArray piece = seeds[random.below(6)];
            // 0 leaves the piece whole, 1 overwrites a byte, 2 cuts the end off and 3 inserts a
            // byte. Pieces of the other family arrive as well and act as garbage.
            const quint32 damage = random.below(4);
            if (damage == 1) piece[int(random.below(quint32(piece.size())))] = char(random.below(256));
            if (damage == 2) piece.truncate(int(random.below(quint32(piece.size()))));
            if (damage == 3) piece.insert(int(random.below(quint32(piece.size()))), char(random.below(256)));
            stream += piece;
            // Each pass removes at least one byte or leaves the loop, and an empty stream gives 0,
            // so the loop ends.
            for (;;) {
                const int size = PlcModel::frameSize(stream, tagged);
                if (size < 0) {
                    stream.remove(0, 1);
                    continue;
                }
                if (size == 0 || stream.size() < size) break;
                const QByteArray reply = model.answer(stream.left(size));
                ++frames;
                if (!reply.isEmpty()) {
                    ASSERT_TRUE(plcsim::ReplyPassesChecks(reply)) << ToHex(stream.left(size));
                }
                stream.remove(0, size);
            }
            // A damaged count can announce a very long frame, and the stream would then grow while
            // waiting for it.
            if (stream.size() > 70000) stream.clear();  // a silence would drop it
        }
        EXPECT_EQ(model.received(), frames);
        EXPECT_EQ(model.answered() + model.rejected(), frames);
        // Guards against a run that proves nothing: both good and bad frames must have reached the
        // model.
        EXPECT_GT(model.answered(), 0u);
        EXPECT_GT(model.rejected(), 0u);
    }
}

}  // namespace
