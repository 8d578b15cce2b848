// What every subcommand shares: the loaded driver, the variables, the serial
// link and the loop, set up in the order that gives the clearest errors, and
// the common ways to run the loop and to end a subcommand.
#pragma once

#include "tools/host/comm_loop.h"
#include "tools/host/driver_binding.h"
#include "tools/host/options.h"
#include "tools/host/serial_link.h"
#include "tools/host/variables.h"

#include <functional>
#include <memory>

namespace velmora_host {

// Identifies the requests that velmora-host itself makes (writes, one-time reads).
constexpr int kHostOwnerKind = 1;

// Set from the SIGINT/SIGTERM handler; the loop ends at the next turn.
bool StopRequested();
void InstallStopHandlers();

// Prints one line on stdout at once, so that a reader of a pipe sees it live.
void PrintLine(const QString &line);
void PrintError(const QString &message);

class Session {
public:
    // Loads and configures the driver (kExitLibrary).
    explicit Session(const HostOptions &options);

    // AREA ADDRESS [COUNT] from the subcommand's arguments, checked by the
    // driver's rules (kExitUsage, kExitAddress).
    HostVariable RangeArgument(const QStringList &arguments, int count, const QString &name);
    int AreaArgument(const QString &text);
    int CountArgument(const QString &text);

    // Reads --vars (kExitVariables) and opens the port (kExitPort).
    void LoadVariablesAndOpenLink();
    // Hands the variables, and `extra` ranges, to the driver as its read list.
    void StartReading(const QList<HostVariable> &extra = {});

    enum class End { kDone, kLimit, kStopped, kTimedOut };
    // Runs the loop until `done` holds, a --frames/--cycles/--seconds limit or
    // the default time limit (seconds, 0 none) is reached, or a stop signal.
    End Run(const std::function<bool()> &done, double defaultSeconds, const std::function<void()> &tick = {});

    // Values of every variable and of `extra` into --dump FILE, if given.
    void WriteDump(const QList<HostVariable> &extra = {});
    // The summary line, and on stderr the advice when the PLC answered late.
    void PrintSummary();

    const HostOptions options;
    DriverBinding driver;
    QList<HostVariable> variables;
    std::unique_ptr<SerialLink> link;
    std::unique_ptr<CommLoop> loop;

private:
    bool LimitReached() const;
};

}  // namespace velmora_host
