// What every subcommand shares: the loaded driver, the variables, the serial
// link and the loop, set up in the order that gives the clearest errors, and
// the common ways to run the loop and to end a subcommand.
#pragma once

#include "tools/host/comm_loop.h"
#include "tools/host/driver_binding.h"
#include "tools/host/options.h"
#include "tools/host/recorders.h"
#include "tools/report/report_live.h"
#include "tools/host/serial_link.h"
#include "tools/host/values.h"
#include "tools/host/variables.h"

#include <functional>
#include <memory>

namespace velmora_host {

// Identifies the requests that velmora-host itself makes (writes, one-time reads).
constexpr int kHostOwnerKind = 1;

// Set by a stop from outside (SIGINT, SIGTERM or SIGHUP on Linux; Ctrl+C, Ctrl+Break
// or a closed console on Windows); the loop ends at the next turn.
bool StopRequested();
void InstallStopHandlers();

class Session {
public:
    // Loads and configures the driver (kExitLibrary).
    explicit Session(const HostOptions &options);

    // AREA ADDRESS [COUNT] from the subcommand's arguments, checked by the
    // driver's rules (kExitUsage, kExitAddress).
    HostVariable RangeArgument(const QStringList &arguments, int count, const QString &name);
    // Variables typed as AREA:ADDRESS[:COUNT][:FORMAT] ("7:40:2:f32"), named
    // as typed (kExitUsage, kExitAddress).
    QList<HostVariable> VariableArguments(const QStringList &arguments);
    int AreaArgument(const QString &text);
    int CountArgument(const QString &text);

    // Reads --vars (kExitVariables), opens the port (kExitPort) and the trace.
    void LoadVariablesAndOpenLink();
    // Says on stderr which driver library runs on which line.
    void AnnounceDriver();
    // Hands the variables, and `extra` ranges, to the driver as its read list;
    // writes the trace's run and var lines and opens the log and the report's
    // record, all of the variables and of `extra` and `logged` ranges.
    void StartReading(const QList<HostVariable> &extra = {}, const QList<HostVariable> &logged = {});

    // kNoFrame: the driver had nothing to send for a while although `done`
    // does not hold yet.
    enum class End { kDone, kLimit, kStopped, kTimedOut, kNoFrame };
    // Runs the loop until `done` holds, a --frames/--cycles/--seconds limit or
    // the default time limit (seconds, 0 none) is reached, or a stop signal.
    // `tick` is called after every turn and during every wait on the line.
    End Run(const std::function<bool()> &done, double defaultSeconds, const std::function<void()> &tick = {});

    // True when the run ends as soon as the exchange under way (if any) is
    // over: a display shown now would be outdated by the final one at once.
    bool EndsWithThisExchange() const;

    // A range's values with what the loop knows of them.
    RangeValues Values(const HostVariable &range) const;

    // Values of every variable and of `extra` into --dump FILE, if given.
    void WriteDump(const QList<HostVariable> &extra = {});
    // The station lines and the summary line, and on stderr the advice when
    // the PLC answered late.
    void PrintSummary();
    // The run's warnings into the trace, and the commissioning report into --report FILE, if given.
    void WriteReport();

    const HostOptions options;
    mutable DriverBinding driver;
    QList<HostVariable> variables;
    std::unique_ptr<SerialLink> link;
    std::unique_ptr<CommLoop> loop;

    // What to check when no reply was ever accepted; empty otherwise.
    QString NothingAcceptedAdvice() const;

private:
    HostVariable MakeRange(int area, const QString &typedAddress, int count, const QString &name,
                           const ValueFormat &format);
    // The serial link of --port (kExitPort).
    void OpenLink();
    bool LimitReached() const;
    // Tells once what to check when nothing is accepted for a while, and
    // when values stay unread while other frames are accepted.
    void Advise();
    void AdviseOnPass();

    std::unique_ptr<Tracer> tracer;
    std::unique_ptr<CycleLog> log;
    std::unique_ptr<ReportRecorder> report;
    qint64 runLimitMs = 0;  // --seconds (or the default) of the run under way, 0 none
    bool nothingAcceptedTold = false;
    bool unreadTold = false;
};

// Ends a subcommand that ran the loop: dump, summary, and the error if any.
// A run that would end well but lost the link ends with kExitLinkLost.
int Finish(Session &session, int exitCode, const QString &error = QString(),
           const QList<HostVariable> &extra = {});

// The end of watch and trace: what went wrong when no frame was sent or no
// reply accepted, said so that a dead line does not look like a driver fault.
int FinishLoopRun(Session &session);

// The message and exit code of a run that did not reach its end.
int FinishUnended(Session &session, Session::End end, const QString &what,
                  const QList<HostVariable> &extra = {});

}  // namespace velmora_host
