// Set-up, running and ending shared by the subcommands.
#include "tools/host/session.h"

#include "tools/host/host_error.h"

#include <QSaveFile>
#include <QTextStream>

#include <csignal>
#include <cstdio>

namespace velmora_host {
namespace {

volatile std::sig_atomic_t stopSignal = 0;

extern "C" void OnStopSignal(int) { stopSignal = 1; }

constexpr double kMillisecondsPerSecond = 1000.0;
constexpr qint64 kNoFrameMs = 1000;  // how long a driver may have nothing to send while work is pending

}  // namespace

bool StopRequested() { return stopSignal != 0; }

void InstallStopHandlers() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void PrintLine(const QString &line) {
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    fflush(stdout);
}

void PrintError(const QString &message) {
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

HostVariable Session::RangeArgument(const QStringList &arguments, int count, const QString &name) {
    HostVariable range;
    range.name = name;
    range.area = AreaArgument(arguments.value(0));
    range.addressText = arguments.value(1);
    range.count = count;
    range.station = options.driver.station;
    range.format = IsBitArea(range.area) ? ValueFormat() : options.format;
    const QString where = QString("%1 %2 %3").arg(name).arg(range.area).arg(range.addressText);
    range.address = ResolveAddress(driver, range.area, range.addressText, count, kExitAddress, where);
    CheckFormatFits(range.area, count, range.format, kExitUsage, where);
    return range;
}

void Session::LoadVariablesAndOpenLink() {
    if (!options.varsFile.isEmpty())
        variables = LoadVariables(driver, options.varsFile, options.driver.station, options.format);
    link = std::make_unique<SerialLink>(options.line, StopRequested);
    loop = std::make_unique<CommLoop>(driver, *link, options.pollMs);
    loop->OnLinkEvent([](const QString &event) { PrintError(event); });
    if (!options.traceFile.isEmpty()) {
        tracer = std::make_unique<Tracer>(options.traceFile, *loop);
        tracer->Write(RunLine(RunSettings(options, variables)));
        for (const HostVariable &variable : variables) tracer->Write(VariableLine(variable));
    }
    if (!options.reportFile.isEmpty())
        report = std::make_unique<ReportRecorder>(options, driver, *loop, variables);
    if (!options.logFile.isEmpty())
        log = std::make_unique<CycleLog>(options.logFile, options.logFormat, driver, *loop, variables);
}

void Session::StartReading(const QList<HostVariable> &extra) {
    HandVariablesToDriver(driver, variables + extra);
}

bool Session::LimitReached() const {
    if (options.frames > 0 && loop->Totals().frames >= options.frames) return true;
    return options.cycles > 0 && loop->Cycles() >= options.cycles;
}

Session::End Session::Run(const std::function<bool()> &done, double defaultSeconds,
                          const std::function<void()> &tick) {
    const double seconds = options.seconds > 0 ? options.seconds : defaultSeconds;
    const qint64 limitMs = static_cast<qint64>(seconds * kMillisecondsPerSecond);
    link->onWait = tick;
    for (;;) {
        if (done && done()) return End::kDone;
        if (StopRequested()) return End::kStopped;
        if (LimitReached()) return End::kLimit;
        if (limitMs > 0 && loop->ElapsedMs() >= limitMs) return End::kTimedOut;
        if (done && loop->IdleMs() >= kNoFrameMs) return End::kNoFrame;
        loop->Step();
        if (tick) tick();
    }
}

RangeValues Session::Values(const HostVariable &range) const { return ReadRange(driver, loop->States(), range); }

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
    for (const QString &line : loop->StationLines()) PrintLine(line);
    const QString line = loop->SummaryLine();
    PrintLine(line);
    if (tracer && options.traceFile != "-") tracer->Write(SummaryTraceLine(line));  // on stdout it stands above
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
    if (report) report->Write(options.reportFile, loop->SummaryLine());
}

int Finish(Session &session, int exitCode, const QString &error, const QList<HostVariable> &extra) {
    session.WriteDump(extra);
    session.PrintSummary();
    session.WriteReport();
    if (!error.isEmpty()) PrintError(error);
    const int losses = session.loop->LinkLosses();
    if (exitCode == kExitOk && losses > 0) {
        PrintError(QString("the link was lost %1 time(s) during the run; values read before are stale until read again")
                       .arg(losses));
        return kExitLinkLost;
    }
    return exitCode;
}

int FinishUnended(Session &session, Session::End end, const QString &what, const QList<HostVariable> &extra) {
    switch (end) {
        case Session::End::kStopped:
            return Finish(session, kExitInterrupted, what + ": interrupted", extra);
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
