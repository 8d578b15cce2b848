// How velmora-host fails: one exit code per kind of failure, and the error
// that carries it up to main, which prints its message on one line.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace velmora_host {

enum ExitCode {
    kExitOk = 0,
    kExitCommFailed = 1,     // a write, read or one-time read failed, or no frame or reply in time
    kExitUsage = 2,          // bad option, subcommand, argument, value or output file
    kExitLibrary = 3,        // the driver library does not load or lacks an export
    kExitPort = 4,           // the serial port does not open or is in use
    kExitVariables = 5,      // the variables file is unreadable or malformed
    kExitAddress = 6,        // an address or range that the driver refuses
    kExitLinkLost = 7,       // the link was lost during the run
    kExitInterrupted = 130,  // read, write or once ended by Ctrl-C or SIGTERM
};

struct HostError {
    int exitCode;
    QString message;
};

// One line on stdout at once, so that a reader of a pipe sees it live; one
// "velmora-host: ..." line on stderr.
void PrintLine(const QString &line);
void PrintError(const QString &message);
// Like PrintError, for a note that is no warning: not kept as LastMessage.
void PrintNote(const QString &message);
// The last message PrintError printed, so that a live screen that redraws
// over stderr can keep it in sight; empty before the first.
QString LastMessage();
// Every message that PrintError printed, in order, with the wall-clock time
// (microseconds since the epoch) it was printed: the run's warnings, for its trace and report.
QList<QPair<qint64, QString>> Warnings();

[[noreturn]] inline void Fail(int exitCode, const QString &message) { throw HostError{exitCode, message}; }

}  // namespace velmora_host
