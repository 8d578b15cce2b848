// The host's variables: read from a JSON file, checked against the driver's
// address rules, and handed to the driver as its read list.
#pragma once

#include "tools/host/driver_binding.h"

#include <QList>
#include <QString>

namespace velmora_host {

struct HostVariable {
    QString name;
    int area = 0;
    int station = 0;
    QString addressText;
    int address = 0;  // as the driver converts addressText
    int count = 0;    // points (bits or words)
};

// Checks an address text and count for an area and returns the converted
// address. Fails with exitCode, the message starting with `where`, when the
// text is not hexadecimal, the driver refuses it, or the range leaves the area.
int ResolveAddress(DriverBinding &driver, int area, const QString &text, int count, int exitCode,
                   const QString &where);

// Reads the variables file: {"variables": [...]} or a bare array of entries
// {"name", "area", "address", "count" (1), "station" (defaultStation)}.
// Fails with kExitVariables naming the entry and the reason.
QList<HostVariable> LoadVariables(DriverBinding &driver, const QString &path, int defaultStation);

// Replaces the driver's read list; returns the number of read blocks.
int HandVariablesToDriver(DriverBinding &driver, const QList<HostVariable> &variables);

}  // namespace velmora_host
