// The report's side of a running host: the lines that the trace gains so
// that a report can be made from it (the run's settings and variables, each
// read pass, each late reply, the summary), and the report that --report
// writes at the end of a run from what the loop saw.
#pragma once

#include "tools/host/comm_loop.h"
#include "tools/host/options.h"
#include "tools/report/report_record.h"
#include "tools/host/variables.h"

namespace velmora_host {

// The run's settings as (key, value), the driver library identified by its
// path, size and SHA-256 (the library tells no version of its own).
QList<QPair<QString, QString>> RunSettings(const HostOptions &options, const QList<HostVariable> &variables);

// "run t=... key=value ...": values with spaces or quotes in double quotes.
QString RunLine(const QList<QPair<QString, QString>> &settings);
// "var name=N station=S area=A address=0xADDRESS count=N format=F" (F "bits" for bit areas).
QString VariableLine(const HostVariable &variable);
// "pass t=... cycle=N ms=X line_ms=Y": a read pass as the host counted it,
// at the time its last reply was judged.
QString PassLine(const PassRecord &pass);
// "late t=... station=S": a late reply counted.
QString LateLine(int station);
// "warning t=... text=...": a warning the host gave, at the time it gave it.
QString WarningLine(qint64 atUs, const QString &text);
// "summary t=... frames=..." from the host's summary line.
QString SummaryTraceLine(const QString &summaryLine);

// Collects the run for the report while the loop runs.
class ReportRecorder {
public:
    ReportRecorder(const HostOptions &options, DriverBinding &driver, CommLoop &loop,
                   const QList<HostVariable> &variables);
    // Writes the report (fails with kExitUsage when it cannot).
    void Write(const QString &path, const QString &summaryLine);

private:
    void AddRow(qint64 atUs);

    DriverBinding &driver;
    CommLoop &loop;
    const QList<HostVariable> variables;  // a copy: the caller's list may not outlive the run
    QList<const HostVariable *> charted;  // into `variables`, per record column
    RunRecord record;
};

}  // namespace velmora_host
