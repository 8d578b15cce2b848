// scan [FIRST-LAST]: first contact on an unknown line. One read of area 7,
// address 0 is tried with each frame family, baud rate and parity, and with
// the tagged frames at each station of the range; what answered is listed.
// Each try is a read of its own by this program, so that no try inherits the
// driver's state from the one before.
#include "tools/host/commands.h"

#include "tools/host/host_error.h"
#include "tools/host/terminal.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>

namespace velmora_host {
namespace {

constexpr int kFirstStation = 0;
constexpr int kLastStation = 7;
constexpr int kMaxStation = 255;
constexpr int kTryWaitMs = 60000;

const QList<int> &UsualBauds() {
    static const QList<int> bauds = {9600, 19200, 38400, 57600, 115200, 4800, 2400, 1200};
    return bauds;
}

struct Try {
    bool tagged = false;
    int station = 0;
    int baud = 0;
    QString parity;
};

struct Answer {
    Try tried;
    QString responseMs;
};

// FIRST-LAST, or one station, of the tagged frames.
QPair<int, int> StationRange(const QStringList &arguments) {
    if (arguments.isEmpty()) return {kFirstStation, kLastStation};
    const QStringList ends = arguments.value(0).split('-');
    bool firstOk = false;
    bool lastOk = false;
    const int first = ends.value(0).toInt(&firstOk);
    const int last = ends.size() == 2 ? ends.value(1).toInt(&lastOk) : first;
    if (arguments.size() > 1 || ends.size() > 2 || !firstOk || (ends.size() == 2 && !lastOk) || first < 0 ||
        last > kMaxStation || first > last)
        Fail(kExitUsage, "usage: scan [FIRST-LAST] (the stations of the tagged frames, 0 to 255)");
    return {first, last};
}

// True when the command line names the option (long, short or with "=").
bool Given(const QString &longName, const QString &shortName) {
    for (const QString &argument : QCoreApplication::arguments())
        if (argument == longName || argument == shortName || argument.startsWith(longName + "=")) return true;
    return false;
}

QList<Try> Tries(const HostOptions &options, bool pseudoTerminal, QPair<int, int> stations) {
    // A pseudo-terminal passes bytes at any baud and parity: trying them all
    // would only list each answer for every one of them.
    const bool oneLine = pseudoTerminal || Given("--baud", "-b");
    const QList<int> bauds = oneLine ? QList<int>{options.line.baud} : UsualBauds();
    const QStringList parities = pseudoTerminal || Given("--parity", "-P")
                                     ? QStringList{options.line.parity}
                                     : QStringList{"none", "even", "odd"};
    QList<Try> tries;
    for (int baud : bauds) {
        for (const QString &parity : parities) {
            tries << Try{false, 0, baud, parity};
            for (int station = stations.first; station <= stations.second; ++station)
                tries << Try{true, station, baud, parity};
        }
    }
    return tries;
}

// The arguments of one try: the line as given, the try's settings, no retry.
QStringList TryArguments(const Session &session, const Try &tried) {
    const HostOptions &options = session.options;
    QStringList arguments{"read",
                          "7",
                          "0",
                          "1",
                          "--lib",
                          session.driver.Path(),
                          "--port",
                          options.line.port,
                          "--baud",
                          QString::number(tried.baud),
                          "--parity",
                          tried.parity,
                          "--data-bits",
                          QString::number(options.line.dataBits),
                          "--stop-bits",
                          options.line.stopBits,
                          "--timeout",
                          QString::number(options.line.timeoutMs),
                          "--retry-limit",
                          "0"};
    if (tried.tagged)
        arguments << "--tagged"
                  << "--station" << QString::number(tried.station);
    if (options.line.rs485)
        arguments << "--rs485"
                  << "--rts-delay" << QString::number(options.line.rtsDelayMs);
    return arguments;
}

// The mean response of an answered try, or empty when nothing was accepted.
QString TryOnce(const Session &session, const Try &tried) {
    QProcess read;
    read.start(QCoreApplication::applicationFilePath(), TryArguments(session, tried));
    if (!read.waitForFinished(kTryWaitMs)) {
        read.kill();
        read.waitForFinished();
        return QString();
    }
    if (read.exitStatus() != QProcess::NormalExit || read.exitCode() != kExitOk) return QString();
    const QString summary = QString::fromLocal8Bit(read.readAllStandardOutput()).trimmed().section('\n', -1);
    for (const QString &field : summary.split(' '))
        if (field.startsWith("resp_mean_ms=")) return field.section('=', 1);
    return "-";
}

// "tried 12 of 36, 1 answered": on a terminal in place, otherwise a line now and then.
void Progress(int tried, int all, int answered) {
    constexpr int kLineEvery = 10;
    const bool terminal = StderrIsTerminal();
    if (!terminal && tried % kLineEvery != 0 && tried != all) return;
    const QByteArray text = QString("velmora-host: scan: tried %1 of %2, %3 answered")
                                .arg(tried)
                                .arg(all)
                                .arg(answered)
                                .toLocal8Bit();
    std::fprintf(stderr, terminal ? "\r%s" : "%s\n", text.constData());
    if (terminal && tried == all) std::fputc('\n', stderr);
    std::fflush(stderr);
}

void PrintAnswers(const QList<Answer> &answers) {
    PrintLine(QString("%1 %2 %3 %4 %5")
                  .arg("family", -7)
                  .arg("station", 7)
                  .arg("baud", 7)
                  .arg("parity", -7)
                  .arg("response_ms"));
    for (const Answer &answer : answers) {
        PrintLine(QString("%1 %2 %3 %4 %5")
                      .arg(answer.tried.tagged ? "tagged" : "plc", -7)
                      .arg(answer.tried.tagged ? QString::number(answer.tried.station) : QString("-"), 7)
                      .arg(answer.tried.baud, 7)
                      .arg(answer.tried.parity, -7)
                      .arg(answer.responseMs));
    }
}

}  // namespace

int RunScan(Session &session) {
    const HostOptions &options = session.options;
    const QPair<int, int> stations = StationRange(options.arguments);
    if (options.line.port.isEmpty()) Fail(kExitUsage, "no serial port given (--port DEVICE)");
    const bool pseudoTerminal = QFileInfo(options.line.port).canonicalFilePath().startsWith("/dev/pts/");
    if (pseudoTerminal) {
        PrintNote(
            QString("%1 is a pseudo-terminal: it passes bytes at any baud and parity, so only --baud %2 "
                    "and --parity %3 are tried, and only the frame family and the station can tell")
                .arg(options.line.port)
                .arg(options.line.baud)
                .arg(options.line.parity));
    }
    const QList<Try> tries = Tries(options, pseudoTerminal, stations);
    QList<Answer> answers;
    for (int i = 0; i < tries.size() && !StopRequested(); ++i) {
        const QString responseMs = TryOnce(session, tries[i]);
        if (!responseMs.isEmpty()) answers << Answer{tries[i], responseMs};
        Progress(i + 1, static_cast<int>(tries.size()), static_cast<int>(answers.size()));
    }
    PrintAnswers(answers);
    PrintLine(QString("scan tries=%1 answered=%2").arg(tries.size()).arg(answers.size()));
    if (StopRequested()) return kExitInterrupted;
    if (answers.isEmpty()) {
        PrintError(
            "nothing answered: check the wiring, the port and --data-bits/--stop-bits, or widen the "
            "stations (scan FIRST-LAST)");
        return kExitCommFailed;
    }
    return kExitOk;
}

}  // namespace velmora_host
