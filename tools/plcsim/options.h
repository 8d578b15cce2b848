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
    bool paced = false;  // --baud given: a pseudo-terminal's replies take the bytes' line time
    int dataBits = 8;
    QString parity = "none";  // none, even, odd, mark, space
    QString stopBits = "1";   // 1, 1.5, 2
    int turnaroundMs = 0;     // the PLC's pause between a request's end and its reply
    bool tagged = false;
    int station = -1;  // with --tagged: the one station answered; -1 every station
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

// Bits that one character takes on the line: start, data, parity, stop.
double BitsPerCharacter(const Options &options);

// Parses the arguments (argv[0] first). On --help or --version, or on an
// error, returns false with the text to print in *message and the exit code
// in *exitCode.
bool ParseOptions(const QStringList &arguments, Options *options, QString *message, int *exitCode);

}  // namespace plcsim
