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
    return FinishLoopRun(session);
}

}  // namespace velmora_host
