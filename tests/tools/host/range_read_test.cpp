// The read and once subcommands print the simulator's values for a range;
// once reports the callback's status, also when the read is given up.
#include "tests/tools/host/host_fixture.h"

namespace host_test {
namespace {

// One range to read and the subcommand that reads it. The address is kept as a number because the
// test uses it twice: AddressTextOf turns it into the command-line text, and the memory lookup
// counts on from it.
struct RangeCase {
    const char *label;
    const char *command;  // "read" or "once"
    int area;
    int address;
    int count;
};

void PrintTo(const RangeCase &range, std::ostream *out) { *out << range.label; }

// Word ranges longer than one block, bit ranges that start inside a byte.
const RangeCase kRanges[] = {
    {"ReadWords", "read", 7, 0x20, 150},    {"ReadHighWords", "read", 8, 0x100, 9},
    {"ReadBits", "read", 0, 0xD, 10},       {"OnceWords", "once", 9, 0x10, 100},
    {"OnceHighBits", "once", 3, 0x123, 21}, {"OnceBits", "once", 5, 0x3, 30},
};

// Every range runs once per frame family, so the six ranges and two families make twelve tests.
struct RangeRead : HostTest, testing::WithParamInterface<std::tuple<FrameFamily, RangeCase>> {};

TEST_P(RangeRead, PrintsTheSimulatorsValues) {
    const auto &[family, range] = GetParam();
    Simulator simulator(Dir(), "plc",
                        family.simulatorOptions + QStringList{"--fill", QString::number(kFillSeed)});
    ASSERT_TRUE(simulator.Ready());
    const HostRun run =
        RunHost(QStringList{range.command, QString::number(range.area),
                            AddressTextOf(range.area, range.address), QString::number(range.count)} +
                family.hostOptions + Line(simulator));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The status line is looked for only after once; a read case is judged by its exit code and
    // rows alone.
    if (QString(range.command) == "once") {
        EXPECT_TRUE(run.out.contains("once status=1 completed")) << run.out.join('\n').toStdString();
    }
    // The expected values don't come from the simulator: the same seed fills a second memory here,
    // for the station the family addresses.
    const plcsim::Memory memory = FilledMemory(family, family.station);
    QVector<quint16> expected;
    for (int i = 0; i < range.count; ++i) {
        // A bit area gives one value of 0 or 1 per point, a word area one value per word.
        // ReadBits, for example, expects ten values, for points 0xD to 0x16.
        expected << (plcsim::IsBitArea(range.area) ? quint16(memory.bit(range.area, range.address + i))
                                                   : memory.word(range.area, range.address + i));
    }
    EXPECT_EQ(RowValues(run.out), expected);
}

// Joins both labels with an underscore, since GoogleTest accepts only letters, digits and
// underscores here and needs each name to be unique.
std::string RangeName(const testing::TestParamInfo<std::tuple<FrameFamily, RangeCase>> &info) {
    return std::string(std::get<0>(info.param).label) + "_" + std::get<1>(info.param).label;
}

INSTANTIATE_TEST_SUITE_P(Ranges, RangeRead,
                         testing::Combine(testing::Values(kPlcFrames, kTaggedFrames),
                                          testing::ValuesIn(kRanges)),
                         RangeName);

using OnceRead = HostTest;

// With every reply dropped and a retry limit of 1, the host sends the frame, repeats it once and
// gives up. That makes two frames, one retry and one drop in its summary.
TEST_F(OnceRead, ReportsTheFailedStatusWhenEveryReplyIsLost) {
    Simulator simulator(Dir(), "plc", {"--drop", "1"});
    ASSERT_TRUE(simulator.Ready());
    const HostRun run =
        RunHost(QStringList{"once", "7", "0", "4", "--retry-limit", "1"} + Line(simulator, 50));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.contains("once status=2 failed")) << run.out.join('\n').toStdString();
    EXPECT_TRUE(run.err.contains("the one-time read failed")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("no reply accepted after 2 frame(s): check the frame family"))
        << run.err.toStdString();
    EXPECT_EQ(run.summary.value("retries"), 1);
    EXPECT_EQ(run.summary.value("drops"), 1);
    // The simulator counts each reply it withheld, so it reports 2 where the host reports a single
    // drop.
    EXPECT_EQ(simulator.Stop().value("dropped"), 2);
}

TEST_F(OnceRead, ReadsAStationOfTheTaggedLinkOnly) {
    Simulator simulator(Dir(), "plc", {"--tagged", "--fill", QString::number(kFillSeed)});
    ASSERT_TRUE(simulator.Ready());
    const HostRun run =
        RunHost(QStringList{"once", "1", "0", "16", "--tagged", "--multi-station", "--station", "2"} +
                Line(simulator));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    plcsim::Memory station2;
    // Station 2's memory is filled from the seed plus its station number, so values read from
    // another station would not match.
    station2.fill(kFillSeed + 2);
    QVector<quint16> expected;
    for (int point = 0; point < 16; ++point) expected << quint16(station2.bit(1, point));
    EXPECT_EQ(RowValues(run.out), expected);
}

}  // namespace
}  // namespace host_test
