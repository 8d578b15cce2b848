// A read cycle over every area returns exactly what the simulator holds, in
// both frame families, for ranges aligned and not aligned to bytes and words.
#include "tests/tools/host/host_fixture.h"

namespace host_test {
namespace {

QList<std::tuple<QString, int, int, int>> AllAreaRanges() {
    QList<std::tuple<QString, int, int, int>> ranges;  // name, area, address, count
    for (int area = 0; area < plcsim::kAreaCount; ++area) {
        const int size = plcsim::AreaSize(area);
        ranges << std::make_tuple(QString("whole%1").arg(area), area, 0, size);
        ranges << std::make_tuple(QString("odd%1").arg(area), area, 5, 37);
        ranges << std::make_tuple(QString("late%1").arg(area), area, size / 2 + 3, 19);
    }
    return ranges;
}

using ReadCycle = FamilyTest;

TEST_P(ReadCycle, ReturnsTheSimulatorsMemoryForEveryArea) {
    const FrameFamily &family = GetParam();
    Simulator simulator(Dir(), "plc",
                        family.simulatorOptions + QStringList{"--fill", QString::number(kFillSeed)});
    ASSERT_TRUE(simulator.Ready());
    QStringList entries;
    for (const auto &[name, area, address, count] : AllAreaRanges()) {
        entries << Entry(name, family.station, area, AddressTextOf(area, address), count);
    }
    const QString vars = WriteVariables(Dir(), "all.json", entries);
    const QString dumpPath = Dir() + "/host.dump";

    const HostRun run = RunHost(QStringList{"watch", "--vars", vars, "--cycles", "1", "--dump", dumpPath} +
                                family.hostOptions + Line(simulator));
    const QMap<QString, qint64> stats = simulator.Stop();

    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.summary.value("cycles"), 1);
    // A retry is the machine's load (a reply later than the timeout), not a
    // wrong frame: what the driver controls is that every value arrives.
    EXPECT_EQ(stats.value("bad"), 0) << "the simulator refused frames of the driver";
    const plcsim::Memory memory = FilledMemory(family, family.station);
    const QMap<QString, QString> dump = ReadHostDump(dumpPath);
    for (const auto &[name, area, address, count] : AllAreaRanges()) {
        const QString key = DumpKey(family.station, area, AddressTextOf(area, address));
        ASSERT_TRUE(dump.contains(key)) << key.toStdString();
        EXPECT_EQ(dump.value(key), ExpectedDigits(memory, area, address, count)) << name.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Families, ReadCycle, testing::Values(kPlcFrames, kTaggedFrames), FamilyName);

}  // namespace
}  // namespace host_test
