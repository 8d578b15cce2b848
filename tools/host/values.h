// Values as the host sees them: read out of the driver, marked with what the
// host knows of them (never read, stale), printed, dumped, and parsed from
// the command line for writes.
#pragma once

#include "tools/host/driver_binding.h"
#include "tools/host/formats.h"
#include "tools/host/point_states.h"
#include "tools/host/variables.h"

#include <QStringList>
#include <QVector>

namespace velmora_host {

// A range's values from GetRegisterData: one entry per bit point (0/1) or
// word, each marked read or never read; `stale` when a point of it was read
// once but not again since its read was given up or the link was lost.
struct RangeValues {
    QVector<Word> points;
    bool stale = false;
    bool AllRead() const;
    bool NoneRead() const;
};

// In multi-station mode the driver hands words over in the order they came
// off the wire (high byte first), otherwise low byte first.
RangeValues ReadRange(DriverBinding &driver, const PointStates &states, const HostVariable &range);

// The shown values: 0/1 per bit point, words by the range's format; "-" for
// what was never read.
QStringList ShowValues(const HostVariable &range, const RangeValues &values);

// Rows of up to sixteen values (one with `oneValuePerLine`), each row led by
// its area and hexadecimal address: "7:0x100  1 2 3", and " (stale)" after
// the last row of stale values.
QStringList FormatRows(const HostVariable &range, const RangeValues &values, bool oneValuePerLine = false);

// The values joined by commas; with maxValues > 0 only the first few, then
// ",...(N)". Stale values end in "(stale)".
QString FormatBrief(const HostVariable &range, const RangeValues &values, int maxValues);

// "read", "stale", "not-read" or "partly-read".
QString StateText(const RangeValues &values);

// "station S area A address 0xHEX count N values V name NAME state STATE", V
// one digit per bit point and four hex digits per word, "-" (or "----") for
// what was never read.
QString DumpLine(const HostVariable &range, const RangeValues &values);

// Command-line values to the driver's value bytes: 0/1 per bit point, words
// by the format, low byte first; `count` becomes the number of points.
// Fails with kExitUsage.
QByteArray EncodeValues(int area, const QStringList &values, const ValueFormat &format, int *count);

}  // namespace velmora_host
