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
    // The sleep was to end before the last expected byte. That one too came:
    // the pace is taken quicker. Fewer than planned came: it is measured.
    const double observed = static_cast<double>(ns) / came;
    const double current = Known() ? nsPerByte : nominalNs;
    if (came >= expected) {
        nsPerByte = qMin(current, observed) * kQuicker;
    } else if (came < expected - 1) {
        nsPerByte = observed;
    }
    if (nsPerByte < nominalNs * kPacedShare) nsPerByte = 0;
}

}  // namespace velmora_host
