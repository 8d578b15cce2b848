// The real programs as the end-to-end tests run them: velmora-plcsim on a
// pseudo-terminal behind a link path, and velmora-host against it.
#pragma once

#include "tools/plcsim/plc_model.h"

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

namespace host_test {

bool ProgramsBuilt();

// "key=value" fields of a line such as the summary or the simulator's stats.
QMap<QString, qint64> Fields(const QString &line);

// The simulator, started with --link DIR/NAME and --dump DIR/NAME.dump.
class Simulator {
public:
    Simulator(const QString &directory, const QString &name, const QStringList &arguments);
    ~Simulator();

    bool Ready() const { return !linkPath.isEmpty(); }
    QString Port() const { return linkPath; }
    // Stops it with SIGTERM and returns the fields of its stats line.
    QMap<QString, qint64> Stop();
    // Waits until it ends on its own (--max-frames) and returns its stats;
    // returns early when `host` (if given) has ended, since then nothing is
    // left to serve.
    QMap<QString, qint64> WaitForEnd(int timeoutMs, QProcess *host = nullptr);
    // The dump that it wrote when it stopped: "station S area A" -> bytes.
    QMap<QString, QByteArray> Dump() const;
    // What it said on stderr, once it has stopped.
    QString Errors() { return errors += QString::fromLocal8Bit(process.readAllStandardError()); }

private:
    QMap<QString, qint64> Stats();

    QProcess process;
    QString linkPath;
    QString dumpPath;
    QString errors;
};

struct HostRun {
    int exitCode = -1;
    bool finished = false;
    QStringList out;  // stdout lines
    QString err;
    QMap<QString, qint64> summary;  // fields of the last stdout line
};

// Runs velmora-host to its end with the driver library and the given
// arguments, in `workingDirectory` if one is given.
HostRun RunHost(const QStringList &arguments, int timeoutMs = 60000,
                const QString &workingDirectory = QString());

constexpr int kLongTimeoutMs = 600000;  // the longest --timeout: ten minutes
constexpr int kWaitMs = 30000;          // far inside that timeout, and a bound for any wait here

// velmora-host started with the driver library and left running.
void StartHost(QProcess &host, const QStringList &arguments);
// Reads the process's stdout (or stderr) until a line that starts with (or
// contains) `text`; false after timeoutMs.
bool LineArrives(QProcess &process, const QString &text, int timeoutMs = kWaitMs, bool stderrLine = false);
// SIGINT, then the end of the process; false when it did not end in time.
bool Interrupt(QProcess &process, int timeoutMs = kWaitMs);

// A PLC that the test plays by hand on a pseudo-terminal: it sees the host's
// frame arrive and answers what the case wants, or nothing.
class HandPlc {
public:
    HandPlc();
    ~HandPlc();
    HandPlc(const HandPlc &) = delete;
    HandPlc &operator=(const HandPlc &) = delete;

    bool Ready() const { return slave >= 0; }
    QString Path() const { return path; }
    // Waits for the host's first bytes and takes them; false after timeoutMs
    // or as soon as `host` (if given) has ended.
    bool FrameArrives(int timeoutMs, QProcess *host = nullptr);
    bool Send(const QByteArray &bytes);

private:
    int master = -1;
    int slave = -1;
    QString path;
};

// The host's --dump lines: "station S area A address 0xTEXT" -> values digits
// ("-" per bit point and "----" per word never read).
QMap<QString, QString> ReadHostDump(const QString &path);

QString DumpKey(int station, int area, const QString &addressText);

// What the host should show for a range of a memory: one digit per bit point,
// four hex digits per word.
QString ExpectedDigits(const plcsim::Memory &memory, int area, int address, int count);

// The simulator's dump line for one area of a memory, as bytes.
QByteArray AreaBytes(const plcsim::Memory &memory, int area);

// Values of the host's "AREA:ADDRESS  v v v" rows, in order.
QVector<quint16> RowValues(const QStringList &lines, bool hex = false);

// The non-empty lines of a file; none when it cannot be read.
QStringList FileLines(const QString &path);

// A variables file in DIR with the given JSON entries; returns its path.
QString WriteVariables(const QString &directory, const QString &name, const QStringList &entries);
QString Entry(const QString &name, int station, int area, const QString &addressText, int count);

}  // namespace host_test
