// The columns that every row of a value log carries before the values, in
// their order, CSV header names and JSON keys alike: the log writes them, and
// the report takes a log's other columns for values.
#pragma once

#include <QStringList>

namespace velmora_host {

inline const QStringList &PassColumns() {
    static const QStringList names{"time",  "cycle", "pass_ms", "frames", "retries",
                                   "drops", "late",  "stale",   "unread"};
    return names;
}

}  // namespace velmora_host
