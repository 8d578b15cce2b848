// Learning the pace of a line from its replies.
#include "tools/host/line_pace.h"

namespace velmora_host {

// Only ever tells that the line is unpaced: a reply that is merely late
// (a busy machine, a PLC's turnaround) says nothing about its pace.
void LinePace::NoteFirstBytes(int frameBytes, qint64 ns) {
    if (ns >= frameBytes * nominalNs * kPacedShare) return;
    unpaced = true;
    nsPerByte = 0;
}

void LinePace::NoteWaited(int bytes, qint64 ns) {
    if (bytes <= 0) return;
    const double observed = static_cast<double>(ns) / bytes;
    unpaced = unpaced || observed < nominalNs * kPacedShare;
    nsPerByte = unpaced ? 0 : observed;
}

void LinePace::NoteSlept(int expected, int came, qint64 ns) {
    if (came <= 0 || unpaced) return;
    // All came: the sleep may have been longer than needed, so the pace is
    // taken a little quicker, until a sleep ends before the bytes and measures it.
    const double observed = static_cast<double>(ns) / came;
    const double current = Known() ? nsPerByte : nominalNs;
    nsPerByte = came >= expected ? qMin(current, observed) * kQuicker : observed;
    if (nsPerByte < nominalNs * kPacedShare) nsPerByte = 0;
}

}  // namespace velmora_host
