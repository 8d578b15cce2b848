// Values as the host sees them: read out of the driver, printed, dumped, and
// parsed from the command line for writes.
#pragma once

#include "tools/host/driver_binding.h"
#include "tools/host/variables.h"

#include <QStringList>
#include <QVector>

namespace velmora_host {

// The values of a range from GetRegisterData: 0/1 per bit point, one 16-bit
// value per word. In multi-station mode the driver hands words over in the
// order they came off the wire (high byte first), otherwise low byte first.
QVector<quint16> ReadValues(DriverBinding &driver, const HostVariable &range);

// The address text of a point or word, as the driver writes it.
QString AddressText(int area, int address);

// Rows of up to sixteen values, each row led by its address: "7:0100  1 2 3".
QStringList FormatRows(const HostVariable &range, const QVector<quint16> &values, bool hex);

// A short form for tables and plain lines: the first few values, then "...".
QString FormatBrief(const HostVariable &range, const QVector<quint16> &values, bool hex, int maxValues);

// "station S area A address TEXT count N values V name NAME", V one digit per
// bit point, four hex digits per word.
QString DumpLine(const HostVariable &range, const QVector<quint16> &values);

// Command-line values to the driver's value bytes: 0/1 per bit point, words
// (decimal, 0x hex, or negative) low byte first. Fails with kExitUsage.
QByteArray EncodeValues(int area, const QStringList &values);

}  // namespace velmora_host
