// What a person commissioning a link relies on: values never read or no
// longer current are shown as such, the exit code says how the run ended,
// a long reply timeout holds up neither Ctrl-C nor the display, a port in use
// is named, and a pseudo-terminal's missing line settings are told once.
#include "tests/tools/host/host_fixture.h"

#include <QFile>
#include <QRegularExpression>

#include <csignal>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace host_test {
namespace {

constexpr int kExitCommFailed = 1;
constexpr int kExitPort = 4;
constexpr int kExitLinkLost = 7;
constexpr int kExitInterrupted = 130;

QString ReadFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

using NeverRead = HostTest;

// A PLC that never answers: nothing was read, and nothing shows as a value.
TEST_F(NeverRead, ValuesShowAsNotReadInLinesAndDump) {
    Simulator simulator(Dir(), "plc", {"--fill", QString::number(kFillSeed), "--drop", "1"});
    ASSERT_TRUE(simulator.Ready());
    const QString vars = WriteVariables(Dir(), "v.json", {Entry("word", 0, 7, "0", 2), Entry("bits", 0, 2, "3", 3)});
    const QString dumpPath = Dir() + "/host.dump";
    const HostRun run = RunHost(QStringList{"watch", "--vars", vars, "--frames", "2", "--retry-limit", "0",
                                            "--interval", "50", "--dump", dumpPath} +
                                Line(simulator, 50));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, kExitCommFailed);
    const QMap<QString, QString> dump = ReadHostDump(dumpPath);
    EXPECT_EQ(dump.value(DumpKey(0, 7, "0")), "--------");
    EXPECT_EQ(dump.value(DumpKey(0, 2, "3")), "---");
    EXPECT_TRUE(ReadFile(dumpPath).contains("name word state not-read")) << ReadFile(dumpPath).toStdString();
    EXPECT_TRUE(run.out.join('\n').contains("word=-,- bits=-,-,-")) << run.out.join('\n').toStdString();
}

struct GivenUpCase {
    const char *label;
    QStringList arguments;
};

void PrintTo(const GivenUpCase &c, std::ostream *out) { *out << c.label; }

class GivenUpRead : public HostTest, public testing::WithParamInterface<GivenUpCase> {};

// Every frame of the range is given up: no values are printed, the exit code
// says so, and the read ends with the frames it needed (the retry and the drop).
TEST_P(GivenUpRead, EndsAtOnceWithoutValues) {
    Simulator simulator(Dir(), "plc", {"--drop", "1"});
    ASSERT_TRUE(simulator.Ready());
    const HostRun run = RunHost(GetParam().arguments + QStringList{"--retry-limit", "1"} + Line(simulator, 50));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, kExitCommFailed) << run.err.toStdString();
    EXPECT_EQ(RowValues(run.out), QVector<quint16>{}) << run.out.join('\n').toStdString();
    EXPECT_EQ(run.summary.value("frames"), 2);
    EXPECT_TRUE(run.err.contains("given up")) << run.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Reads, GivenUpRead,
                         testing::Values(GivenUpCase{"Words", {"read", "7", "10", "3"}},
                                         GivenUpCase{"Bits", {"read", "1", "5", "9"}}),
                         [](const testing::TestParamInfo<GivenUpCase> &info) { return info.param.label; });

using ReadEnd = HostTest;

// The range's block comes first in the read list (area 7 before area 9): the
// read is over after that one frame, not after the whole cycle.
TEST_F(ReadEnd, ComesWhenTheRangesOwnFramesAreAnswered) {
    Simulator simulator(Dir(), "plc", {"--fill", QString::number(kFillSeed)});
    ASSERT_TRUE(simulator.Ready());
    QStringList entries;
    for (int i = 0; i < 10; ++i) entries << Entry(QString("p%1").arg(i), 0, 9, QString::number(0x40 * i, 16), 4);
    const QString vars = WriteVariables(Dir(), "v.json", entries);
    const HostRun run =
        RunHost(QStringList{"read", "7", "0", "2", "--vars", vars, "--block-limit", "4"} + Line(simulator));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.summary.value("frames"), 1);
    plcsim::Memory memory;
    memory.fill(kFillSeed);
    EXPECT_EQ(RowValues(run.out), (QVector<quint16>{memory.word(7, 0), memory.word(7, 1)}));
}

using LostLink = HostTest;

// The simulator goes away under a running watch: the link's loss is told,
// the values read before stand marked stale, and the run's exit code says
// that the link was lost.
TEST_F(LostLink, MarksValuesStaleAndEndsWithItsExitCode) {
    auto simulator = std::make_unique<Simulator>(Dir(), "plc", QStringList{"--fill", QString::number(kFillSeed)});
    ASSERT_TRUE(simulator->Ready());
    const QString vars = WriteVariables(Dir(), "v.json", {Entry("word", 0, 7, "0", 1)});
    QProcess host;
    StartHost(host, QStringList{"watch", "--vars", vars, "--interval", "100"} + Line(*simulator));
    ASSERT_TRUE(LineArrives(host, "watch t=")) << "no watch line";
    simulator->Stop();
    simulator.reset();
    ASSERT_TRUE(LineArrives(host, "link lost", kWaitMs, true)) << "the loss was not told";
    EXPECT_TRUE(LineArrives(host, "(stale)")) << "no value marked stale";
    ASSERT_TRUE(Interrupt(host));
    EXPECT_EQ(host.exitCode(), kExitLinkLost);
}

struct InterruptCase {
    const char *label;
    QStringList arguments;
};

void PrintTo(const InterruptCase &c, std::ostream *out) { *out << c.label; }

class InterruptedRun : public HostTest, public testing::WithParamInterface<InterruptCase> {};

// Ctrl-C while a read, write or one-time read waits for its reply.
TEST_P(InterruptedRun, SaysSoAndEndsWithItsExitCode) {
    HandPlc plc;
    ASSERT_TRUE(plc.Ready());
    QProcess host;
    StartHost(host, GetParam().arguments + QStringList{"--port", plc.Path(), "--timeout",
                                                        QString::number(kLongTimeoutMs)});
    ASSERT_TRUE(plc.FrameArrives(kWaitMs));
    ASSERT_TRUE(Interrupt(host)) << "Ctrl-C did not end the host";
    EXPECT_EQ(host.exitCode(), kExitInterrupted);
    EXPECT_TRUE(QString::fromLocal8Bit(host.readAllStandardError()).contains(": interrupted"));
}

INSTANTIATE_TEST_SUITE_P(Subcommands, InterruptedRun,
                         testing::Values(InterruptCase{"Read", {"read", "7", "0", "1"}},
                                         InterruptCase{"Write", {"write", "7", "0", "1"}},
                                         InterruptCase{"Once", {"once", "7", "0", "1"}}),
                         [](const testing::TestParamInfo<InterruptCase> &info) { return info.param.label; });

struct SilentCase {
    const char *label;
    QStringList arguments;
    QString message;
};

void PrintTo(const SilentCase &c, std::ostream *out) { *out << c.label; }

class SilentDriver : public HostTest, public testing::WithParamInterface<SilentCase> {};

// A driver library that never hands out a frame is named, not waited for.
TEST_P(SilentDriver, IsNamedAndEndsTheRun) {
    Simulator simulator(Dir(), "plc", {});
    ASSERT_TRUE(simulator.Ready());
    const QString vars = WriteVariables(Dir(), "v.json", {Entry("word", 0, 7, "0", 1)});
    const HostRun run = RunHost(GetParam().arguments + QStringList{"--vars", vars, "--lib", VELMORA_SILENT_DRIVER_PATH} +
                                Line(simulator));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, kExitCommFailed);
    EXPECT_TRUE(run.err.contains(GetParam().message)) << run.err.toStdString();
    EXPECT_EQ(run.summary.value("frames"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Subcommands, SilentDriver,
    testing::Values(SilentCase{"Read", {"read", "7", "0", "1"}, "the driver sends no frame"},
                    SilentCase{"Once", {"once", "7", "0", "1"}, "the driver sends no frame"},
                    SilentCase{"Watch", {"watch", "--seconds", "1"}, "the driver sent no frame"}),
    [](const testing::TestParamInfo<SilentCase> &info) { return info.param.label; });

using LongTimeout = HostTest;

// A PLC that never answers and a ten-minute reply timeout: the plain watch
// lines still come at their interval.
TEST_F(LongTimeout, DoesNotHoldTheDisplay) {
    HandPlc plc;
    ASSERT_TRUE(plc.Ready());
    const QString vars = WriteVariables(Dir(), "v.json", {Entry("word", 0, 7, "0", 1)});
    QProcess host;
    StartHost(host, {"watch", "--vars", vars, "--interval", "100", "--port", plc.Path(), "--timeout",
                     QString::number(kLongTimeoutMs)});
    ASSERT_TRUE(plc.FrameArrives(kWaitMs));
    int lines = 0;
    while (lines < 3 && LineArrives(host, "watch t=")) ++lines;
    EXPECT_EQ(lines, 3) << "the display waited for the reply";
    ASSERT_TRUE(Interrupt(host));
}

using PortInUse = HostTest;

// A second host on a line that one already runs: refused, and told why,
// whether it comes by the same link path or by the device itself.
TEST_F(PortInUse, IsRefusedAsInUse) {
    Simulator simulator(Dir(), "plc", {});
    ASSERT_TRUE(simulator.Ready());
    const QString vars = WriteVariables(Dir(), "v.json", {Entry("word", 0, 7, "0", 1)});
    QProcess first;
    StartHost(first, QStringList{"watch", "--vars", vars, "--interval", "100"} + Line(simulator));
    ASSERT_TRUE(LineArrives(first, "watch t="));
    const QString device = QFileInfo(simulator.Port()).symLinkTarget();
    for (const QString &path : {simulator.Port(), device}) {
        const HostRun second = RunHost({"read", "7", "0", "1", "--port", path});
        EXPECT_EQ(second.exitCode, kExitPort) << path.toStdString();
        EXPECT_TRUE(second.err.contains("in use by another program")) << second.err.toStdString();
        EXPECT_TRUE(second.out.isEmpty());
    }
    ASSERT_TRUE(Interrupt(first));
    EXPECT_EQ(first.exitCode(), 0);
}

struct SettingCase {
    const char *label;
    QStringList hostOptions;
    QStringList simulatorOptions;
    QString hostNotice;       // part of the one line the host says, empty for none
    QString simulatorNotice;  // part of the one line the simulator says, empty for none
};

void PrintTo(const SettingCase &c, std::ostream *out) { *out << c.label; }

class PseudoTerminalSetting : public HostTest, public testing::WithParamInterface<SettingCase> {};

// Settings that a pseudo-terminal cannot take are told once, and the run goes on.
TEST_P(PseudoTerminalSetting, IsToldOnceAndTheRunGoesOn) {
    const SettingCase &setting = GetParam();
    Simulator simulator(Dir(), "plc", setting.simulatorOptions + QStringList{"--fill", QString::number(kFillSeed)});
    ASSERT_TRUE(simulator.Ready());
    const HostRun run =
        RunHost(QStringList{"read", "7", "0", "2", "--port", simulator.Port()} + setting.hostOptions);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    plcsim::Memory memory;
    memory.fill(kFillSeed);
    EXPECT_EQ(RowValues(run.out), (QVector<quint16>{memory.word(7, 0), memory.word(7, 1)}));
    const QStringList said = run.err.split('\n', Qt::SkipEmptyParts);
    if (setting.hostNotice.isEmpty()) {
        EXPECT_TRUE(said.isEmpty()) << run.err.toStdString();
    } else {
        ASSERT_EQ(said.size(), 1) << run.err.toStdString();
        EXPECT_TRUE(said[0].contains(setting.hostNotice)) << said[0].toStdString();
    }
    simulator.Stop();
    if (!setting.simulatorNotice.isEmpty()) {
        EXPECT_EQ(simulator.Errors().count(setting.simulatorNotice), 1) << simulator.Errors().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, PseudoTerminalSetting,
    testing::Values(
        SettingCase{"SevenDataBitsEvenParity", {"--data-bits", "7", "--parity", "even"},
                    {"--data-bits", "7", "--parity", "even"},
                    "is a pseudo-terminal and takes no 7 data bits, even parity; going on without", ""},
        SettingCase{"OneAndAHalfStopBits", {"--stop-bits", "1.5"}, {"--stop-bits", "1.5"},
                    "is a pseudo-terminal and takes no 1.5 stop bits", "takes no 1.5 stop bits"},
        SettingCase{"BaudWithoutTermiosSpeed", {"--baud", "250000"}, {"--baud", "250000"}, "",
                    "takes no 250000 baud"},
        SettingCase{"Rs485DirectionControl", {"--rs485", "--rts-delay", "1"}, {},
                    "is a pseudo-terminal and has no RTS line; --rs485 goes on without it", ""}),
    [](const testing::TestParamInfo<SettingCase> &info) { return info.param.label; });

// velmora-host on a terminal of a given size: a pseudo-terminal whose window
// the test sets, read until the live table has been drawn a few times.
class SmallTerminal {
public:
    SmallTerminal(const QStringList &arguments, int rows, int columns) {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        QList<QByteArray> words{VELMORA_HOST_PATH, "--lib", VELMORA_LIBRARY_PATH};
        for (const QString &argument : arguments) words << argument.toLocal8Bit();
        std::vector<char *> argv;
        for (QByteArray &word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        child = forkpty(&master, nullptr, nullptr, &size);
        if (child == 0) {
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~SmallTerminal() {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        if (master >= 0) close(master);
    }
    SmallTerminal(const SmallTerminal &) = delete;
    SmallTerminal &operator=(const SmallTerminal &) = delete;

    // The screens drawn until `screens` of them are complete: what stands
    // between one "cursor home" and the next.
    QStringList Screens(int screens) {
        QByteArray output;
        while (output.count("\x1b[H") <= screens) {
            pollfd polled{master, POLLIN, 0};
            if (poll(&polled, 1, kWaitMs) != 1) break;
            char bytes[4096];
            const ssize_t got = read(master, bytes, sizeof bytes);
            if (got <= 0) break;
            output.append(bytes, static_cast<int>(got));
        }
        QStringList drawn = QString::fromLocal8Bit(output).split("\x1b[H");
        drawn.removeFirst();  // before the first: the screen's clearing
        if (!drawn.isEmpty()) drawn.removeLast();  // the one being drawn
        return drawn;
    }

private:
    int master = -1;
    pid_t child = -1;
};

using LiveTable = HostTest;

// The lines of a drawn screen, up to where it clears the rest.
QStringList ScreenLines(const QString &screen) {
    return QString(screen.section("\x1b[J", 0, 0)).remove("\x1b[K").remove('\r').split('\n');
}

// Twenty variables on a terminal of 12 rows and 60 columns: the table keeps
// to the window, never more lines than rows (so it never scrolls), the
// status (run time, link, late replies) first, and says what it left out.
TEST_F(LiveTable, FitsTheTerminal) {
    Simulator simulator(Dir(), "plc", {});
    ASSERT_TRUE(simulator.Ready());
    QStringList entries;
    for (int i = 0; i < 20; ++i) entries << Entry(QString("variable%1").arg(i), 0, 7, QString::number(i, 16), 1);
    const QString vars = WriteVariables(Dir(), "v.json", entries);
    constexpr int kRows = 12;
    constexpr int kColumns = 60;
    SmallTerminal terminal(QStringList{"watch", "--vars", vars, "--interval", "100"} + Line(simulator), kRows,
                           kColumns);
    const QStringList screens = terminal.Screens(3);
    ASSERT_FALSE(screens.isEmpty());
    for (const QString &screen : screens) {
        const QStringList lines = ScreenLines(screen);
        EXPECT_LE(lines.size(), kRows) << screen.toStdString();
        for (const QString &line : lines) EXPECT_LT(line.size(), kColumns) << line.toStdString();
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d s  link up  late 0  velmora-host watch").match(lines.first()).hasMatch())
            << screen.toStdString();
        EXPECT_TRUE(lines.last().contains("more lines")) << screen.toStdString();
    }
}

// On 8 rows the last warning, which each redraw would wipe from stderr,
// stays in sight below the status.
TEST_F(LiveTable, KeepsTheLastWarningInSight) {
    Simulator simulator(Dir(), "plc", {});
    ASSERT_TRUE(simulator.Ready());
    constexpr int kRows = 8;
    // --station with PLC frames draws a warning.
    SmallTerminal terminal(QStringList{"watch", "--vars", QString(VELMORA_EXAMPLES_DIR) + "/variables.json",
                                       "--interval", "100", "--station", "5"} +
                               Line(simulator),
                           kRows, 60);
    const QStringList screens = terminal.Screens(3);
    ASSERT_FALSE(screens.isEmpty());
    for (const QString &screen : screens) {
        const QStringList lines = ScreenLines(screen);
        EXPECT_LE(lines.size(), kRows) << screen.toStdString();
        ASSERT_GE(lines.size(), 2);
        EXPECT_TRUE(lines[1].startsWith("last: PLC frames carry no station")) << screen.toStdString();
    }
}

// At 120 columns arrays show whole and a long name is cut, not its value.
TEST_F(LiveTable, UsesTheWidthForArraysAndNames) {
    Simulator simulator(Dir(), "plc", {"--fill", "1"});
    ASSERT_TRUE(simulator.Ready());
    const QString vars = WriteVariables(
        Dir(), "v.json", {Entry("inputs", 0, 0, "0", 16), Entry("a_rather_long_variable_name", 0, 7, "0", 12)});
    SmallTerminal terminal(QStringList{"watch", "--vars", vars, "--interval", "100"} + Line(simulator), 40, 120);
    const QStringList screens = terminal.Screens(3);
    ASSERT_FALSE(screens.isEmpty());
    const QStringList lines = ScreenLines(screens.last());
    const QStringList inputs = lines.filter(QRegularExpression("^inputs "));
    ASSERT_EQ(inputs.size(), 1) << screens.last().toStdString();
    EXPECT_TRUE(QRegularExpression(" ([01],){15}[01]$").match(inputs[0]).hasMatch()) << inputs[0].toStdString();
    const QStringList named = lines.filter(QRegularExpression("^a_rather_long_v~ "));
    ASSERT_EQ(named.size(), 1) << screens.last().toStdString();
    EXPECT_TRUE(QRegularExpression(" (\\d+,){11}\\d+$").match(named[0]).hasMatch()) << named[0].toStdString();
}

// Against a simulator without --baud the table's line time comparison says
// that the line is unpaced (64 words need over half a second at 2400 baud).
TEST_F(LiveTable, SaysWhenTheLineIsUnpaced) {
    Simulator simulator(Dir(), "plc", {});
    ASSERT_TRUE(simulator.Ready());
    const QString vars = WriteVariables(Dir(), "v.json", {Entry("words", 0, 7, "0", 64)});
    SmallTerminal terminal(QStringList{"watch", "--vars", vars, "--interval", "100", "--port", simulator.Port(),
                                       "--baud", "2400", "--timeout", "5000"},
                           40, 200);
    const QStringList screens = terminal.Screens(3);
    ASSERT_FALSE(screens.isEmpty());
    const QStringList passes = ScreenLines(screens.last()).filter(QRegularExpression("^read passes [1-9]"));
    ASSERT_EQ(passes.size(), 1) << screens.last().toStdString();
    EXPECT_TRUE(passes[0].contains("; the bytes need "));
    EXPECT_TRUE(passes[0].endsWith(", but the line is unpaced: the replies come faster than 2400 baud allows"))
        << passes[0].toStdString();
}

using FrameRate = HostTest;

// One read cycle, then a pause of thirty seconds, and a line after twelve:
// the rate over the last five seconds has fallen to nothing, where an average
// since the start has not (the cycle has seven seconds to be over, ample on a
// loaded machine).
TEST_F(FrameRate, IsThatOfTheLastSeconds) {
    Simulator simulator(Dir(), "plc", {});
    ASSERT_TRUE(simulator.Ready());
    const QString vars = WriteVariables(Dir(), "v.json", {Entry("word", 0, 7, "0", 1)});
    const HostRun run = RunHost(QStringList{"watch", "--vars", vars, "--poll", "30000", "--interval", "12000",
                                            "--seconds", "12.5"} +
                                Line(simulator));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QStringList rates;
    for (const QString &line : run.out) {
        if (line.startsWith("watch t=") && line.contains(" station=0 ")) rates << line;
    }
    ASSERT_FALSE(rates.isEmpty()) << run.out.join('\n').toStdString();
    EXPECT_TRUE(rates.first().contains(" fps=0.0 ")) << rates.first().toStdString();
}

using FullLines = HostTest;

// Plain watch lines cut long arrays; with --full they carry every value.
TEST_F(FullLines, CarryWholeArrays) {
    Simulator simulator(Dir(), "plc", {"--fill", QString::number(kFillSeed)});
    ASSERT_TRUE(simulator.Ready());
    const QString vars = WriteVariables(Dir(), "v.json", {Entry("words", 0, 7, "0", 20)});
    plcsim::Memory memory;
    memory.fill(kFillSeed);
    QStringList all;
    for (int i = 0; i < 20; ++i) all << QString::number(memory.word(7, i));
    for (const bool full : {false, true}) {
        const HostRun run = RunHost(QStringList{"watch", "--vars", vars, "--cycles", "1"} +
                                    (full ? QStringList{"--full"} : QStringList{}) + Line(simulator));
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QString values = run.out.filter(" words=").value(0);
        EXPECT_EQ(values.contains(" words=" + all.join(',')), full) << values.toStdString();
        EXPECT_EQ(values.contains(",...(20)"), !full) << values.toStdString();
    }
}

using LastBlock = HostTest;

// Each exchange takes a third of the refresh interval, so a refresh falls due
// as the run's last frame goes out. The plain lines then show the final block
// once: none with the counts of the moment before it.
TEST_F(LastBlock, IsPrintedOnce) {
    constexpr int kTurnaroundMs = 200;
    constexpr int kIntervalMs = 3 * kTurnaroundMs;
    constexpr int kFrames = 4;
    Simulator simulator(Dir(), "plc", {"--turnaround", QString::number(kTurnaroundMs)});
    ASSERT_TRUE(simulator.Ready());
    const QString vars = WriteVariables(Dir(), "v.json", {Entry("word", 0, 7, "0", 1)});
    for (const char *limit : {"--frames", "--cycles"}) {
        const HostRun run =
            RunHost(QStringList{"watch", "--vars", vars, limit, QString::number(kFrames), "--interval",
                                QString::number(kIntervalMs)} +
                    Line(simulator, kWaitMs));
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QStringList blocks = run.out.filter(QRegularExpression("^watch t=\\S+ station="));
        ASSERT_FALSE(blocks.isEmpty()) << limit;
        EXPECT_EQ(Fields(blocks.last())["frames"], kFrames) << blocks.last().toStdString();
        QStringList framesShown;  // of each block in turn
        for (const QString &block : blocks) framesShown << QString::number(Fields(block)["frames"]);
        EXPECT_FALSE(framesShown.contains(QString::number(kFrames - 1)))
            << limit << ": " << run.out.join('\n').toStdString();
    }
}

using Version = HostTest;

TEST_F(Version, BothToolsTellTheirs) {
    const HostRun host = RunHost({"--version"});
    EXPECT_EQ(host.exitCode, 0);
    ASSERT_EQ(host.out.size(), 2);
    EXPECT_TRUE(QRegularExpression("^velmora-host \\d+\\.\\d+\\.\\d+ ").match(host.out[0]).hasMatch())
        << host.out[0].toStdString();
    EXPECT_EQ(host.out[1], QString("driver ") + VELMORA_LIBRARY_PATH);  // the library --lib names
    QProcess simulator;
    simulator.start(VELMORA_PLCSIM_PATH, {"--version"});
    ASSERT_TRUE(simulator.waitForFinished(kWaitMs));
    EXPECT_EQ(simulator.exitCode(), 0);
    EXPECT_TRUE(QRegularExpression("^velmora-plcsim \\d+\\.\\d+\\.\\d+ ")
                    .match(QString::fromLocal8Bit(simulator.readAllStandardOutput()))
                    .hasMatch());
}

}  // namespace
}  // namespace host_test
