// Tagged frames with several stations on one link: each station's values
// stay its own, when read and when written.
#include "tests/tools/host/host_fixture.h"

namespace host_test {
namespace {

// The loops below build the entries and check the results from this list; the read test also adds
// the number to the fill seed.
const int kStations[] = {1, 2};

// The same ranges on both stations: words, words from 8000, bits.
QStringList BothStationsEntries() {
    QStringList entries;
    for (int station : kStations) {
        // Addresses are hexadecimal text. The text for area 8 counts from 8000, so "8200" is word
        // 0x200 in the simulator's memory. The 70 words are more than the --block-limit of 32 that
        // the tests pass.
        entries << Entry(QString("words%1").arg(station), station, 7, "40", 70)
                << Entry(QString("high%1").arg(station), station, 8, "8200", 5)
                << Entry(QString("bits%1").arg(station), station, 2, "13", 40);
    }
    return entries;
}

class TwoStations : public HostTest {
protected:
    QStringList HostOptions() const { return {"--tagged", "--multi-station", "--block-limit", "32"}; }
};

TEST_F(TwoStations, ReadEachItsOwnMemory) {
    Simulator simulator(Dir(), "plc", {"--tagged", "--fill", QString::number(kFillSeed)});
    ASSERT_TRUE(simulator.Ready());
    const QString vars = WriteVariables(Dir(), "two.json", BothStationsEntries());
    const QString dumpPath = Dir() + "/host.dump";
    const HostRun run = RunHost(QStringList{"watch", "--vars", vars, "--cycles", "1", "--dump", dumpPath} +
                                HostOptions() + Line(simulator));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QMap<QString, QString> dump = ReadHostDump(dumpPath);
    for (int station : kStations) {
        plcsim::Memory memory;
        // Each station has its own seed, so the same address holds different values on each and a
        // mix-up shows.
        memory.fill(kFillSeed + static_cast<quint32>(station));
        EXPECT_EQ(dump.value(DumpKey(station, 7, "40")), ExpectedDigits(memory, 7, 0x40, 70)) << station;
        EXPECT_EQ(dump.value(DumpKey(station, 8, "8200")), ExpectedDigits(memory, 8, 0x200, 5)) << station;
        EXPECT_EQ(dump.value(DumpKey(station, 2, "13")), ExpectedDigits(memory, 2, 0x13, 40)) << station;
    }
    // Guards the checks above: if both fills were alike, they would pass even with the stations
    // swapped.
    EXPECT_NE(dump.value(DumpKey(1, 7, "40")), dump.value(DumpKey(2, 7, "40")));
    EXPECT_EQ(simulator.Stop().value("bad"), 0);
}

// The simulator starts without --fill, so its memory is expected to be zero and any other byte
// comes from a write.
TEST_F(TwoStations, WriteReachesOnlyTheStationAddressed) {
    Simulator simulator(Dir(), "plc", {"--tagged"});
    ASSERT_TRUE(simulator.Ready());
    // Both stations read the same places while the write goes to station 2.
    const QString vars = WriteVariables(Dir(), "two.json", BothStationsEntries());
    // The two words go to 0x41 and 0x42, inside the range from 0x40 that both stations are being
    // read for.
    const HostRun write =
        RunHost(QStringList{"write", "7", "41", "0x1111", "0x2222", "--station", "2", "--vars", vars} +
                HostOptions() + Line(simulator));
    ASSERT_EQ(write.exitCode, 0) << write.err.toStdString();
    const HostRun bits = RunHost(QStringList{"write", "2", "14", "1", "1", "--station", "1"} + HostOptions() +
                                 Line(simulator));
    ASSERT_EQ(bits.exitCode, 0) << bits.err.toStdString();
    simulator.Stop();
    const QMap<QString, QByteArray> dump = simulator.Dump();
    const QByteArray words1 = dump.value("station 1 area 7");
    const QByteArray words2 = dump.value("station 2 area 7");
    // The sizes come first because a missing dump entry gives an empty array, for which the count
    // of zero bytes below would equal the size and pass.
    ASSERT_EQ(words1.size(), plcsim::AreaBytes(7));
    ASSERT_EQ(words2.size(), plcsim::AreaBytes(7));
    // A word takes two bytes, so word 0x41 starts at byte 130 and the two words fill four bytes.
    // Both bytes of each word are equal, so the check doesn't depend on byte order.
    EXPECT_EQ(words2.mid(2 * 0x41, 4).toHex(), QByteArray("11112222"));
    EXPECT_EQ(words1.count('\0'), words1.size()) << "station 1 got station 2's words";
    const QByteArray bits1 = dump.value("station 1 area 2");
    ASSERT_EQ(bits1.size(), plcsim::AreaBytes(2));
    // Point 0x14 is 20, which is 2 * 8 + 4. Bits 4 and 5 give 0x10 + 0x20 = 0x30, and equality
    // also requires the byte's other six points to have stayed 0.
    EXPECT_EQ(quint8(bits1[2]), 0x30) << "points 0x14 and 0x15 are bits 4 and 5 of byte 2";
    // No size check is needed here: a missing entry would count 0 zero bytes and fail against the
    // area's size.
    EXPECT_EQ(dump.value("station 2 area 2").count('\0'), plcsim::AreaBytes(2));
}

}  // namespace
}  // namespace host_test
