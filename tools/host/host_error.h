// How velmora-host fails: one exit code per kind of failure, and the error
// that carries it up to main, which prints its message on one line.
#pragma once

#include <QString>

namespace velmora_host {

enum ExitCode {
    kExitOk = 0,
    kExitCommFailed = 1,  // a write or one-time read failed, or no reply in time
    kExitUsage = 2,       // bad option, subcommand, argument or value
    kExitLibrary = 3,     // the driver library does not load or lacks an export
    kExitPort = 4,        // the serial port does not open
    kExitVariables = 5,   // the variables file is unreadable or malformed
    kExitAddress = 6,     // an address or range that the driver refuses
};

struct HostError {
    int exitCode;
    QString message;
};

[[noreturn]] inline void Fail(int exitCode, const QString &message) { throw HostError{exitCode, message}; }

}  // namespace velmora_host
