// The live table at its edges: what it says before anything has answered,
// hints that do not fit the width, and the lines that follow it at the end.
#include "tests/tools/host/host_fixture.h"
#include "tests/tools/host/small_terminal.h"

#include <QRegularExpression>

namespace host_test {
namespace {

using LiveScreen = HostTest;

// A PLC that never answers, on a terminal of 110 columns: the header calls
// the port open, not the link up, and the first-contact hint, longer than
// the width, stands whole over several lines.
TEST_F(LiveScreen, TellsAnOpenPortFromALinkAndWrapsTheHint) {
    Simulator simulator(Dir(), "plc", {"--drop", "1"});
    ASSERT_TRUE(simulator.Ready());
    constexpr int kColumns = 110;
    SmallTerminal terminal(QStringList{"watch", "7:0", "--interval", "100"} + Line(simulator, 50), 40,
                           kColumns);
    const QStringList first = terminal.Screens(1);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(ScreenLines(first.first()).first().contains("  port open, no reply yet  "))
        << first.first().toStdString();
    const QString hinted = terminal.ScreenWhere(
        [](const QString &screen) { return screen.contains("last: no reply accepted"); });
    ASSERT_FALSE(hinted.isEmpty()) << "no first-contact hint on the screen";
    const QStringList lines = ScreenLines(hinted);
    EXPECT_TRUE(lines.first().contains("  port open, no reply yet  ")) << hinted.toStdString();
    QStringList hint;
    for (int i = 1; i < lines.size() && !lines[i].isEmpty(); ++i) {
        EXPECT_LT(lines[i].size(), kColumns) << lines[i].toStdString();
        hint << lines[i];
    }
    EXPECT_TRUE(
        QRegularExpression("^last: no reply accepted after \\d+ frame\\(s\\): check the frame family "
                           "\\(PLC frames; --tagged switches\\), --baud 115200, --parity none and the "
                           "PLC's station \\(PLC frames carry none\\)$")
            .match(hint.join(' '))
            .hasMatch())
        << hint.join('|').toStdString();
}

struct EndCase {
    const char *label;
    QStringList options;
    bool interrupt;  // Ctrl-C once the table stands, instead of a time limit
};

void PrintTo(const EndCase &c, std::ostream *out) { *out << c.label; }

class LiveScreenEnd : public HostTest, public testing::WithParamInterface<EndCase> {};

// However the run ends, the station and summary lines (and any last word on
// stderr) start on lines of their own below the last table row.
TEST_P(LiveScreenEnd, PutsTheClosingLinesOnLinesOfTheirOwn) {
    Simulator simulator(Dir(), "plc", {"--fill", "3"});
    ASSERT_TRUE(simulator.Ready());
    SmallTerminal terminal(
        QStringList{"watch", "7:0:2", "--interval", "100"} + GetParam().options + Line(simulator), 12, 60);
    if (GetParam().interrupt) {
        ASSERT_FALSE(terminal.Screens(2).isEmpty());
        terminal.Signal(SIGINT);
    }
    const QString all = terminal.All();
    const int lastScreenEnd = all.lastIndexOf("\x1b[J");
    ASSERT_GE(lastScreenEnd, 0) << all.toStdString();
    const QString after = all.mid(lastScreenEnd + 3);
    EXPECT_TRUE(after.startsWith("\r\n") || after.startsWith("\n")) << after.toStdString();
    const QStringList closing = QString(after).remove('\r').split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(closing.size(), 2) << after.toStdString();
    EXPECT_TRUE(closing[0].startsWith("station 0 frames=")) << closing[0].toStdString();
    for (const QString &line : closing) {
        EXPECT_TRUE(line.startsWith("station ") || line.startsWith("summary ") ||
                    line.startsWith("velmora-host: ") || line == "^C")
            << line.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, LiveScreenEnd,
                         testing::Values(EndCase{"TimeLimit", {"--seconds", "1"}, false},
                                         EndCase{"CtrlC", {}, true}),
                         [](const testing::TestParamInfo<EndCase> &info) { return info.param.label; });

}  // namespace
}  // namespace host_test
