// report INPUT... -o FILE: the commissioning report from the traces and logs
// of a run, without a driver or a port.
#include "tools/host/commands.h"

#include "tools/common/files.h"
#include "tools/host/host_error.h"
#include "tools/report/report_build.h"
#include "tools/report/report_inputs.h"

#include <QJsonObject>

namespace velmora_host {

int RunReport(const HostOptions &options) {
    // -o FILE is --report FILE (a short option): what is left are the inputs.
    const QStringList &inputs = options.arguments;
    const QString &output = options.reportFile;
    if (inputs.isEmpty() || output.isEmpty()) Fail(kExitUsage, "usage: report INPUT... -o FILE");
    CheckChartLibrary("report");
    if (!velmora_tools::Writable(output)) Fail(kExitUsage, QString("-o %1: cannot be written").arg(output));
    RunRecord record;
    ReadReportInputs(inputs, options.reportVars, &record);
    if (!options.reportTitle.isEmpty()) record.title = options.reportTitle;
    if (!options.reportSite.isEmpty()) record.site = options.reportSite;
    for (const QString &note : record.notes) PrintError("report: " + note);
    if (record.exchanges.isEmpty() && record.rowTimes.isEmpty())
        Fail(kExitUsage, "report: the inputs hold no trace lines and no log rows");
    const QJsonObject data = ReportData(record);
    WriteReport(output, data);
    const QJsonObject totals = data.value("totals").toObject();
    const auto count = [&totals](const char *key, const QString &noun) {
        const QJsonValue value = totals.value(key);
        return value.isDouble() ? QString("%1 %2").arg(value.toDouble(), 0, 'f', 0).arg(noun)
                                : QString("%1 not in the inputs").arg(noun);
    };
    PrintLine(QString("report %1: %2, %3, %4 log rows, %5, %6")
                  .arg(output, count("frames", "frames"), count("passes", "passes"))
                  .arg(record.logRows.size())
                  .arg(count("late", "late replies"), count("linksLost", "link losses")));
    return kExitOk;
}

}  // namespace velmora_host
