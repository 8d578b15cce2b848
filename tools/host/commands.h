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
int RunScan(Session &session);
// Needs no driver and no port: it reads the files of a run.
int RunReport(const HostOptions &options);

// "AREA:0xADDRESS" of a range.
inline QString Place(const HostVariable &range) {
    return QString("%1:%2").arg(range.area).arg(MarkedAddress(range.area, range.address));
}

// The points of `range` that a frame's request covers, as offsets into the range.
inline PointSpan OverlapOf(const HostVariable &range, const VarInfo &request) {
    if (request.area != range.area || request.station != range.station) return {};
    const PointSpan span = SpanOf(request);
    const int first = qMax(span.first, range.address) - range.address;
    const int end = qMin(span.end, range.address + range.count) - range.address;
    return first < end ? PointSpan{first, end} : PointSpan{};
}

}  // namespace velmora_host
