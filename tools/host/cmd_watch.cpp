// watch: the read list runs and a table of values and link counts refreshes
// in place on a terminal; elsewhere plain lines are printed periodically.
#include "tools/host/commands.h"

#include "tools/host/host_error.h"

#include <QElapsedTimer>

#include <sys/ioctl.h>
#include <unistd.h>

namespace velmora_host {
namespace {

constexpr int kDefaultColumns = 100;
constexpr int kDefaultRows = 40;
constexpr int kBriefValues = 8;
constexpr double kMillisecondsPerSecond = 1000.0;
const char *const kHome = "\x1b[H";
const char *const kClearScreen = "\x1b[2J";
const char *const kClearLine = "\x1b[K";
const char *const kClearBelow = "\x1b[J";

winsize TerminalSize() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
        size.ws_col = kDefaultColumns;
        size.ws_row = kDefaultRows;
    }
    return size;
}

class WatchView {
public:
    explicit WatchView(Session &watched) : session(watched), terminal(isatty(STDOUT_FILENO) != 0) {
        sinceRefresh.start();
    }

    void RefreshIfDue() {
        if (sinceRefresh.elapsed() < session.options.intervalMs) return;
        Refresh();
    }

    // The last picture, unless the plain lines already show the final counts.
    void FinalRefresh() {
        if (terminal || session.loop->Totals().frames != framesShown) Refresh();
    }

    void Refresh() {
        sinceRefresh.restart();
        framesShown = session.loop->Totals().frames;
        if (terminal) {
            DrawTable();
        } else {
            PrintPlainLines();
        }
    }

private:
    QString Elapsed() const {
        return QString::number(session.loop->ElapsedMs() / kMillisecondsPerSecond, 'f', 1);
    }

    QStringList StationRows() const {
        const CommLoop &loop = *session.loop;
        QStringList rows;
        rows << QString("%1 %2 %3 %4 %5 %6 %7 %8")
                    .arg("station", 7)
                    .arg("frames", 9)
                    .arg("accepted", 9)
                    .arg("retries", 8)
                    .arg("drops", 6)
                    .arg("late", 6)
                    .arg("loss%", 6)
                    .arg("fps(5s)", 9);
        for (auto it = loop.Stations().cbegin(); it != loop.Stations().cend(); ++it) {
            rows << QString("%1 %2 %3 %4 %5 %6 %7 %8")
                        .arg(it.key(), 7)
                        .arg(it->frames, 9)
                        .arg(it->accepted, 9)
                        .arg(it->retries, 8)
                        .arg(it->drops, 6)
                        .arg(it->late, 6)
                        .arg(it->LossPercent(), 6, 'f', 1)
                        .arg(loop.RecentFramesPerSecond(it.key()), 9, 'f', 1);
        }
        rows << QString("read passes %1, last %2 ms, mean %3 ms; the bytes need %4 ms")
                    .arg(loop.Cycles())
                    .arg(loop.LastCycleMs(), 0, 'f', 1)
                    .arg(loop.CycleMs(), 0, 'f', 1)
                    .arg(loop.CycleLineMs(), 0, 'f', 1);
        return rows;
    }

    QStringList VariableRows() const {
        QStringList rows;
        rows << QString("%1 %2 %3 %4 %5  %6")
                    .arg("name", -16)
                    .arg("station", 7)
                    .arg("area", 4)
                    .arg("address", 8)
                    .arg("count", 6)
                    .arg("values");
        for (const HostVariable &variable : session.variables) {
            rows << QString("%1 %2 %3 %4 %5  %6")
                        .arg(variable.name, -16)
                        .arg(variable.station, 7)
                        .arg(variable.area, 4)
                        .arg(MarkedAddress(variable.area, variable.address), 8)
                        .arg(variable.count, 6)
                        .arg(FormatBrief(variable, session.Values(variable), kBriefValues));
        }
        return rows;
    }

    // The header and the link counts always stand; variables that do not fit
    // the terminal's rows are counted in a last line instead of scrolling.
    void DrawTable() {
        const winsize size = TerminalSize();
        QStringList lines;
        lines << QString("velmora-host watch  %1  %2  %3 s  %4")
                     .arg(session.link->Describe(), session.options.driver.tagged ? "tagged frames" : "PLC frames",
                          Elapsed(), session.loop->LinkStateText());
        lines << QString() << StationRows() << QString();
        const QStringList variables = VariableRows();
        const int room = qMax(2, static_cast<int>(size.ws_row) - 1 - static_cast<int>(lines.size()));
        if (variables.size() <= room) {
            lines << variables;
        } else {
            lines << variables.mid(0, room - 1)
                  << QString("... %1 more variables; enlarge the terminal to see them").arg(variables.size() - room + 1);
        }
        QString screen = firstDraw ? QString(kClearScreen) + kHome : QString(kHome);
        firstDraw = false;
        for (const QString &line : lines) screen += line.left(size.ws_col - 1) + kClearLine + '\n';
        screen += kClearBelow;
        const QByteArray bytes = screen.toLocal8Bit();
        fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
        fflush(stdout);
    }

    void PrintPlainLines() {
        const CommLoop &loop = *session.loop;
        const QString link = !loop.LinkUp() ? "lost" : loop.LinkLosses() > 0 ? "reopened" : "up";
        for (auto it = loop.Stations().cbegin(); it != loop.Stations().cend(); ++it) {
            PrintLine(QString("watch t=%1 station=%2 frames=%3 accepted=%4 retries=%5 drops=%6 fps=%7 "
                              "cycles=%8 cycle_ms=%9 late=%10 link=%11")
                          .arg(Elapsed())
                          .arg(it.key())
                          .arg(it->frames)
                          .arg(it->accepted)
                          .arg(it->retries)
                          .arg(it->drops)
                          .arg(loop.RecentFramesPerSecond(it.key()), 0, 'f', 1)
                          .arg(loop.Cycles())
                          .arg(loop.CycleMs(), 0, 'f', 1)
                          .arg(it->late)
                          .arg(link));
        }
        if (loop.Stations().isEmpty()) PrintLine(QString("watch t=%1 frames=0 link=%2").arg(Elapsed(), link));
        QStringList values;
        const int shown = session.options.full ? 0 : kBriefValues;
        for (const HostVariable &variable : session.variables) {
            values << QString("%1=%2").arg(variable.name, FormatBrief(variable, session.Values(variable), shown));
        }
        PrintLine(QString("watch t=%1 %2").arg(Elapsed(), values.join(' ')));
    }

    Session &session;
    const bool terminal;
    bool firstDraw = true;
    qint64 framesShown = -1;
    QElapsedTimer sinceRefresh;
};

}  // namespace

int RunWatch(Session &session) {
    const QList<HostVariable> typed = session.VariableArguments(session.options.arguments);
    if (session.options.varsFile.isEmpty() && typed.isEmpty())
        Fail(kExitUsage, "watch needs variables: AREA:ADDRESS[:COUNT][:FORMAT] arguments or --vars FILE");
    session.LoadVariablesAndOpenLink();
    session.variables += typed;
    session.AnnounceDriver();
    session.StartReading();
    WatchView view(session);
    session.Run(nullptr, 0, [&view] { view.RefreshIfDue(); });
    view.FinalRefresh();
    return FinishLoopRun(session);
}

}  // namespace velmora_host
