// Reading a run's traces (--trace) and value logs (--log, CSV or JSON
// lines) into a RunRecord. Fields and columns are found by name, so that
// fields and columns added later do not get in the way.
#pragma once

#include "tools/report/report_record.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace velmora_host {

// How many variables a report charts when none are chosen, and how many
// columns of one array variable.
constexpr int kDefaultChartedVariables = 4;
constexpr int kMaxColumnsPerVariable = 8;

// "2026-12-30T09:01:56.434574" as microseconds on a clock that counts the
// wall-clock time as if it were UTC (the trace has no zone); -1 when it is
// no such time.
qint64 TraceTimeUs(const QByteArray &text);

// The value of " key=" in a trace line; empty when it has none. A value in
// double quotes ends at the closing quote, with \" and \\ inside.
QByteArray TraceField(const QByteArray &line, const char *key);
// Every key=value of a line after its first word, in order.
QList<QPair<QString, QString>> TraceFields(const QByteArray &line);

// The fields of an RFC 4180 record; `line` may hold line breaks inside quotes.
QStringList CsvFields(const QByteArray &line);

// Which value columns a report charts: the columns of the variables named in
// `chosen` (a variable's name takes its columns, "name[i]" one of them), or,
// with nothing chosen, of the first few variables not known to be hex or
// text (and, when the trace names the variables, only of those: a log's
// columns of its own, such as counts per pass, are no variables).
// `columns` are the log's value columns in order. Fails with
// kExitUsage naming what no column has.
QList<ValueColumn> ChooseColumns(const QStringList &columns, const QList<VariableNote> &variables,
                                 const QStringList &chosen);

// The variable that a log column belongs to: "recipe[2]" -> "recipe".
QString VariableOfColumn(const QString &column);

// Reads every input into `record`: traces first (their header names the
// variables and formats), then the logs. Fails with kExitUsage when an input
// cannot be read, or when two traces (or two logs) overlap in time; a file
// given twice is read once. Unreadable lines are skipped, counted and named
// in the record's notes.
void ReadReportInputs(const QStringList &paths, const QStringList &chosen, RunRecord *record);

// One trace line into the record (what the live host and the files share).
class TraceReader {
public:
    explicit TraceReader(RunRecord &target) : record(target) {}
    // False for a line that is no trace line (binary bytes, no time): it is skipped.
    bool Line(const QByteArray &line);
    // Ends the trace: late replies counted from discards if it had no late lines.
    void Finish();

private:
    void NoteLine(const QByteArray &line);

    RunRecord &record;
    bool pendingTx = false;
    ExchangeEvent pending;
    bool lateLines = false;
    bool lateSinceRx = true;
    QVector<LateEvent> lateFromDiscards;
};

}  // namespace velmora_host
