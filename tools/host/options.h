// The command line of velmora-host: driver settings, serial line settings,
// the subcommand and its arguments.
#pragma once

#include "tools/host/formats.h"

#include <QString>
#include <QStringList>

namespace velmora_host {

struct LineSettings {
    QString port;
    int baud = 9600;
    QString parity = "none";  // none, even, odd, mark, space
    int dataBits = 8;
    QString stopBits = "1";  // 1, 1.5, 2
    int timeoutMs = 300;     // reply timeout beyond the line time of the bytes
    bool rs485 = false;      // RTS on while a frame goes out, off after it
    int rtsDelayMs = 0;      // before the first and after the last byte, with --rs485
};

struct DriverSettings {
    QString library;
    int blockLimit = 64;
    int retryLimit = 3;
    int station = 0;
    bool multiStation = false;
    bool tagged = false;
    int runMode = 2;
    int localTag = 0;
};

struct HostOptions {
    DriverSettings driver;
    LineSettings line;
    QString varsFile;
    QString dumpFile;
    QString summaryFile;     // the summary line also goes here, for scripts
    QString logFile;         // one row of values per read cycle
    QString logFormat;       // csv or json; empty: from the file's extension
    bool appendLog = false;  // an existing log is added to
    bool forceLog = false;   // an existing log is replaced
    QString traceFile;       // trace lines of every exchange; "-" for stdout
    QString reportFile;      // the commissioning report (HTML) written at the end
    QStringList reportVars;  // the variables that the report charts; empty: the first few
    QString reportTitle;     // the report's title and site line; kept in the trace for later reports
    QString reportSite;
    double seconds = 0;    // 0: no time limit (read, write, once: a default limit)
    qint64 frames = 0;     // 0: no frame limit
    qint64 cycles = 0;     // 0: no cycle limit
    int intervalMs = 400;  // a refresh that does not beat in step with 500 ms blinks
    int pollMs = 0;        // pause after each read cycle
    ValueFormat format;    // of values without a format of their own
    bool full = false;     // plain watch lines with whole arrays
    bool lines = false;    // read and once: one value per line, led by its address
    QString command;
    QStringList arguments;
};

// Parses the arguments after the program name; fails with kExitUsage.
HostOptions ParseOptions(const QStringList &arguments);

// Fails with kExitUsage, before anything runs, when an output file given on
// the command line cannot be written.
void CheckOutputFiles(const HostOptions &options);

QString UsageText();
QString VersionText();

}  // namespace velmora_host
