// read AREA ADDRESS COUNT: the range joins the read list, and its values are
// printed once a whole read cycle has passed.
#include "tools/host/commands.h"

#include "tools/host/host_error.h"
#include "tools/host/values.h"

namespace velmora_host {
namespace {

constexpr double kReadWaitSeconds = 10;

}  // namespace

int Finish(Session &session, int exitCode, const QString &error, const QList<HostVariable> &extra) {
    session.WriteDump(extra);
    session.PrintSummary();
    if (!error.isEmpty()) PrintError(error);
    return exitCode;
}

int RunRead(Session &session) {
    const QStringList &arguments = session.options.arguments;
    if (arguments.size() != 3) Fail(kExitUsage, "usage: read AREA ADDRESS COUNT");
    const HostVariable range = session.RangeArgument(arguments, session.CountArgument(arguments[2]), "read");
    session.LoadVariablesAndOpenLink();
    session.StartReading({range});
    const Session::End end = session.Run([&] { return session.loop->Cycles() >= 1; }, kReadWaitSeconds);
    if (end != Session::End::kDone) {
        return Finish(session, kExitCommFailed,
                      "no complete read cycle: the PLC did not answer every block in time", {range});
    }
    for (const QString &row : FormatRows(range, ReadValues(session.driver, range), session.options.hex)) {
        PrintLine(row);
    }
    return Finish(session, kExitOk, QString(), {range});
}

}  // namespace velmora_host
