// Set-up, running and ending shared by the subcommands.
#include "tools/host/session.h"

#include "tools/host/host_error.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>

namespace velmora_host {
namespace {

constexpr double kMillisecondsPerSecond = 1000.0;
constexpr qint64 kNoFrameMs = 1000;  // how long a driver may have nothing to send while work is pending
constexpr qint64 kNothingAcceptedMs = 3000;  // after this long without any accepted reply, say what to check
constexpr qint64 kUnreadAfterPasses = 2;     // passes after which values never read are worth a warning
constexpr int kNamesTold = 5;

// Without --multi-station the driver reads every variable from --station;
// a variable of another station would never be read.
void CheckStationsReachable(const QList<HostVariable> &variables, const HostOptions &options) {
    if (options.driver.multiStation) return;
    for (const HostVariable &variable : variables) {
        if (variable.station == options.driver.station) continue;
        Fail(kExitVariables,
             QString("%1: \"%2\" has station %3, which cannot be reached: without --multi-station every "
                     "variable is read from --station %4%5")
                 .arg(options.varsFile, variable.name)
                 .arg(variable.station)
                 .arg(options.driver.station)
                 .arg(options.driver.tagged ? " (use --multi-station for several stations)"
                                            : " (PLC frames carry no station; several stations need "
                                              "--tagged --multi-station)"));
    }
}

}  // namespace

void PrintLine(const QString &line) {
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    fflush(stdout);
}

namespace {
QString &LastMessageText() {
    static QString text;
    return text;
}

QList<QPair<qint64, QString>> &WarningList() {
    static QList<QPair<qint64, QString>> warnings;
    return warnings;
}
}  // namespace

QString LastMessage() { return LastMessageText(); }
QList<QPair<qint64, QString>> Warnings() { return WarningList(); }

void PrintError(const QString &message) {
    LastMessageText() = message;
    WarningList() << qMakePair(WallClockUs(), message);
    PrintNote(message);
}

void PrintNote(const QString &message) {
    const QByteArray bytes = QString("velmora-host: %1\n").arg(message).toLocal8Bit();
    fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    fflush(stderr);
}

Session::Session(const HostOptions &hostOptions) : options(hostOptions), driver(hostOptions.driver.library) {
    driver.Configure(options.driver);
}

int Session::AreaArgument(const QString &text) {
    bool ok = false;
    const int area = text.toInt(&ok, 10);
    if (!ok || !IsValidArea(area)) {
        Fail(kExitUsage, QString("AREA must be 0 to %1, not \"%2\"").arg(kLastArea).arg(text));
    }
    return area;
}

int Session::CountArgument(const QString &text) {
    bool ok = false;
    const int count = text.toInt(&ok, 10);
    if (!ok || count < 1)
        Fail(kExitUsage, QString("COUNT must be a positive whole number, not \"%1\"").arg(text));
    return count;
}

HostVariable Session::MakeRange(int area, const QString &typedAddress, int count, const QString &name,
                                const ValueFormat &format) {
    HostVariable range;
    range.name = name;
    range.area = area;
    range.addressText = UnmarkedAddress(typedAddress);
    range.count = count;
    range.station = options.driver.station;
    range.format = IsBitArea(range.area) ? ValueFormat() : format;
    const QString where = QString("%1 %2 %3").arg(name).arg(range.area).arg(typedAddress);
    range.address = ResolveAddress(driver, range.area, range.addressText, count, kExitAddress, where);
    CheckFormatFits(range.area, count, range.format, kExitUsage, where);
    return range;
}

HostVariable Session::RangeArgument(const QStringList &arguments, int count, const QString &name) {
    return MakeRange(AreaArgument(arguments.value(0)), arguments.value(1), count, name, options.format);
}

QList<HostVariable> Session::VariableArguments(const QStringList &arguments) {
    QList<HostVariable> typed;
    for (const QString &argument : arguments) {
        QStringList parts = argument.split(':');
        const QString where = QString("variable %1").arg(argument);
        if (parts.size() < 2 || parts.size() > 4)
            Fail(kExitUsage, where + ": needs the form AREA:ADDRESS[:COUNT][:FORMAT], such as 7:40:2:f32");
        ValueFormat format = options.format;
        const bool ownFormat = parts.size() > 2 && ParseFormat(parts.last(), &format.format);
        if (ownFormat) parts.removeLast();
        if (parts.size() > 3)
            Fail(kExitUsage,
                 QString("%1: \"%2\" is not a format (%3)").arg(where, parts.last(), FormatNames()));
        const int area = AreaArgument(parts[0]);
        // The one rule of the variables file too: a bit is 0 or 1, whatever is asked.
        if (IsBitArea(area) && ownFormat)
            Fail(kExitUsage, where + ": bit areas take no format, their points are 0 or 1");
        if (IsBitArea(area)) format = ValueFormat();
        const int count = parts.size() > 2 ? CountArgument(parts[2]) : WordsPerValue(format.format);
        const HostVariable variable = MakeRange(area, parts[1], count, argument, format);
        for (const HostVariable &other : typed)
            if (other.name == argument) Fail(kExitUsage, where + ": is given twice");
        typed << variable;
    }
    return typed;
}

void Session::LoadVariablesAndOpenLink() {
    if (!options.varsFile.isEmpty())
        variables = LoadVariables(driver, options.varsFile, options.driver.station, options.format);
    CheckStationsReachable(variables, options);
    if (!options.driver.tagged && options.driver.station != 0) {
        PrintError(
            QString("PLC frames carry no station: --station %1 only labels the counts; the PLC on the line "
                    "answers whatever its station")
                .arg(options.driver.station));
    }
    OpenLink();
    loop = std::make_unique<CommLoop>(driver, *link, options.pollMs);
    loop->OnLinkEvent([](const QString &event) { PrintError(event); });
    loop->OnPass([this](const PassRecord &) { AdviseOnPass(); });
    if (!options.traceFile.isEmpty()) tracer = std::make_unique<Tracer>(options.traceFile, *loop);
}

// A bare name is a device in /dev to the serial port; a link of that name in
// the current folder (a simulator's --link plc) is worth the hint.
void Session::OpenLink() {
    try {
        link = std::make_unique<SerialLink>(options.line, StopRequested);
    } catch (const HostError &error) {
        const QString &port = options.line.port;
        if (error.exitCode != kExitPort || port.contains('/') || !QFileInfo::exists(port)) throw;
        Fail(error.exitCode,
             QString("%1; a bare name is looked for in /dev: for the %2 in the current folder "
                     "give --port ./%2")
                 .arg(error.message, port));
    }
}

void Session::AnnounceDriver() {
    PrintNote(QString("driver %1, line %2").arg(driver.Path(), link->Describe()));
}

// The trace's header and the report know every variable that the log has,
// command-line variables and the subcommand's ranges included.
void Session::StartReading(const QList<HostVariable> &extra, const QList<HostVariable> &logged) {
    const QList<HostVariable> all = variables + extra + logged;
    if (tracer) {
        tracer->Write(RunLine(RunSettings(options, all)));
        for (const HostVariable &variable : all) tracer->Write(VariableLine(variable));
    }
    if (!options.reportFile.isEmpty()) report = std::make_unique<ReportRecorder>(options, driver, *loop, all);
    if (!options.logFile.isEmpty())
        log = std::make_unique<CycleLog>(options.logFile, options.logFormat, options.appendLog, driver, *loop,
                                         all);
    loop->SetReadBlocks(HandVariablesToDriver(driver, variables + extra));
}

QString Session::NothingAcceptedAdvice() const {
    const StationStats totals = loop->Totals();
    if (totals.frames == 0 || totals.accepted > 0) return QString();
    return QString(
               "no reply accepted after %1 frame(s): check the frame family (%2; --tagged switches), "
               "--baud %3, --parity %4 and the PLC's station (%5)")
        .arg(totals.frames)
        .arg(options.driver.tagged ? "tagged frames" : "PLC frames")
        .arg(options.line.baud)
        .arg(options.line.parity)
        .arg(options.driver.tagged ? QString("--station %1").arg(options.driver.station)
                                   : QString("PLC frames carry none"));
}

void Session::Advise() {
    if (nothingAcceptedTold || loop->ElapsedMs() < kNothingAcceptedMs) return;
    const QString advice = NothingAcceptedAdvice();
    if (advice.isEmpty()) return;
    nothingAcceptedTold = true;
    PrintError(advice);
}

void Session::AdviseOnPass() {
    if (unreadTold || loop->Cycles() != kUnreadAfterPasses || loop->Totals().accepted == 0) return;
    QStringList unread;
    for (const HostVariable &range : variables)
        if (Values(range).NoneRead()) unread << range.name;
    if (unread.isEmpty()) return;
    unreadTold = true;
    const QString more =
        unread.size() > kNamesTold ? QString(" and %1 more").arg(unread.size() - kNamesTold) : "";
    PrintError(
        QString("%1%2 still unread after %3 passes although other frames are accepted: their reads are "
                "given up (see --trace)")
            .arg(QStringList(unread.mid(0, kNamesTold)).join(", "), more)
            .arg(loop->Cycles()));
}

bool Session::LimitReached() const {
    if (options.frames > 0 && loop->Totals().frames >= options.frames) return true;
    return options.cycles > 0 && loop->Cycles() >= options.cycles;
}

bool Session::EndsWithThisExchange() const {
    if (LimitReached() || StopRequested() || (runLimitMs > 0 && loop->ElapsedMs() >= runLimitMs)) return true;
    if (loop->ExchangeMs() < 0) return false;
    if (options.frames > 0 && loop->Totals().frames + 1 >= options.frames) return true;
    return options.cycles > 0 && loop->Cycles() + 1 >= options.cycles && loop->ExchangeMayEndPass();
}

Session::End Session::Run(const std::function<bool()> &done, double defaultSeconds,
                          const std::function<void()> &tick) {
    const double seconds = options.seconds > 0 ? options.seconds : defaultSeconds;
    const qint64 limitMs = static_cast<qint64>(seconds * kMillisecondsPerSecond);
    runLimitMs = limitMs;
    loop->SetRunLimitMs(limitMs);
    link->onWait = tick;
    link->onSent = tick;
    for (;;) {
        if (done && done()) return End::kDone;
        if (StopRequested()) return End::kStopped;
        if (LimitReached()) return End::kLimit;
        if (limitMs > 0 && loop->ElapsedMs() >= limitMs) return End::kTimedOut;
        if (done && loop->IdleMs() >= kNoFrameMs) return End::kNoFrame;
        const Turn turn = loop->Step();
        Advise();
        if (tick && turn != Turn::kExchanged) tick();
    }
}

RangeValues Session::Values(const HostVariable &range) const {
    return ReadRange(driver, loop->States(), range);
}

void Session::WriteDump(const QList<HostVariable> &extra) {
    if (options.dumpFile.isEmpty()) return;
    QSaveFile file(options.dumpFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        PrintError(QString("cannot write %1: %2").arg(options.dumpFile, file.errorString()));
        return;
    }
    QTextStream stream(&file);
    for (const HostVariable &range : variables + extra) stream << DumpLine(range, Values(range)) << '\n';
    stream.flush();
    if (!file.commit()) PrintError(QString("cannot write %1: %2").arg(options.dumpFile, file.errorString()));
}

void Session::PrintSummary() {
    // With --quiet they go to stderr as they stand, for a script that keeps stdout for the values.
    const auto print = [this](const QString &text) {
        if (!options.quiet) return PrintLine(text);
        const QByteArray bytes = text.toLocal8Bit() + '\n';
        fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
        fflush(stderr);
    };
    for (const QString &line : loop->StationLines()) print(line);
    const QString line = loop->SummaryLine();
    print(line);
    if (tracer && options.traceFile != "-")
        tracer->Write(SummaryTraceLine(line));  // on stdout it stands above
    const QString late = loop->LateReport();
    if (!late.isEmpty()) PrintError(late);
    if (options.summaryFile.isEmpty()) return;
    QSaveFile file(options.summaryFile);
    if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        file.write(line.toLocal8Bit() + '\n');
        if (file.commit()) return;
    }
    PrintError(QString("cannot write %1: %2").arg(options.summaryFile, file.errorString()));
}

void Session::WriteReport() {
    if (tracer && options.traceFile != "-") {  // on stdout the summary stays the last line; stderr has them
        for (const auto &[atUs, text] : Warnings()) tracer->Write(WarningLine(atUs, text));
    }
    if (report) report->Write(options.reportFile, loop->SummaryLine());
}

namespace {

// After a lost link: which values are still stale at the end, or that every
// one was read again since.
QString StaleNote(const Session &session, const QList<HostVariable> &extra) {
    QStringList stale;
    for (const HostVariable &range : session.variables + extra)
        if (session.Values(range).stale) stale << range.name;
    if (stale.isEmpty()) return "every value was read again since";
    const QString more =
        stale.size() > kNamesTold ? QString(" and %1 more").arg(stale.size() - kNamesTold) : "";
    return QString("%1%2 %3 stale until read again")
        .arg(QStringList(stale.mid(0, kNamesTold)).join(", "), more, stale.size() == 1 ? "is" : "are");
}

}  // namespace

int Finish(Session &session, int exitCode, const QString &error, const QList<HostVariable> &extra) {
    session.WriteDump(extra);
    session.PrintSummary();
    if (!error.isEmpty()) PrintError(error);
    // A failed run that had no reply accepted at all says what to check,
    // unless its message already does.
    const QString advice = session.NothingAcceptedAdvice();
    if (exitCode == kExitCommFailed && !advice.isEmpty() && !error.contains(advice.section(": ", 1)))
        PrintError(advice);
    const int losses = session.loop->LinkLosses();
    const bool lost = exitCode == kExitOk && losses > 0;
    if (lost) {
        PrintError(QString("the link was lost %1 time(s) during the run; %2")
                       .arg(losses)
                       .arg(StaleNote(session, extra)));
    }
    session.WriteReport();  // the trace and the report end with the run's warnings
    return lost ? kExitLinkLost : exitCode;
}

int FinishLoopRun(Session &session) {
    const StationStats totals = session.loop->Totals();
    if (totals.accepted > 0) return Finish(session, kExitOk);
    if (session.loop->StoppedInExchange()) {
        return Finish(
            session, kExitCommFailed,
            QString("interrupted while waiting for a reply (%1 frame(s) judged before)").arg(totals.frames));
    }
    if (totals.frames == 0) return Finish(session, kExitCommFailed, "the driver sent no frame");
    return Finish(session, kExitCommFailed,
                  "no reply was accepted; " + session.NothingAcceptedAdvice().section(": ", 1));
}

int FinishUnended(Session &session, Session::End end, const QString &what, const QList<HostVariable> &extra) {
    switch (end) {
        case Session::End::kStopped:
            return Finish(
                session, kExitInterrupted,
                what + (session.loop->StoppedInExchange() ? ": interrupted while waiting for a reply"
                                                          : ": interrupted"),
                extra);
        case Session::End::kNoFrame:
            return Finish(session, kExitCommFailed,
                          QString("%1: the driver sends no frame (%2 frame(s) so far)")
                              .arg(what)
                              .arg(session.loop->Totals().frames),
                          extra);
        default:
            return Finish(session, kExitCommFailed, what + ": no answer in time", extra);
    }
}

}  // namespace velmora_host
