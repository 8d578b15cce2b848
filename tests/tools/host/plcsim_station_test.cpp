// velmora-plcsim --station N answers only station N, so that a host set to
// the wrong station meets the silence it would meet on a real line.
#include "tests/tools/host/host_fixture.h"

namespace host_test {
namespace {

constexpr int kServedStation = 3;
constexpr int kExitCommFailed = 1;
constexpr int kExitUsage = 2;

struct StationCase {
    const char *label;
    int hostStation;
    // Chooses the branch of checks: values read and no foreign frames, or a failed run and
    // silence.
    bool answered;
};

void PrintTo(const StationCase &c, std::ostream *out) { *out << c.label; }

class ServedStation : public HostTest, public testing::WithParamInterface<StationCase> {};

TEST_P(ServedStation, IsTheOnlyOneAnswered) {
    const StationCase &station = GetParam();
    Simulator simulator(
        Dir(), "plc",
        {"--tagged", "--station", QString::number(kServedStation), "--fill", QString::number(kFillSeed)});
    ASSERT_TRUE(simulator.Ready());
    // One retry keeps the silent case short: the frame is sent, resent once and then given up.
    const HostRun run = RunHost(QStringList{"read", "7", "0", "2", "--tagged", "--station",
                                            QString::number(station.hostStation), "--retry-limit", "1"} +
                                Line(simulator, 100));
    ASSERT_TRUE(run.finished);
    // Stopped only after the host has ended, so the counters cover every frame of the run, resends
    // included.
    const QMap<QString, qint64> stats = simulator.Stop();
    if (station.answered) {
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        plcsim::Memory memory;
        // The simulator fills a station's memory from the seed plus the station number, here
        // kFillSeed + 3, so the bare seed would give the wrong expected words.
        memory.fill(kFillSeed + kServedStation);
        EXPECT_EQ(RowValues(run.out), (QVector<quint16>{memory.word(7, 0), memory.word(7, 1)}));
        // The default of -1 makes a missing counter fail here instead of passing as a zero.
        EXPECT_EQ(stats.value("other_station", -1), 0);
    } else {
        EXPECT_EQ(run.exitCode, kExitCommFailed) << run.err.toStdString();
        EXPECT_EQ(run.summary.value("accepted", -1), 0);
        EXPECT_EQ(stats.value("answered", -1), 0);
        // Resends count on both sides. If both keys were missing, -1 would still differ from the
        // summary's default of 0.
        EXPECT_EQ(stats.value("other_station", -1), run.summary.value("frames"));
    }
}

INSTANTIATE_TEST_SUITE_P(Stations, ServedStation,
                         testing::Values(StationCase{"Served", kServedStation, true},
                                         StationCase{"Other", kServedStation + 1, false}),
                         [](const testing::TestParamInfo<StationCase> &info) { return info.param.label; });

using StationOption = HostTest;

// PLC frames carry no station: --station without --tagged would answer
// every host alike, so it is refused.
TEST_F(StationOption, NeedsTaggedFrames) {
    QProcess simulator;
    simulator.start(VELMORA_PLCSIM_PATH, {"--station", "3", "--link", Dir() + "/plc"});
    // A simulator that took the options and began to serve would not exit, and would fail here by
    // timeout.
    ASSERT_TRUE(simulator.waitForFinished(kWaitMs));
    EXPECT_EQ(simulator.exitCode(), kExitUsage);
    EXPECT_TRUE(
        QString::fromLocal8Bit(simulator.readAllStandardError()).contains("--station: needs --tagged"));
}

}  // namespace
}  // namespace host_test
