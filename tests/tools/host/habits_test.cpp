// What users of mbpoll and modpoll reach for: short options, variables on
// the command line, addresses marked hexadecimal, one value a line, poll
// once with a verdict, the driver named, and a manual page.
#include "tests/tools/host/host_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace host_test {
namespace {

using Habits = HostTest;

TEST_F(Habits, ShortOptionsStandForTheLongOnes) {
    Simulator simulator(Dir(), "plc", {"--fill", QString::number(kFillSeed)});
    ASSERT_TRUE(simulator.Ready());
    const HostRun run = RunHost({"read", "7", "0", "2", "-p", simulator.Port(), "-b", "115200", "-t", "200",
                                 "-a", "0", "-P", "none", "-l", "10"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    plcsim::Memory memory;
    memory.fill(kFillSeed);
    EXPECT_EQ(RowValues(run.out), (QVector<quint16>{memory.word(7, 0), memory.word(7, 1)}));
    const HostRun unknown = RunHost({"read", "7", "0", "1", "-b", "9600", "-x", "-p", simulator.Port()});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.err.contains("unknown option -x")) << unknown.err.toStdString();
}

// mbpoll's letters where they mean the same here: -d data bits, -s stop
// bits, -R RS-485 direction control, -B the high word first, -V version.
TEST_F(Habits, MbpollsLineLettersStandForTheLongOptions) {
    Simulator simulator(Dir(), "plc", {"--fill", QString::number(kFillSeed)});
    ASSERT_TRUE(simulator.Ready());
    const QStringList read{"read", "7", "0", "4", "--format", "u32", "-p", simulator.Port(), "-t", "3000"};
    const HostRun shortly = RunHost(read + QStringList{"-B", "-d", "8", "-s", "2", "-R"});
    const HostRun longly = RunHost(
        read + QStringList{"--word-order", "high-first", "--data-bits", "8", "--stop-bits", "2", "--rs485"});
    ASSERT_EQ(shortly.exitCode, 0) << shortly.err.toStdString();
    ASSERT_EQ(longly.exitCode, 0) << longly.err.toStdString();
    plcsim::Memory memory;
    memory.fill(kFillSeed);
    const quint32 first = quint32(memory.word(7, 0)) << 16 | memory.word(7, 1);
    EXPECT_TRUE(shortly.out.first().startsWith(QString("7:0x0  %1 ").arg(first)))
        << shortly.out.first().toStdString();
    EXPECT_EQ(shortly.out.first(), longly.out.first());
    EXPECT_EQ(shortly.err, longly.err);  // the pseudo-terminal's word on RTS, the same for -R and --rs485
    EXPECT_TRUE(shortly.err.contains("has no RTS line")) << shortly.err.toStdString();
    const HostRun version = RunHost({"-V"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.value(0), RunHost({"--version"}).out.value(0));
    EXPECT_TRUE(version.out.value(0).startsWith("velmora-host ")) << version.out.value(0).toStdString();
}

// -q leaves stdout to the values: the station and summary lines go to
// stderr as they stand, so that a script still finds them there.
TEST_F(Habits, QuietKeepsStdoutForTheValues) {
    Simulator simulator(Dir(), "plc", {"--fill", QString::number(kFillSeed)});
    ASSERT_TRUE(simulator.Ready());
    for (const char *quiet : {"-q", "--quiet"}) {
        const HostRun run = RunHost(QStringList{"read", "7", "0", "2", quiet} + Line(simulator));
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        plcsim::Memory memory;
        memory.fill(kFillSeed);
        EXPECT_EQ(run.out, QStringList{QString("7:0x0  %1 %2").arg(memory.word(7, 0)).arg(memory.word(7, 1))})
            << quiet << ": " << run.out.join('\n').toStdString();
        const QStringList said = run.err.split('\n', Qt::SkipEmptyParts);
        EXPECT_EQ(said.filter(QRegularExpression("^station 0 frames=\\d+ ")).size(), 1)
            << run.err.toStdString();
        EXPECT_EQ(said.filter(QRegularExpression("^summary frames=\\d+ ")).size(), 1)
            << run.err.toStdString();
    }
}

// --timestamps puts the wall-clock time beside the run time on every plain
// watch line, the form of the logs and the trace.
TEST_F(Habits, TimestampsStandOnEveryPlainWatchLine) {
    Simulator simulator(Dir(), "plc", {});
    ASSERT_TRUE(simulator.Ready());
    const HostRun run =
        RunHost(QStringList{"watch", "7:0", "2:0:3", "--cycles", "2", "--timestamps"} + Line(simulator));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.out.filter(QRegularExpression("^watch "));
    ASSERT_GE(lines.size(), 2) << run.out.join('\n').toStdString();
    static const QRegularExpression stamped(
        "^watch t=\\d+\\.\\d time=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6} (station=0 |7:0=)");
    for (const QString &line : lines) EXPECT_TRUE(stamped.match(line).hasMatch()) << line.toStdString();
}

// Variables typed as AREA:ADDRESS[:COUNT][:FORMAT], 0x marks included.
TEST_F(Habits, VariablesOnTheCommandLineAreRead) {
    Simulator simulator(Dir(), "plc", {"--fill", QString::number(kFillSeed)});
    ASSERT_TRUE(simulator.Ready());
    const QString dump = Dir() + "/dump.txt";
    const HostRun run =
        RunHost(QStringList{"watch", "7:0:4", "8:0x8010", "1:20:16", "7:40:2:f32", "-1", "--dump", dump} +
                Line(simulator));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.summary.value("cycles"), 1);
    plcsim::Memory memory;
    memory.fill(kFillSeed);
    const QMap<QString, QString> values = ReadHostDump(dump);
    EXPECT_EQ(values.value(DumpKey(0, 7, "0")), ExpectedDigits(memory, 7, 0, 4));
    EXPECT_EQ(values.value(DumpKey(0, 8, "8010")), ExpectedDigits(memory, 8, 0x10, 1));
    EXPECT_EQ(values.value(DumpKey(0, 1, "20")), ExpectedDigits(memory, 1, 0x20, 16));
    EXPECT_EQ(values.value(DumpKey(0, 7, "40")), ExpectedDigits(memory, 7, 0x40, 2));
    const HostRun bad = RunHost(QStringList{"watch", "7:0:4:float"} + Line(simulator));
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.contains("is not a format")) << bad.err.toStdString();
}

// Rows, the trace and the dump show AREA:0xADDRESS; --lines gives one value a line.
TEST_F(Habits, AddressesAreMarkedHexadecimalAndOneValueALine) {
    Simulator simulator(Dir(), "plc", {"--fill", QString::number(kFillSeed)});
    ASSERT_TRUE(simulator.Ready());
    const HostRun run =
        RunHost(QStringList{"read", "7", "0x1E", "3", "--lines", "--trace", "-"} + Line(simulator));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    plcsim::Memory memory;
    memory.fill(kFillSeed);
    EXPECT_TRUE(run.out.contains(QString("7:0x1E  %1").arg(memory.word(7, 0x1E))))
        << run.out.join('\n').toStdString();
    EXPECT_TRUE(run.out.contains(QString("7:0x1F  %1").arg(memory.word(7, 0x1F))));
    EXPECT_TRUE(run.out.contains(QString("7:0x20  %1").arg(memory.word(7, 0x20))));
    // The frame's tx line and the trace's var line of the range both mark it.
    EXPECT_EQ(run.out.filter(QRegularExpression("^tx .* address=0x1E ")).size(), 1)
        << run.out.join('\n').toStdString();
    EXPECT_EQ(run.out.filter(QRegularExpression("^var .* address=0x1E ")).size(), 1)
        << run.out.join('\n').toStdString();
}

// A dead line polled once ends after that pass with a verdict that says
// what to check.
TEST_F(Habits, PollOnceGivesAVerdictOnADeadLine) {
    Simulator simulator(Dir(), "plc", {"--drop", "1"});
    ASSERT_TRUE(simulator.Ready());
    const HostRun run =
        RunHost(QStringList{"watch", "7:0", "-1", "--retry-limit", "1"} + Line(simulator, 50));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.summary.value("cycles"), 1);
    EXPECT_EQ(run.summary.value("frames"), 2);
    // No reply timed is no response time, not one of 0 ms.
    EXPECT_TRUE(run.out.last().contains(" resp_min_ms=- resp_mean_ms=- resp_max_ms=- "))
        << run.out.last().toStdString();
    EXPECT_TRUE(run.err.contains("no reply was accepted")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("check the frame family")) << run.err.toStdString();
}

// "-p plc" names /dev/plc to the serial port; a simulator's link plc in the
// current folder gets the hint to say ./plc, which then works.
TEST_F(Habits, ABareLinkNameGetsTheHintOfItsPath) {
    Simulator simulator(Dir(), "plc", {});
    ASSERT_TRUE(simulator.Ready());
    const HostRun bare = RunHost({"read", "7", "0", "1", "-p", "plc", "-t", "200"}, kWaitMs, Dir());
    EXPECT_EQ(bare.exitCode, 4);
    EXPECT_TRUE(bare.err.contains("does not open")) << bare.err.toStdString();
    EXPECT_TRUE(bare.err.contains("give --port ./plc")) << bare.err.toStdString();
    const HostRun dotted = RunHost({"read", "7", "0", "1", "-p", "./plc", "-t", "200"}, kWaitMs, Dir());
    EXPECT_EQ(dotted.exitCode, 0) << dotted.err.toStdString();
}

// A copied host loads the library copied beside it, and says which.
TEST_F(Habits, TheDriverBesideTheProgramIsLoadedAndNamed) {
    const QString program = Dir() + "/velmora-host";
    const QString library = Dir() + "/" + QFileInfo(VELMORA_LIBRARY_PATH).fileName();
    ASSERT_TRUE(QFile::copy(VELMORA_HOST_PATH, program));
    ASSERT_TRUE(QFile::copy(VELMORA_LIBRARY_PATH, library));
    QFile(program).setPermissions(QFile(program).permissions() | QFileDevice::ExeOwner);
    QProcess host;
    host.start(program, {"--version"});
    ASSERT_TRUE(host.waitForFinished(kWaitMs));
    const QString out = QString::fromLocal8Bit(host.readAllStandardOutput());
    EXPECT_TRUE(out.contains("driver " + QFileInfo(library).absoluteFilePath())) << out.toStdString();
}

TEST_F(Habits, TheManualPageSaysWhatHelpSays) {
    QFile page(VELMORA_HOST_MAN_PAGE);
    if (!page.exists()) GTEST_SKIP() << "help2man is not installed: no manual page built";
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    // The page's text without roff's font changes and escaped dashes.
    const QString roff =
        QString::fromUtf8(page.readAll()).remove(QRegularExpression("\\\\f[BIRP]")).replace("\\-", "-");
    QProcess host;
    host.start(VELMORA_HOST_PATH, {"--help"});
    ASSERT_TRUE(host.waitForFinished(kWaitMs));
    const QString help = QString::fromLocal8Bit(host.readAllStandardOutput());
    for (const QString &words :
         {QString("areas 0 to 6 hold bits"), QString("--poll MS"), QString("exit codes")}) {
        ASSERT_TRUE(help.contains(words)) << words.toStdString();
        EXPECT_TRUE(roff.contains(words)) << words.toStdString();
    }
}

}  // namespace
}  // namespace host_test
