// velmora-host: a small HMI-like runtime that loads the velmora driver and
// drives a serial line with it.
#include "tools/host/commands.h"
#include "tools/host/host_error.h"
#include "tools/host/report_build.h"

#include <QCoreApplication>
#include <QMap>

#include <cstdio>
#include <functional>

namespace {

using velmora_host::Session;

const QMap<QString, std::function<int(Session &)>> &Subcommands() {
    static const QMap<QString, std::function<int(Session &)>> table = {
        {"watch", velmora_host::RunWatch}, {"read", velmora_host::RunRead},
        {"write", velmora_host::RunWrite}, {"once", velmora_host::RunOnce},
        {"trace", velmora_host::RunTrace},
    };
    return table;
}

void Print(const QString &text, FILE *stream) {
    const QByteArray bytes = text.toLocal8Bit();
    fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

bool WantsHelp(const QStringList &arguments) {
    return arguments.contains("--help") || arguments.contains("-h") || arguments.contains("help");
}

int Main(const QStringList &arguments) {
    if (arguments.isEmpty() || WantsHelp(arguments)) {
        Print(velmora_host::UsageText(), arguments.isEmpty() ? stderr : stdout);
        return arguments.isEmpty() ? velmora_host::kExitUsage : velmora_host::kExitOk;
    }
    if (arguments.contains("--version")) {
        Print(velmora_host::VersionText(), stdout);
        return velmora_host::kExitOk;
    }
    velmora_host::HostOptions options = velmora_host::ParseOptions(arguments);
    if (options.command == "report") return velmora_host::RunReport(options);
    if (!Subcommands().contains(options.command)) {
        velmora_host::Fail(velmora_host::kExitUsage,
                           QString("unknown subcommand \"%1\" (see --help)").arg(options.command));
    }
    if (options.command == "trace" && options.traceFile.isEmpty()) options.traceFile = "-";
    velmora_host::CheckOutputFiles(options);
    if (!options.reportFile.isEmpty()) velmora_host::CheckChartLibrary("--report");
    if (options.driver.library.isEmpty())
        options.driver.library = QStringLiteral(VELMORA_HOST_DEFAULT_LIBRARY);
    Session session(options);
    velmora_host::InstallStopHandlers();
    return Subcommands().value(options.command)(session);
}

}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    try {
        return Main(arguments);
    } catch (const velmora_host::HostError &error) {
        velmora_host::PrintError(error.message);
        return error.exitCode;
    }
}
