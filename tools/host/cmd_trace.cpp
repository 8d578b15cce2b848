// trace: the loop over the read list, with the trace of every frame, reply,
// discarded byte run and link event on stdout (or in --trace FILE).
#include "tools/host/commands.h"

#include "tools/host/host_error.h"

namespace velmora_host {

int RunTrace(Session &session) {
    const QList<HostVariable> typed = session.VariableArguments(session.options.arguments);
    if (session.options.varsFile.isEmpty() && typed.isEmpty())
        Fail(kExitUsage, "trace needs variables: AREA:ADDRESS[:COUNT][:FORMAT] arguments or --vars FILE");
    session.LoadVariablesAndOpenLink();
    session.variables += typed;
    session.AnnounceDriver();
    session.StartReading();
    session.Run(nullptr, 0);
    return FinishLoopRun(session);
}

}  // namespace velmora_host
