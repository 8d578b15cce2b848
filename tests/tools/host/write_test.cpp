// Online writes land in the simulator's memory, exactly where they were
// aimed and nowhere else; writes in another run mode stay in the driver.
#include "tests/tools/host/host_fixture.h"

namespace host_test {
namespace {

struct WriteCase {
    int area;
    int address;
    QList<int> values;  // bit areas 0/1, word areas 16-bit values
};

// Word writes longer than the block limit (split into chunks), words and
// bits in the areas addressed from 8000, a bit whose byte number needs the
// frame's high address byte, bits near an area's end.
const QList<WriteCase> &WriteCases() {
    static const QList<WriteCase> cases = {
        {7, 0x100, {1, 2, 3, 0xFFFF, 0x8000, 0x1234, 0xABCD}},
        {8, 0x7F00, {0x0102, 0xFEDC}},
        {9, 0x3FF, {0x5A5A}},
        {10, 0, {7}},
        {2, 5, {1, 0, 1, 1, 0, 0, 1}},
        {3, 0x1234, {1, 0, 1}},
        {1, 0x7FD, {1, 0, 1}},
        {6, 0x3F0, {0, 1}},
    };
    return cases;
}

QStringList WriteArguments(const WriteCase &write) {
    QStringList arguments{"write", QString::number(write.area), AddressTextOf(write.area, write.address)};
    for (int value : write.values) arguments << QString::number(value);
    return arguments;
}

// Which memory the simulator should hold after the writes.
void Apply(plcsim::Memory &memory, const WriteCase &write) {
    for (int i = 0; i < write.values.size(); ++i) {
        if (plcsim::IsBitArea(write.area)) {
            memory.setBit(write.area, write.address + i, write.values[i] == 1);
        } else {
            memory.setWord(write.area, write.address + i, static_cast<quint16>(write.values[i]));
        }
    }
}

void ExpectDumpEquals(const QMap<QString, QByteArray> &dump, const plcsim::Memory &memory, int station) {
    for (int area = 0; area < plcsim::kAreaCount; ++area) {
        const QString key = QString("station %1 area %2").arg(station).arg(area);
        ASSERT_TRUE(dump.contains(key)) << key.toStdString();
        const QByteArray expected = AreaBytes(memory, area);
        const QByteArray &actual = dump[key];
        ASSERT_EQ(actual.size(), expected.size()) << key.toStdString();
        for (int i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(quint8(actual[i]), quint8(expected[i])) << key.toStdString() << " byte " << i;
        }
    }
}

using OnlineWrite = FamilyTest;

TEST_P(OnlineWrite, LandsInTheSimulatorsMemoryAndNowhereElse) {
    const FrameFamily &family = GetParam();
    Simulator simulator(Dir(), "plc",
                        family.simulatorOptions + QStringList{"--fill", QString::number(kFillSeed)});
    ASSERT_TRUE(simulator.Ready());
    plcsim::Memory expected = FilledMemory(family, family.station);
    for (const WriteCase &write : WriteCases()) {
        // A block limit of 3 words splits the longer word writes into chunks.
        const HostRun run = RunHost(WriteArguments(write) + family.hostOptions +
                                    QStringList{"--block-limit", "3"} + Line(simulator));
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.join('\n').contains("acknowledged")) << run.out.join('\n').toStdString();
        // Retries are the machine's load; what lands in the PLC is the driver's.
        Apply(expected, write);
    }
    const QMap<QString, qint64> stats = simulator.Stop();
    EXPECT_EQ(stats.value("bad"), 0);
    ExpectDumpEquals(simulator.Dump(), expected, family.station);
}

TEST_P(OnlineWrite, IsReadBackByALaterHost) {
    const FrameFamily &family = GetParam();
    Simulator simulator(Dir(), "plc", family.simulatorOptions);
    ASSERT_TRUE(simulator.Ready());
    ASSERT_EQ(
        RunHost(QStringList{"write", "7", "20", "4660", "0x5678"} + family.hostOptions + Line(simulator))
            .exitCode,
        0);
    const HostRun read = RunHost(QStringList{"read", "7", "1F", "4"} + family.hostOptions + Line(simulator));
    ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
    EXPECT_EQ(RowValues(read.out), (QVector<quint16>{0, 0x1234, 0x5678, 0}));
}

INSTANTIATE_TEST_SUITE_P(Families, OnlineWrite, testing::Values(kPlcFrames, kTaggedFrames), FamilyName);

using ImageOnlyWrite = HostTest;

TEST_F(ImageOnlyWrite, SendsNothingOutsideTheOnlineRunMode) {
    Simulator simulator(Dir(), "plc", {"--fill", QString::number(kFillSeed)});
    ASSERT_TRUE(simulator.Ready());
    const HostRun run =
        RunHost(QStringList{"write", "7", "100", "1", "2", "--run-mode", "0"} + Line(simulator));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.summary.value("frames"), 0);
    const QMap<QString, qint64> stats = simulator.Stop();
    EXPECT_EQ(stats.value("received"), 0);
    plcsim::Memory untouched;
    untouched.fill(kFillSeed);
    ExpectDumpEquals(simulator.Dump(), untouched, 0);
}

}  // namespace
}  // namespace host_test
