// The subcommands of velmora-host. Each returns the process exit code and
// prints the summary line last.
#pragma once

#include "tools/host/session.h"

namespace velmora_host {

int RunWatch(Session &session);
int RunRead(Session &session);
int RunWrite(Session &session);
int RunOnce(Session &session);
int RunTrace(Session &session);

// Ends a subcommand that ran the loop: dump, summary, and the error if any.
int Finish(Session &session, int exitCode, const QString &error = QString(),
           const QList<HostVariable> &extra = {});

}  // namespace velmora_host
