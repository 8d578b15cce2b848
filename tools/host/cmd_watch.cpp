// watch: the read list runs and a table of values and link counts refreshes
// in place on a terminal; elsewhere plain lines are printed periodically.
#include "tools/host/commands.h"

#include "tools/host/host_error.h"
#include "tools/host/values.h"

#include <QElapsedTimer>

#include <sys/ioctl.h>
#include <unistd.h>

namespace velmora_host {
namespace {

constexpr int kDefaultColumns = 100;
constexpr int kBriefValues = 8;
constexpr double kMillisecondsPerSecond = 1000.0;
const char *const kHome = "\x1b[H";
const char *const kClearScreen = "\x1b[2J";
const char *const kClearLine = "\x1b[K";
const char *const kClearBelow = "\x1b[J";

int TerminalColumns() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return kDefaultColumns;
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
        rows << QString("%1 %2 %3 %4 %5 %6 %7")
                    .arg("station", 7)
                    .arg("frames", 9)
                    .arg("accepted", 9)
                    .arg("retries", 8)
                    .arg("drops", 6)
                    .arg("late", 6)
                    .arg("fps", 8);
        for (auto it = loop.Stations().cbegin(); it != loop.Stations().cend(); ++it) {
            rows << QString("%1 %2 %3 %4 %5 %6 %7")
                        .arg(it.key(), 7)
                        .arg(it->frames, 9)
                        .arg(it->accepted, 9)
                        .arg(it->retries, 8)
                        .arg(it->drops, 6)
                        .arg(it->late, 6)
                        .arg(loop.FramesPerSecond(it->frames), 8, 'f', 1);
        }
        rows << QString("read cycles %1, last %2 ms, mean %3 ms")
                    .arg(loop.Cycles())
                    .arg(loop.LastCycleMs(), 0, 'f', 1)
                    .arg(loop.CycleMs(), 0, 'f', 1);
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
            const QVector<quint16> values = ReadValues(session.driver, variable);
            rows << QString("%1 %2 %3 %4 %5  %6")
                        .arg(variable.name, -16)
                        .arg(variable.station, 7)
                        .arg(variable.area, 4)
                        .arg(variable.addressText, 8)
                        .arg(variable.count, 6)
                        .arg(FormatBrief(variable, values, session.options.hex, kBriefValues));
        }
        return rows;
    }

    void DrawTable() {
        const int columns = TerminalColumns();
        QStringList lines;
        lines << QString("velmora-host watch  %1  %2  %3 s")
                     .arg(session.link->Describe(),
                          session.options.driver.tagged ? "tagged frames" : "PLC frames", Elapsed());
        lines << QString() << StationRows() << QString() << VariableRows();
        QString screen = firstDraw ? QString(kClearScreen) + kHome : QString(kHome);
        firstDraw = false;
        for (const QString &line : lines) screen += line.left(columns - 1) + kClearLine + '\n';
        screen += kClearBelow;
        const QByteArray bytes = screen.toLocal8Bit();
        fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
        fflush(stdout);
    }

    void PrintPlainLines() {
        const CommLoop &loop = *session.loop;
        for (auto it = loop.Stations().cbegin(); it != loop.Stations().cend(); ++it) {
            PrintLine(QString("watch t=%1 station=%2 frames=%3 accepted=%4 retries=%5 drops=%6 fps=%7 "
                              "cycles=%8 cycle_ms=%9 late=%10")
                          .arg(Elapsed())
                          .arg(it.key())
                          .arg(it->frames)
                          .arg(it->accepted)
                          .arg(it->retries)
                          .arg(it->drops)
                          .arg(loop.FramesPerSecond(it->frames), 0, 'f', 1)
                          .arg(loop.Cycles())
                          .arg(loop.CycleMs(), 0, 'f', 1)
                          .arg(it->late));
        }
        QStringList values;
        for (const HostVariable &variable : session.variables) {
            values << QString("%1=%2").arg(variable.name,
                                           FormatBrief(variable, ReadValues(session.driver, variable),
                                                       session.options.hex, kBriefValues));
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
    if (!session.options.arguments.isEmpty()) Fail(kExitUsage, "usage: watch (takes no arguments)");
    if (session.options.varsFile.isEmpty()) Fail(kExitUsage, "watch needs a variables file (--vars FILE)");
    session.LoadVariablesAndOpenLink();
    session.StartReading();
    WatchView view(session);
    session.Run(nullptr, 0, [&view] { view.RefreshIfDue(); });
    view.FinalRefresh();
    const bool answered = session.loop->Totals().accepted > 0;
    return Finish(session, answered ? kExitOk : kExitCommFailed,
                  answered ? QString() : "no reply was accepted");
}

}  // namespace velmora_host
