// What INTEGRATION.md tells an integrator about the driver's behaviour, held
// against the whole driver on a link to the PLC model, one section per statement.
#include "driver/address_text.h"
#include "tests/engine/link_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace linktest;
using namespace linkfixture;

constexpr int kWordArea = 7;
constexpr int kBitArea = 2;
constexpr int kOtherWordArea = 9;  // read in between, so that the loop has a read list
constexpr int kRetries = 3;

// The two single-station link modes, in which the host reads words low byte first.
const LinkMode kOneStationModes[] = {kLinkModes[0], kLinkModes[1]};

std::string ModeName(const ::testing::TestParamInfo<LinkMode> &p) { return p.param.name; }

// ---- When an online write's values show in the image ----------------------------

class OnlineWriteImage : public LinkTest, public ::testing::WithParamInterface<LinkMode> {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        Configure(GetParam(), 64);
        info.retryLimit = kRetries;
        words = MakeVariable(kWordArea, 0x40, 2);
        bits = MakeVariable(kBitArea, 0x21, 3);
        Register({words, bits, MakeVariable(kOtherWordArea, 0, 4)});
        host->RunReadCycle();
        info.readCycleDone = 0;
    }

    // The values the host writes: every point or word differs from the PLC's.
    QByteArray NewValues(const Variable &v) {
        return plcsim::IsBitArea(v.area) ? BitComplement(ReadBack(v)) : Complement(ReadBack(v));
    }

    // Builds the next frame and leaves it in flight, unanswered.
    const RequestFrame &BuildFrame() {
        const RequestFrame *frame = velmora::ComCommunication(*drv);
        EXPECT_NE(frame, nullptr);
        static const RequestFrame none;
        return frame ? *frame : none;
    }

    // Answers the frame in flight as the PLC does, or not at all.
    int Answer(bool silent) {
        const RequestFrame *frame = velmora::ComCommunication(*drv);
        const QByteArray reply = silent || !frame ? QByteArray() : plc->answer(frame->frameBytes);
        return velmora::DataCom(*drv, &reply, reply.size())->resultCode;
    }

    Variable words, bits;
};

TEST_P(OnlineWriteImage, AWordWriteShowsWhenTheNextTurnBuildsItsFrame) {
    const QByteArray before = HostRead(words);
    const QByteArray written = NewValues(words);
    ASSERT_GT(Write(words, written), 0);
    EXPECT_EQ(Hex(HostRead(words)), Hex(before))
        << "a read straight after the call still gives the old values";

    const RequestFrame &frame = BuildFrame();
    EXPECT_EQ(frame.request.direction, velmora::kDirectionWrite);
    EXPECT_EQ(Hex(HostRead(words)), Hex(written)) << "the frame is built: the image holds the written values";
    EXPECT_EQ(Answer(false), velmora::kResultAccepted);
    EXPECT_EQ(Hex(HostRead(words)), Hex(written));
}

TEST_P(OnlineWriteImage, ABitWriteGoesOnePointPerFrameAndShowsPointByPoint) {
    const QByteArray before = HostRead(bits);
    const QByteArray written = NewValues(bits);
    ASSERT_EQ(Write(bits, written), bits.count) << "one request per point";
    EXPECT_EQ(Hex(HostRead(bits)), Hex(before));

    for (int i = 0; i < bits.count; ++i) {
        SCOPED_TRACE("point " + std::to_string(i));
        const RequestFrame &frame = BuildFrame();
        EXPECT_EQ(frame.request.direction, velmora::kDirectionWrite);
        EXPECT_EQ(frame.request.address, bits.address + i);
        EXPECT_EQ(frame.request.count, 1);
        const QByteArray expected = written.left(i + 1) + before.mid(i + 1);
        EXPECT_EQ(Hex(HostRead(bits)), Hex(expected))
            << "the points of frames not yet built keep their values";
        EXPECT_EQ(Answer(false), velmora::kResultAccepted);
    }
    EXPECT_EQ(Hex(HostRead(bits)), Hex(written));
}

TEST_P(OnlineWriteImage, WhileTheLinkFailsTheCallWritesTheImageAtOnce) {
    const RequestFrame &read = BuildFrame();
    ASSERT_EQ(read.request.direction, 0);
    ASSERT_EQ(Answer(true), velmora::kResultRejected) << "the reply is missing: the link is failing";

    const QByteArray wordValues = NewValues(words), bitValues = NewValues(bits);
    ASSERT_GT(Write(words, wordValues), 0);
    ASSERT_GT(Write(bits, bitValues), 0);
    EXPECT_EQ(Hex(HostRead(words)), Hex(wordValues));
    EXPECT_EQ(Hex(HostRead(bits)), Hex(bitValues)) << "every point at once, before any of their frames";
}

INSTANTIATE_TEST_SUITE_P(Modes, OnlineWriteImage, ::testing::ValuesIn(kOneStationModes), ModeName);

// ---- Value bytes the host left out ------------------------------------------------

constexpr char kFormerWordByte = '\xEE';

struct MissingBytesCase {
    const char *name;
    int runMode;
    int area;
    int count;
    const char *values;    // hex: fewer bytes than count needs
    const char *expected;  // hex: what GetRegisterData then gives (and, online, the PLC holds)
    int result;
};

void PrintTo(const MissingBytesCase &c, std::ostream *os) { *os << c.name; }

// Before the write the words hold EE EE and the points 1.
const MissingBytesCase kMissingBytesCases[] = {
    {"ImageOnlyWordKeepsItsValue", 0, kWordArea, 2, "3412 56", "3412 EEEE", 1},
    {"ImageOnlyWordsWithoutBytes", 1, kWordArea, 2, "", "EEEE EEEE", 1},
    {"ImageOnlyPointsKeepTheirValues", 0, kBitArea, 3, "00", "00 01 01", 1},
    {"OnlineWordGetsZeros", velmora::kRunModeOnline, kWordArea, 2, "3412 56", "3412 5600", 1},
    {"OnlineWordsWithoutBytes", velmora::kRunModeOnline, kWordArea, 2, "", "0000 0000", 1},
    {"OnlinePointsAreCleared", velmora::kRunModeOnline, kBitArea, 3, "01", "01 00 00", 3},
};

class MissingValueBytes : public LinkTest, public ::testing::WithParamInterface<MissingBytesCase> {};

TEST_P(MissingValueBytes, OnlineTheyAreZerosElseThePointsKeepTheirValues) {
    const MissingBytesCase &c = GetParam();
    Configure(kLinkModes[0], 64);
    const Variable v = MakeVariable(c.area, 0x30, c.count);
    const bool bits = plcsim::IsBitArea(c.area);
    const QByteArray former = bits ? QByteArray(c.count, '\1') : QByteArray(2 * c.count, kFormerWordByte);
    info.runMode = 0;
    ASSERT_EQ(Write(v, former), 1);
    const QByteArray plcBefore = ReadBack(v);

    info.runMode = c.runMode;
    EXPECT_EQ(Write(v, QByteArray::fromHex(c.values)), c.result);
    ServePendingWork();
    EXPECT_EQ(Hex(HostRead(v)), Hex(QByteArray::fromHex(c.expected)));
    const QByteArray plcAfter =
        c.runMode == velmora::kRunModeOnline ? QByteArray::fromHex(c.expected) : plcBefore;
    EXPECT_EQ(Hex(ReadBack(v)), Hex(plcAfter)) << "what the PLC holds";
}

INSTANTIATE_TEST_SUITE_P(Table, MissingValueBytes, ::testing::ValuesIn(kMissingBytesCases),
                         [](const auto &p) { return std::string(p.param.name); });

// ---- The address-text rule ----------------------------------------------------------

struct AddressTextCase {
    int area;
    const char *text;
    int address;
};

void PrintTo(const AddressTextCase &c, std::ostream *os) {
    *os << "area " << c.area << " text \"" << c.text << '"';
}

constexpr int kRefusedText = -1;

const AddressTextCase kAddressTextCases[] = {
    {7, "10", 16},
    {7, "1a", 26},
    {7, "001A", 26},
    {7, "0x10", 16},
    {7, "0X10", 16},
    {7, " 10", 16},
    {7, "10 ", 16},
    {7, "+10", kRefusedText},  // a sign is refused
    {7, "1FFF", 8191},
    {7, "2000", 8192},  // past the area's end: not this rule's business
    {9, "7FFFFFFF", 0x7FFFFFFF},
    {3, "8000", 0},
    {8, "8010", 16},
    {8, "0x8010", 16},
    {8, "101FF", 33279},
    {8, "10200", 33280},
    {3, "7FFF", kRefusedText},
    {8, "10", kRefusedText},
    {3, "0", kRefusedText},
    {11, "0", 0},  // nor is the area code
    {11, "10", 16},
    {-1, "10", 16},
    {7, "", kRefusedText},
    {7, "G", kRefusedText},
    {7, "12G", kRefusedText},
    {7, "1 0", kRefusedText},
    {7, "0x", kRefusedText},
    {7, "80000000", kRefusedText},
    {7, "FFFFFFFF", kRefusedText},
    {3, "", kRefusedText},
};

class AddressTextRule : public ::testing::TestWithParam<AddressTextCase> {};

TEST_P(AddressTextRule, GivesTheAddressThatTheTableInIntegrationMdGives) {
    const QString text = QString::fromLatin1(GetParam().text);
    EXPECT_EQ(velmora::PLCAddressChangeIntef(GetParam().area, &text), GetParam().address);
}

INSTANTIATE_TEST_SUITE_P(Table, AddressTextRule, ::testing::ValuesIn(kAddressTextCases));

// ---- A variable that runs past its area ------------------------------------------

struct Block {
    int address;
    int count;
};

struct PastTheEndCase {
    const char *name;
    int area;
    int address;
    int count;
    std::vector<Block> blocks;  // what one read pass asks the PLC for
    int inside;                 // words of the variable within its area
};

void PrintTo(const PastTheEndCase &c, std::ostream *os) { *os << c.name; }

const PastTheEndCase kPastTheEndCases[] = {
    {"CutToOneBlock", 7, 0x1FF8, 16, {{0x1FF8, 8}}, 8},
    {"CutInTheHighArea", 8, 0x81F0, 0x40, {{0x81F0, 16}}, 16},
    {"CutThenSplitByTheBlockLimit", 9, 0x380, 0x100, {{0x380, 64}, {0x3C0, 64}}, 128},
    {"StartingAtTheEndIsLeftOut", 10, 0x400, 4, {}, 0},
};

class VariablePastItsArea : public LinkTest, public ::testing::WithParamInterface<PastTheEndCase> {};

TEST_P(VariablePastItsArea, IsReadAsFarAsTheAreaGoesButRefusedWholeByTheHostsCalls) {
    const PastTheEndCase &c = GetParam();
    Configure(kLinkModes[0], 64);
    const Variable whole = MakeVariable(c.area, c.address, c.count);
    vars = {whole};
    ASSERT_EQ(RegisterVariables(*drv, vars, descs), int(c.blocks.size()));
    for (const Block &expected : c.blocks) {
        const Host::Exchange ex = host->Run();
        ASSERT_TRUE(ex.sent);
        EXPECT_EQ(ex.code, velmora::kResultAccepted);
        EXPECT_EQ(ex.request.address, expected.address);
        EXPECT_EQ(ex.request.count, expected.count);
    }
    if (c.blocks.empty()) {
        EXPECT_EQ(velmora::ComCommunication(*drv), nullptr) << "nothing to read";
    }

    QByteArray out("kept");
    EXPECT_EQ(velmora::GetRegisterData(*drv, whole.area, &whole.text, whole.station, &out, whole.count), 0);
    EXPECT_EQ(out, QByteArray("kept")) << "the host's array is left as it was";
    EXPECT_EQ(Write(whole, QByteArray(2 * whole.count, '\1')), 0);
    VarInfo once = OnceReadRequest(whole, 1);
    EXPECT_EQ(velmora::AddListOnceReadVar(*drv, &once, kCutIntoPieces), 0);
    if (c.inside > 0) {
        const Variable part = MakeVariable(c.area, c.address, c.inside);
        EXPECT_EQ(Hex(HostRead(part)), Hex(ReadBack(part)))
            << "the part inside the area has the PLC's values";
    }
}

INSTANTIATE_TEST_SUITE_P(WordAreas, VariablePastItsArea, ::testing::ValuesIn(kPastTheEndCases),
                         [](const auto &p) { return std::string(p.param.name); });

// ---- How many frames a read pass takes ------------------------------------------

constexpr int kBlockSpacing = 100;  // words between variables: too far apart to merge into one block
constexpr int kPassFrameLimit = 4000;

// A read list of `blocks` blocks of two words each in area 7.
std::vector<Variable> SeparateBlocks(int blocks) {
    std::vector<Variable> variables;
    for (int i = 0; i < blocks; ++i) variables.push_back(MakeVariable(kWordArea, i * kBlockSpacing, 2));
    return variables;
}

class ReadPassLength : public LinkTest {
protected:
    void Start(int blocks, int retryLimit) {
        Configure(kLinkModes[0], 64);
        info.retryLimit = retryLimit;
        vars = SeparateBlocks(blocks);
        ASSERT_EQ(RegisterVariables(*drv, vars, descs), blocks);
    }
    bool PassDone() { return velmora::LoadStatus(info.readCycleDone) == 1; }
};

struct PassCase {
    const char *name;
    int blocks;
    int retryLimit;
    const char *replies;  // per frame from the first: '.' answered, 'x' no reply; answered after its end
    int writeAfter;       // frames after which the host writes one word online (-1: no write)
    int frames;           // frames up to the one after which readCycleDone is 1
};

void PrintTo(const PassCase &c, std::ostream *os) { *os << c.name; }

// With L blocks a pass is L + 1 accepted read frames in a row.
const PassCase kPassCases[] = {
    {"CleanLine", 4, 3, "", -1, 5},
    {"OneBlock", 1, 3, "", -1, 2},
    {"SixteenBlocks", 16, 3, "", -1, 17},
    {"ARejectedReplyStartsTheCountAgain", 4, 3, "..x", -1, 3 + 5},
    {"RejectedAtWhatWouldHaveEndedThePass", 4, 3, "....x", -1, 5 + 5},
    {"EveryOtherReplyMissing", 4, 3, "x.x.x", -1, 5 + 5},
    {"ADropStartsItAgainToo", 4, 0, "..x", -1, 3 + 5},
    {"AnAcceptedWriteInBetweenDoesNotCount", 4, 3, "", 2, 5 + 1},
    {"ARejectedWriteReplyStartsTheCountAgain", 4, 3, "..x", 2, 4 + 5},
};

class ReadPassFrames : public ReadPassLength, public ::testing::WithParamInterface<PassCase> {};

TEST_P(ReadPassFrames, ReadCycleDoneComesAtTheFrameThatIntegrationMdGives) {
    const PassCase &c = GetParam();
    Start(c.blocks, c.retryLimit);
    const std::string replies = c.replies;
    int frames = 0;
    while (!PassDone() && frames < kPassFrameLimit) {
        if (frames == c.writeAfter) {
            const Variable setpoint = MakeVariable(kOtherWordArea, 5, 1);
            ASSERT_GT(Write(setpoint, QByteArray("\x34\x12", 2)), 0);
        }
        const bool silent = frames < int(replies.size()) && replies[size_t(frames)] == 'x';
        ASSERT_TRUE(host->Run(silent ? Fault::kSilent : Fault::kNone).sent);
        ++frames;
    }
    EXPECT_EQ(frames, c.frames);
}

INSTANTIATE_TEST_SUITE_P(Patterns, ReadPassFrames, ::testing::ValuesIn(kPassCases),
                         [](const auto &p) { return std::string(p.param.name); });

// One reply in ten missing, at random from a fixed seed, over many passes of
// the example host's 16 blocks: each pass ends at the 17th accepted read frame
// in a row, and the mean counts match the formula for sizing timeouts.
TEST_F(ReadPassLength, UnderRandomFaultsTheMeanFollowsTheFormula) {
    constexpr int kBlocks = 16;
    constexpr int kPasses = 1000;
    constexpr quint32 kOneIn = 10;
    constexpr double kTolerance = 0.1;
    Start(kBlocks, 3);
    plcsim::Random rnd(kSeed);
    const int run = kBlocks + 1;
    long totalFrames = 0, totalRejected = 0;
    for (int pass = 0; pass < kPasses; ++pass) {
        int inARow = 0;
        for (int frames = 0; !PassDone(); ++frames) {
            ASSERT_LT(frames, kPassFrameLimit) << "pass " << pass;
            const bool silent = rnd.below(kOneIn) == 0;
            ASSERT_TRUE(host->Run(silent ? Fault::kSilent : Fault::kNone).sent);
            inARow = silent ? 0 : inARow + 1;
            totalRejected += silent ? 1 : 0;
            ++totalFrames;
            ASSERT_EQ(PassDone(), inARow == run) << "pass " << pass << " frame " << frames;
        }
        info.readCycleDone = 0;  // the host clears it to see the next pass
    }
    const double p = 1.0 / kOneIn, q = 1.0 - p;
    const double rejected = std::pow(q, -run) - 1.0;  // per pass
    const double frames = rejected / p;
    EXPECT_NEAR(double(totalFrames) / kPasses, frames, kTolerance * frames);
    EXPECT_NEAR(double(totalRejected) / kPasses, rejected, kTolerance * rejected);
}

}  // namespace
