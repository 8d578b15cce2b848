// report INPUT... -o FILE: the commissioning report from the traces and logs
// of a run, without a driver or a port.
#include "tools/host/commands.h"

#include "tools/common/files.h"
#include "tools/host/host_error.h"
#include "tools/host/report_build.h"
#include "tools/host/report_inputs.h"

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
    if (record.exchanges.isEmpty() && record.rowTimes.isEmpty())
        Fail(kExitUsage, "report: the inputs hold no trace lines and no log rows");
    WriteReport(output, ReportData(record));
    PrintLine(QString("report %1: %2 frames, %3 passes, %4 log rows, %5 late replies, %6 link losses")
                  .arg(output)
                  .arg(record.exchanges.size())
                  .arg(record.passes.isEmpty() ? record.LogRows() : record.passes.size())
                  .arg(record.LogRows())
                  .arg(record.late.size())
                  .arg(std::count_if(record.links.cbegin(), record.links.cend(),
                                     [](const LinkEvent &event) { return event.lost; })));
    return kExitOk;
}

}  // namespace velmora_host
