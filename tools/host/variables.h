// The host's variables: read from a JSON file, checked against the driver's
// address rules, and handed to the driver as its read list.
#pragma once

#include "tools/host/driver_binding.h"
#include "tools/host/formats.h"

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
    ValueFormat format;  // how its words are shown
};

// The largest variables file read; anything bigger is refused unread.
constexpr qint64 kMaxVariablesFileBytes = 1 << 20;

// Checks an address text and count for an area and returns the converted
// address. Fails with exitCode, the message starting with `where`, when the
// text is not hexadecimal, the driver refuses it, or the range leaves the area.
int ResolveAddress(DriverBinding &driver, int area, const QString &text, int count, int exitCode,
                   const QString &where);

// Reads the variables file: {"variables": [...]} or a bare array of entries
// {"name", "area", "address", "count" (1), "station" (defaultStation),
// "format" and "word_order" (defaultFormat)}. Fails with kExitVariables
// naming the entry and the reason; refuses what is not a regular file, a
// file above kMaxVariablesFileBytes, an empty list, names that are not
// printable words and names given twice.
QList<HostVariable> LoadVariables(DriverBinding &driver, const QString &path, int defaultStation,
                                  const ValueFormat &defaultFormat);

// Fails with `exitCode` when a 32-bit format does not get whole pairs of
// words, or a bit area gets a format other than the default.
void CheckFormatFits(int area, int count, const ValueFormat &format, int exitCode, const QString &where);

// Replaces the driver's read list; returns the number of read blocks.
int HandVariablesToDriver(DriverBinding &driver, const QList<HostVariable> &variables);

}  // namespace velmora_host
