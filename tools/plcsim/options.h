// The simulator's command line.
#pragma once

#include <QString>
#include <QStringList>

#include "tools/plcsim/faults.h"

namespace plcsim {

struct Options {
    QString port;  // a real serial device; empty for a pseudo-terminal
    QString link;  // symlink to the pseudo-terminal a host opens
    qint32 baud = 9600;
    bool tagged = false;
    bool demo = false;
    bool fill = false;
    quint32 fillSeed = 0;
    quint64 seed = 1;
    FaultRates rates;
    int delayMs = 0;
    double churn = 0;  // chance that an answered read's bytes get new values
    QString dump;
    quint64 maxFrames = 0;  // 0: no limit
};

// Exit codes of the program.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Parses the arguments (argv[0] first). On --help, or on an error, returns
// false with the text to print in *message and the exit code in *exitCode.
bool ParseOptions(const QStringList &arguments, Options *options, QString *message, int *exitCode);

}  // namespace plcsim
