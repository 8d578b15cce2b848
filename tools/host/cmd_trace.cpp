// trace: the loop over the read list, with the trace of every frame, reply,
// discarded byte run and link event on stdout (or in --trace FILE).
#include "tools/host/commands.h"

#include "tools/host/host_error.h"

namespace velmora_host {

int RunTrace(Session &session) {
    if (!session.options.arguments.isEmpty()) Fail(kExitUsage, "usage: trace (takes no arguments)");
    if (session.options.varsFile.isEmpty()) Fail(kExitUsage, "trace needs a variables file (--vars FILE)");
    session.LoadVariablesAndOpenLink();
    session.StartReading();
    session.Run(nullptr, 0);
    const StationStats totals = session.loop->Totals();
    if (totals.frames == 0) return Finish(session, kExitCommFailed, "the driver sent no frame");
    const bool answered = totals.accepted > 0;
    return Finish(session, answered ? kExitOk : kExitCommFailed, answered ? QString() : "no reply was accepted");
}

}  // namespace velmora_host
