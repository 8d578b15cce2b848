// Line settings on a pseudo-terminal, which has no line: each program names
// exactly the settings that the pseudo-terminal dropped, whatever the parity,
// and a host whose baud differs from the simulator's pace is told so.
#include "tests/tools/host/host_fixture.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace host_test {
namespace {

struct SettingCase {
    const char *label;
    QStringList settings;  // given to the program
    QStringList named;     // what its note must name
    QStringList unnamed;   // what it must not name
};

void PrintTo(const SettingCase &c, std::ostream *out) { *out << c.label; }

// The note of a program on a pseudo-terminal: the line of stderr that says so.
QString PseudoTerminalNote(const QString &errors) {
    for (const QString &line : errors.split('\n'))
        if (line.contains("pseudo-terminal") && line.contains("takes no")) return line;
    return QString();
}

// What this kernel's pseudo-terminals keep is theirs to choose; the notes
// must agree with it: every parity is dropped or kept alike, and what is
// kept (8 data bits) is never named.
const SettingCase kSettingCases[] = {
    {"EvenParity", {"--parity", "even"}, {"even parity"}, {"data bits"}},
    {"OddParity", {"--parity", "odd"}, {"odd parity"}, {"data bits"}},
    {"MarkParity", {"--parity", "mark"}, {"mark parity"}, {"data bits"}},
    {"SpaceParity", {"--parity", "space"}, {"space parity"}, {"data bits"}},
};

// Whether this machine's pseudo-terminals drop a parity at all: where they
// keep it, no note is due and the cases have nothing to show.
bool PseudoTerminalsDropParity() {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    termios asked{};
    termios kept{};
    const bool read = slave >= 0 && tcgetattr(slave, &asked) == 0;
    asked.c_cflag |= PARENB;
    // A kernel that drops the whole change may also report it as refused.
    const bool dropped = read && (tcsetattr(slave, TCSANOW, &asked), tcgetattr(slave, &kept) == 0) &&
                         (kept.c_cflag & PARENB) == 0;
    if (slave >= 0) close(slave);
    close(master);
    return dropped;
}

class HostLineSetting : public HostTest, public testing::WithParamInterface<SettingCase> {};

TEST_P(HostLineSetting, NamesWhatThePseudoTerminalDropped) {
    if (!PseudoTerminalsDropParity()) GTEST_SKIP() << "this kernel's pseudo-terminals keep the parity";
    Simulator simulator(Dir(), "plc", {});
    ASSERT_TRUE(simulator.Ready());
    const HostRun run = RunHost(QStringList{"read", "7", "0", "1"} + Line(simulator) + GetParam().settings);
    const QString note = PseudoTerminalNote(run.err);
    for (const QString &named : GetParam().named) EXPECT_TRUE(note.contains(named)) << run.err.toStdString();
    for (const QString &unnamed : GetParam().unnamed)
        EXPECT_FALSE(note.contains(unnamed)) << note.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Parities, HostLineSetting, testing::ValuesIn(kSettingCases),
                         [](const testing::TestParamInfo<SettingCase> &info) { return info.param.label; });

class SimulatorLineSetting : public HostTest, public testing::WithParamInterface<SettingCase> {};

TEST_P(SimulatorLineSetting, NamesWhatThePseudoTerminalDropped) {
    if (!PseudoTerminalsDropParity()) GTEST_SKIP() << "this kernel's pseudo-terminals keep the parity";
    Simulator simulator(Dir(), "plc", GetParam().settings);
    ASSERT_TRUE(simulator.Ready());
    simulator.Stop();
    const QString note = PseudoTerminalNote(simulator.Errors());
    for (const QString &named : GetParam().named) EXPECT_TRUE(note.contains(named)) << note.toStdString();
    for (const QString &unnamed : GetParam().unnamed)
        EXPECT_FALSE(note.contains(unnamed)) << note.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Parities, SimulatorLineSetting, testing::ValuesIn(kSettingCases),
                         [](const testing::TestParamInfo<SettingCase> &info) { return info.param.label; });

struct BaudCase {
    const char *label;
    const char *simulatorBaud;
    const char *hostBaud;
    bool told;
};

void PrintTo(const BaudCase &c, std::ostream *out) { *out << c.label; }

class BaudMismatch : public HostTest, public testing::WithParamInterface<BaudCase> {};

// A simulator paced at twice the host's baud answers in about half the line
// time that the host expects; a real line cannot, so the host says that the
// two sides disagree. Passes that take longer than their bytes (a loaded
// machine) never raise it.
TEST_P(BaudMismatch, IsToldWhenThePassesBeatTheHostsBaud) {
    const BaudCase &baud = GetParam();
    Simulator simulator(Dir(), "plc", {"--baud", baud.simulatorBaud});
    ASSERT_TRUE(simulator.Ready());
    const QString vars = WriteVariables(Dir(), "v.json", {Entry("words", 0, 7, "0", 64)});
    const HostRun run = RunHost({"watch", "--vars", vars, "--cycles", "4", "--port", simulator.Port(),
                                 "--baud", baud.hostBaud, "--timeout", "1000"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.err.contains("baud mismatch"), baud.told) << run.err.toStdString();
    if (baud.told) {
        EXPECT_TRUE(run.err.contains("check --baud on both sides")) << run.err.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Bauds, BaudMismatch,
                         testing::Values(BaudCase{"SimulatorTwiceAsFast", "19200", "9600", true},
                                         BaudCase{"SameBaud", "19200", "19200", false}),
                         [](const testing::TestParamInfo<BaudCase> &info) { return info.param.label; });

}  // namespace
}  // namespace host_test
