// watch: the read list runs and a table of values and link counts refreshes
// in place on a terminal; elsewhere plain lines are printed periodically.
#include "tools/host/commands.h"

#include "tools/host/host_error.h"
#include "tools/host/terminal.h"

#include <QElapsedTimer>

namespace velmora_host {
namespace {

constexpr int kDefaultColumns = 100;
constexpr int kDefaultRows = 40;
constexpr int kBriefValues = 8;
constexpr int kNameWidth = 16;
constexpr int kValuesColumn = 47;  // where the values start: name, station, area, address, count, gaps
constexpr double kMillisecondsPerSecond = 1000.0;
const char *const kHome = "\x1b[H";
const char *const kClearScreen = "\x1b[2J";
const char *const kClearLine = "\x1b[K";
const char *const kClearBelow = "\x1b[J";

winsize TerminalSize() {
    winsize size{};
    if (!StdoutTerminalSize(&size) || size.ws_col == 0 || size.ws_row == 0) {
        size.ws_col = kDefaultColumns;
        size.ws_row = kDefaultRows;
    }
    return size;
}

// A text broken at spaces into lines of at most `width` characters; a word
// longer than that is split. Hints stay whole on a narrow terminal.
QStringList Wrapped(const QString &text, int width) {
    QStringList lines;
    QString line;
    for (QString word : text.split(' ', Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && line.size() + 1 + word.size() <= width) {
            line += ' ' + word;
            continue;
        }
        if (!line.isEmpty()) lines << line;
        while (word.size() > width && width > 0) {
            lines << word.left(width);
            word = word.mid(width);
        }
        line = word;
    }
    if (!line.isEmpty()) lines << line;
    return lines;
}

class WatchView {
public:
    explicit WatchView(Session &watched) : session(watched), terminal(StdoutIsTerminal()) {
        sinceRefresh.start();
        // A reopened port has answered nothing until a reply is accepted again.
        session.loop->OnLinkEvent([this](const QString &) {
            const CommLoop &loop = *session.loop;
            if (loop.LinkUp() && loop.ReopenedAtMs() != reopenSeenAtMs) {
                reopenSeenAtMs = loop.ReopenedAtMs();
                acceptedAtOpen = loop.Totals().accepted;
            }
        });
    }

    // Plain lines that the final block would follow at once are left to it,
    // unless the last exchange has waited a whole interval already (a slow
    // or dead PLC, whose wait stays in sight).
    void RefreshIfDue() {
        if (sinceRefresh.elapsed() < session.options.intervalMs) return;
        if (!terminal && session.EndsWithThisExchange() &&
            session.loop->ExchangeMs() < session.options.intervalMs)
            return;
        Refresh();
    }

    // The last picture, unless the plain lines already show the final counts;
    // on a terminal the closing lines then start on a line of their own.
    void FinalRefresh() {
        if (terminal || session.loop->Totals().frames != framesShown) Refresh();
        if (terminal) PrintLine(QString());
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
    // True while the port is open but no reply has been accepted since it
    // was opened (or reopened): an open port is no working link.
    bool AwaitingFirstReply() const {
        return session.loop->LinkUp() && session.loop->Totals().accepted == acceptedAtOpen;
    }

    QString LinkText() const {
        if (!AwaitingFirstReply()) return session.loop->LinkStateText();
        if (session.loop->LinkLosses() == 0) return "port open, no reply yet";
        return QString("port reopened at %1 s after %2 loss(es), no reply yet")
            .arg(session.loop->ReopenedAtMs() / kMillisecondsPerSecond, 0, 'f', 1)
            .arg(session.loop->LinkLosses());
    }

    QString Elapsed() const {
        return QString::number(session.loop->ElapsedMs() / kMillisecondsPerSecond, 'f', 1);
    }

    // "t=1.3", with --timestamps also " time=2026-12-30T13:20:45.251558".
    QString Moment() const {
        const QString since = "t=" + Elapsed();
        return session.options.timestamps ? since + " time=" + WallClockText(WallClockUs()) : since;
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
        rows << QString("read passes %1, last %2 ms, mean %3 ms; the bytes need %4 ms%5")
                    .arg(loop.Cycles())
                    .arg(loop.LastCycleMs(), 0, 'f', 1)
                    .arg(loop.CycleMs(), 0, 'f', 1)
                    .arg(loop.CycleLineMs(), 0, 'f', 1)
                    .arg(loop.UnpacedNote());
        return rows;
    }

    // A name that does not fit its column is cut, marked with "~".
    static QString NameCell(const QString &name) {
        return name.size() <= kNameWidth ? name : name.left(kNameWidth - 1) + "~";
    }

    // As many values as the width leaves room for, then ",...(N)".
    QString ValuesCell(const HostVariable &variable, int width) const {
        const RangeValues values = session.Values(variable);
        const QString all = FormatBrief(variable, values, 0);
        if (all.size() <= width) return all;
        const int total = static_cast<int>(ShowValues(variable, values).size());
        for (int shown = total - 1; shown > 0; --shown) {
            const QString brief = FormatBrief(variable, values, shown);
            if (brief.size() <= width) return brief;
        }
        return FormatBrief(variable, values, 1);
    }

    QStringList VariableRows(int columns) const {
        QStringList rows;
        rows << QString("%1 %2 %3 %4 %5  %6")
                    .arg("name", -kNameWidth)
                    .arg("station", 7)
                    .arg("area", 4)
                    .arg("address", 8)
                    .arg("count", 6)
                    .arg("values");
        const int valuesWidth = qMax(kBriefValues, columns - 1 - kValuesColumn);
        for (const HostVariable &variable : session.variables) {
            rows << QString("%1 %2 %3 %4 %5  %6")
                        .arg(NameCell(variable.name), -kNameWidth)
                        .arg(variable.station, 7)
                        .arg(variable.area, 4)
                        .arg(MarkedAddress(variable.area, variable.address), 8)
                        .arg(variable.count, 6)
                        .arg(session.options.full ? FormatBrief(variable, session.Values(variable), 0)
                                                  : ValuesCell(variable, valuesWidth));
        }
        return rows;
    }

    // What must stay in sight at any size: run time, link, late replies and
    // the last warning, before the program's name and line.
    QStringList StatusLines(int columns) const {
        const StationStats totals = session.loop->Totals();
        QStringList lines{QString("%1 s  %2  late %3  velmora-host watch  %4  %5")
                              .arg(Elapsed(), LinkText())
                              .arg(totals.late)
                              .arg(session.link->Describe(),
                                   session.options.driver.tagged ? "tagged frames" : "PLC frames")};
        const QString warning = LastMessage();
        if (!warning.isEmpty()) lines << Wrapped("last: " + warning, columns);
        return lines;
    }

    // The status always stands; then the link counts and the variables as
    // far as the rows go, the rest counted in a last line. The screen never
    // holds more lines than the terminal's rows, so it never scrolls.
    void DrawTable() {
        const winsize size = TerminalSize();
        const int rows = qMax(1, static_cast<int>(size.ws_row));
        QStringList lines = StatusLines(size.ws_col - 1);
        const QStringList body =
            QStringList{QString()} + StationRows() + QStringList{QString()} + VariableRows(size.ws_col);
        const int room = rows - static_cast<int>(lines.size());
        if (body.size() <= room) {
            lines << body;
        } else if (room > 0) {
            lines
                << body.mid(0, room - 1)
                << QString("... %1 more lines; enlarge the terminal to see them").arg(body.size() - room + 1);
        }
        lines = lines.mid(0, rows);
        QString screen = firstDraw ? QString(kClearScreen) + kHome : QString(kHome);
        firstDraw = false;
        for (int i = 0; i < lines.size(); ++i) {
            screen += lines[i].left(size.ws_col - 1) + kClearLine;
            if (i + 1 < lines.size()) screen += '\n';
        }
        screen += kClearBelow;
        const QByteArray bytes = screen.toLocal8Bit();
        fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
        fflush(stdout);
    }

    void PrintPlainLines() {
        const CommLoop &loop = *session.loop;
        const QString moment = Moment();  // one moment for the lines of one refresh
        const QString link = !loop.LinkUp()          ? "lost"
                             : AwaitingFirstReply()  ? "no-reply"
                             : loop.LinkLosses() > 0 ? "reopened"
                                                     : "up";
        for (auto it = loop.Stations().cbegin(); it != loop.Stations().cend(); ++it) {
            PrintLine(QString("watch %1 station=%2 frames=%3 accepted=%4 retries=%5 drops=%6 fps=%7 "
                              "cycles=%8 cycle_ms=%9 late=%10 link=%11")
                          .arg(moment)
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
        if (loop.Stations().isEmpty()) PrintLine(QString("watch %1 frames=0 link=%2").arg(moment, link));
        QStringList values;
        const int shown = session.options.full ? 0 : kBriefValues;
        for (const HostVariable &variable : session.variables) {
            values << QString("%1=%2").arg(variable.name,
                                           FormatBrief(variable, session.Values(variable), shown));
        }
        PrintLine(QString("watch %1 %2").arg(moment, values.join(' ')));
    }

    Session &session;
    const bool terminal;
    bool firstDraw = true;
    qint64 acceptedAtOpen = 0;  // accepted replies when the port was last opened
    qint64 reopenSeenAtMs = -1;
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
