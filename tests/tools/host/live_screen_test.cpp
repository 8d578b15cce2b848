// The live table on a terminal of any size: the status (run time, link,
// late replies, last warning) stays in sight, the screen never scrolls, and
// a wide terminal shows whole arrays.
#include "tests/tools/host/host_fixture.h"

#include <QRegularExpression>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace host_test {
namespace {

// Runs velmora-host on a terminal of the given size and returns what it drew.
QByteArray RunOnTerminal(int columns, int rows, const QStringList &arguments) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    int terminal = -1;
    QList<QByteArray> words{VELMORA_HOST_PATH, "--lib", VELMORA_LIBRARY_PATH};
    for (const QString &argument : arguments) words << argument.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
    if (child == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    QByteArray drawn;
    char buffer[4096];
    for (;;) {
        pollfd polled{terminal, POLLIN, 0};
        if (poll(&polled, 1, kWaitMs) <= 0) break;
        const ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n <= 0) break;  // the host has ended: its side of the terminal is closed
        drawn.append(buffer, static_cast<int>(n));
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(terminal);
    return drawn;
}

// The screens the host drew, each from cursor home to the clearing of the rest.
QList<QStringList> Screens(const QByteArray &drawn) {
    QList<QStringList> screens;
    const QString text = QString::fromLocal8Bit(drawn);
    for (const QString &part : text.split("\x1b[H").mid(1)) {
        const QString screen = part.section("\x1b[J", 0, 0);
        screens << QString(screen).remove("\x1b[K").remove('\r').split('\n');
    }
    return screens;
}

using LiveScreen = HostTest;

TEST_F(LiveScreen, KeepsTheStatusInSightAndNeverScrollsOnASmallTerminal) {
    Simulator simulator(Dir(), "plc", {"--fill", "1"});
    ASSERT_TRUE(simulator.Ready());
    constexpr int kColumns = 60;
    constexpr int kRows = 8;
    // --station with PLC frames draws a warning that the screen must keep.
    const QList<QStringList> screens = Screens(
        RunOnTerminal(kColumns, kRows,
                      QStringList{"watch", "--vars", QString(VELMORA_EXAMPLES_DIR) + "/variables.json", "--seconds",
                                  "1.5", "--interval", "300", "--station", "5"} +
                          Line(simulator)));
    ASSERT_GE(screens.size(), 2);
    for (const QStringList &screen : screens) {
        EXPECT_LE(screen.size(), kRows) << screen.join('\n').toStdString();
        for (const QString &line : screen) EXPECT_LT(line.size(), kColumns) << line.toStdString();
        ASSERT_GE(screen.size(), 2);
        EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d s  link up  late 0").match(screen[0]).hasMatch())
            << screen[0].toStdString();
        EXPECT_TRUE(screen[1].startsWith("last: PLC frames carry no station")) << screen[1].toStdString();
    }
}

TEST_F(LiveScreen, ShowsWholeArraysAndLongNamesOnAWideTerminal) {
    Simulator simulator(Dir(), "plc", {"--fill", "1"});
    ASSERT_TRUE(simulator.Ready());
    const QString vars = WriteVariables(
        Dir(), "v.json", {Entry("inputs", 0, 0, "0", 16), Entry("a_rather_long_variable_name", 0, 7, "0", 12)});
    const QList<QStringList> screens = Screens(RunOnTerminal(
        120, 40, QStringList{"watch", "--vars", vars, "--seconds", "1", "--interval", "300"} + Line(simulator)));
    ASSERT_FALSE(screens.isEmpty());
    const QStringList last = screens.last();
    const QStringList inputs = last.filter(QRegularExpression("^inputs "));
    ASSERT_EQ(inputs.size(), 1) << last.join('\n').toStdString();
    EXPECT_TRUE(QRegularExpression(" ([01],){15}[01]$").match(inputs[0]).hasMatch()) << inputs[0].toStdString();
    const QStringList named = last.filter(QRegularExpression("^a_rather_long_v~ "));
    ASSERT_EQ(named.size(), 1) << last.join('\n').toStdString();
    EXPECT_TRUE(QRegularExpression(" (\\d+,){11}\\d+$").match(named[0]).hasMatch()) << named[0].toStdString();
}

}  // namespace
}  // namespace host_test
