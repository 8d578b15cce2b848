// velmora-host: a small HMI-like runtime that loads the velmora driver and
// drives a serial line with it.
#include "tools/host/commands.h"
#include "tools/host/host_error.h"
#include "tools/report/report_build.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMap>

#include <cstdio>
#include <functional>

namespace {

using velmora_host::Session;

// Every command that runs on a Session. The report command is not among them, because Main handles
// it before the lookup; a new entry here also needs its line in UsageText.
const QMap<QString, std::function<int(Session &)>> &Subcommands() {
    static const QMap<QString, std::function<int(Session &)>> table = {
        {"watch", velmora_host::RunWatch}, {"read", velmora_host::RunRead},
        {"write", velmora_host::RunWrite}, {"once", velmora_host::RunOnce},
        {"trace", velmora_host::RunTrace}, {"scan", velmora_host::RunScan},
    };
    return table;
}

// Writes the text as it is, adding no newline, so the texts passed in carry their own.
void Print(const QString &text, FILE *stream) {
    const QByteArray bytes = text.toLocal8Bit();
    fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

// The driver beside the program first, so that a copied host with its
// library loads that one (or ../lib when installed); then the library of
// the build tree.
QString DefaultLibrary() {
    // The build tree path serves twice: its file name is what is looked for near the program, and
    // the full path is the last candidate.
    const QString built = QStringLiteral(VELMORA_HOST_DEFAULT_LIBRARY);
    const QString name = QFileInfo(built).fileName();
    const QString programDir = QCoreApplication::applicationDirPath();
    // An installed host finds the library in ../lib.
    for (const QString &candidate : {programDir + "/" + name, programDir + "/../lib/" + name, built}) {
        // A directory of that name is passed over. If no candidate is a file, the result is empty,
        // which the callers test for.
        if (QFileInfo(candidate).isFile()) return QFileInfo(candidate).absoluteFilePath();
    }
    return QString();
}

bool WantsHelp(const QStringList &arguments) {
    return arguments.contains("--help") || arguments.contains("-h") || arguments.contains("help");
}

int Main(const QStringList &arguments) {
    // Help and version are handled before ParseOptions, which knows neither option and would
    // refuse them. A bare call prints the same usage, but to stderr and with the usage exit code.
    if (arguments.isEmpty() || WantsHelp(arguments)) {
        Print(velmora_host::UsageText(), arguments.isEmpty() ? stderr : stdout);
        return arguments.isEmpty() ? velmora_host::kExitUsage : velmora_host::kExitOk;
    }
    if (arguments.contains("--version")) {
        const int lib = static_cast<int>(arguments.indexOf("--lib"));
        const QString library = lib >= 0 ? arguments.value(lib + 1) : DefaultLibrary();
        Print(velmora_host::VersionText() +
                  QString("driver %1\n").arg(library.isEmpty() ? "not found" : library),
              stdout);
        return velmora_host::kExitOk;
    }
    velmora_host::HostOptions options = velmora_host::ParseOptions(arguments);
    // A report is built from files of earlier runs, so it branches off before the library search
    // and the session.
    if (options.command == "report") return velmora_host::RunReport(options);
    if (!Subcommands().contains(options.command)) {
        velmora_host::Fail(velmora_host::kExitUsage,
                           QString("unknown subcommand \"%1\" (see --help)").arg(options.command));
    }
    // Must come before CheckOutputFiles: a trace without a file gets "-", which that check lets
    // through for --trace.
    if (options.command == "trace" && options.traceFile.isEmpty()) options.traceFile = "-";
    // Output paths and the chart library are checked before the session exists, so a bad path ends
    // the run at once instead of after the measuring.
    velmora_host::CheckOutputFiles(options);
    if (!options.reportFile.isEmpty()) velmora_host::CheckChartLibrary("--report");
    if (options.driver.library.isEmpty()) options.driver.library = DefaultLibrary();
    if (options.driver.library.isEmpty())
        velmora_host::Fail(velmora_host::kExitLibrary,
                           "no driver library beside the program nor in the build tree; "
                           "give one with --lib PATH");
    Session session(options);
    velmora_host::InstallStopHandlers();
    return Subcommands().value(options.command)(session);
}

}  // namespace

int main(int argc, char *argv[]) {
    // Has to exist before the arguments and the program's directory are asked for; DefaultLibrary
    // relies on the latter.
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    // Drops the program name, so that an empty list means nothing was typed.
    arguments.removeFirst();
    // Fail throws from any depth below. Catching here unwinds the stack, so a Session in Main is
    // destroyed before the exit code is returned.
    try {
        return Main(arguments);
    } catch (const velmora_host::HostError &error) {
        velmora_host::PrintError(error.message);
        return error.exitCode;
    }
}
