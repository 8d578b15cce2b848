// velmora-host on a terminal of a given size: a pseudo-terminal whose window
// the test sets, read as the live table is drawn.
#pragma once

#include "tests/tools/host/tool_processes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <csignal>
#include <functional>
#include <vector>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace host_test {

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
        while (output.count("\x1b[H") <= screens && ReadMore()) {
        }
        return CompleteScreens();
    }

    // Reads until a complete screen satisfies `wanted` and returns it; empty
    // when the program ends or kWaitMs pass without one.
    QString ScreenWhere(const std::function<bool(const QString &)> &wanted) {
        for (;;) {
            for (const QString &screen : CompleteScreens())
                if (wanted(screen)) return screen;
            if (!ReadMore()) return QString();
        }
    }

    // Everything the program wrote, once it has ended (or kWaitMs passed
    // without output).
    QString All() {
        while (ReadMore()) {
        }
        return QString::fromLocal8Bit(output);
    }

    void Signal(int number) { kill(child, number); }

private:
    // One read of the terminal; false at its end or after kWaitMs of silence.
    bool ReadMore() {
        pollfd polled{master, POLLIN, 0};
        if (poll(&polled, 1, kWaitMs) != 1) return false;
        char bytes[4096];
        const ssize_t got = read(master, bytes, sizeof bytes);
        if (got <= 0) return false;
        output.append(bytes, static_cast<int>(got));
        return true;
    }

    QStringList CompleteScreens() const {
        QStringList drawn = QString::fromLocal8Bit(output).split("\x1b[H");
        drawn.removeFirst();                       // before the first: the screen's clearing
        if (!drawn.isEmpty()) drawn.removeLast();  // the one being drawn
        return drawn;
    }

    int master = -1;
    pid_t child = -1;
    QByteArray output;
};

// The lines of a drawn screen, up to where it clears the rest.
inline QStringList ScreenLines(const QString &screen) {
    return QString(screen.section("\x1b[J", 0, 0)).remove("\x1b[K").remove('\r').split('\n');
}

}  // namespace host_test
