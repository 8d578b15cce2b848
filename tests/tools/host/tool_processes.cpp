// Starting, stopping and reading the programs under test.
#include "tests/tools/host/tool_processes.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace host_test {
namespace {

// The waits here are bounds for a loaded machine, not expected times: each returns as soon as its
// condition holds.
constexpr int kStartWaitMs = 10000;
constexpr int kStopWaitMs = 10000;
// Length of one slice in the waiting loops. Between slices they look at the clock and at other
// processes, so a wait can overrun its timeout by a slice or two.
constexpr int kPollMs = 50;

QStringList Lines(const QByteArray &bytes) {
    // Text that ends in a newline splits into one empty string too many: "a\nb\n" gives "a", "b"
    // and "". Dropping that last one also turns empty input into an empty list. Blank lines
    // further up stay.
    QStringList lines = QString::fromLocal8Bit(bytes).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// A QProcess learns of its end only while it waits: a short wait, then its state.
bool HasEnded(QProcess &process) {
    // The result is not used because waitForFinished() also returns false for a process that had
    // already ended. A process that never started counts as ended too.
    process.waitForFinished(kPollMs);
    return process.state() == QProcess::NotRunning;
}

}  // namespace

bool ProgramsBuilt() {
    return QFile::exists(VELMORA_HOST_PATH) && QFile::exists(VELMORA_PLCSIM_PATH) &&
           QFile::exists(VELMORA_LIBRARY_PATH);
}

QMap<QString, qint64> Fields(const QString &line) {
    QMap<QString, qint64> fields;
    for (const QString &word : line.split(' ', Qt::SkipEmptyParts)) {
        const int equals = word.indexOf('=');
        // A word without "=", such as the leading "stats", is skipped, and so is one with an empty
        // key. Values pass through double and lose their fraction, so "ms=12.7" is stored as 12;
        // text that is no number becomes 0, and a repeated key keeps its last value.
        if (equals > 0) fields[word.left(equals)] = static_cast<qint64>(word.mid(equals + 1).toDouble());
    }
    return fields;
}

Simulator::Simulator(const QString &directory, const QString &name, const QStringList &arguments)
    : dumpPath(directory + "/" + name + ".dump") {
    process.setProgram(VELMORA_PLCSIM_PATH);
    process.setArguments(QStringList{"--link", directory + "/" + name, "--dump", dumpPath} + arguments);
    process.start();
    // Returning here leaves linkPath empty, which is what Ready() reports as failure.
    if (!process.waitForStarted(kStartWaitMs)) return;
    // A simulator that refuses its link ends at once, without the line.
    QElapsedTimer clock;
    clock.start();
    // The state only changes while the process is waited on, so the short wait in the body also
    // lets the loop notice an early end.
    while (!process.canReadLine() && process.state() == QProcess::Running && clock.elapsed() < kStartWaitMs)
        process.waitForReadyRead(kPollMs);
    // Without any output this reads an empty string, and Ready() stays false.
    linkPath = QString::fromLocal8Bit(process.readLine()).trimmed();
}

Simulator::~Simulator() {
    if (process.state() == QProcess::NotRunning) return;
    // SIGKILL cannot be caught, so a simulator still running here gets no chance to report. A test
    // that wants the stats or the dump calls Stop() first.
    process.kill();
    process.waitForFinished(kStopWaitMs);
}

QMap<QString, qint64> Simulator::Stats() {
    // Reading empties the buffer, so a stats line is returned once: a later call sees only what
    // has been written since.
    const QStringList lines = Lines(process.readAllStandardOutput());
    for (int i = lines.size() - 1; i >= 0; --i) {
        if (lines[i].startsWith("stats ")) return Fields(lines[i]);
    }
    return {};
}

QMap<QString, qint64> Simulator::Stop() {
    // For a simulator that has already ended this skips the signal and just collects the output
    // still unread.
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        process.waitForFinished(kStopWaitMs);
    }
    return Stats();
}

QMap<QString, qint64> Simulator::WaitForEnd(int timeoutMs, QProcess *host) {
    QElapsedTimer clock;
    clock.start();
    while (!process.waitForFinished(kPollMs) && clock.elapsed() < timeoutMs) {
        // Each round gives the simulator one slice and then the host one. If the host ends first,
        // the simulator is still running and has printed no stats line, so the result is empty;
        // the caller can still use Stop().
        if (host && HasEnded(*host)) break;
    }
    return Stats();
}

QMap<QString, QByteArray> Simulator::Dump() const {
    QMap<QString, QByteArray> dump;
    QFile file(dumpPath);
    if (!file.open(QIODevice::ReadOnly)) return dump;
    for (const QString &line : Lines(file.readAll())) {
        const QStringList words = line.split(' ');
        // "station 0 area 7 0a0b" becomes the key "station 0 area 7" with the bytes 0a and 0b.
        // Lines with another number of words are skipped.
        if (words.size() == 5) dump[words.mid(0, 4).join(' ')] = QByteArray::fromHex(words[4].toLatin1());
    }
    return dump;
}

HostRun RunHost(const QStringList &arguments, int timeoutMs, const QString &workingDirectory) {
    QProcess process;
    if (!workingDirectory.isEmpty()) process.setWorkingDirectory(workingDirectory);
    process.setProgram(VELMORA_HOST_PATH);
    process.setArguments(QStringList{"--lib", VELMORA_LIBRARY_PATH} + arguments);
    process.start();
    HostRun run;
    // The start is awaited separately so that a slow launch does not use up the caller's timeout.
    run.finished = process.waitForStarted(kStartWaitMs) && process.waitForFinished(timeoutMs);
    if (!run.finished) {
        // The host has to be gone before its output is collected and the QProcess is destroyed.
        process.kill();
        process.waitForFinished(kStopWaitMs);
    }
    // exitCode() means something only after a normal exit; a host that crashed or was killed above
    // gets -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = Lines(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    // The summary counts only as the very last line. Otherwise the map stays empty and value()
    // returns its default.
    if (!run.out.isEmpty() && run.out.last().startsWith("summary ")) run.summary = Fields(run.out.last());
    return run;
}

void StartHost(QProcess &host, const QStringList &arguments) {
    host.setProgram(VELMORA_HOST_PATH);
    host.setArguments(QStringList{"--lib", VELMORA_LIBRARY_PATH} + arguments);
    host.start();
    // The result is not passed on: a host that failed to start is in the state NotRunning, which
    // HasEnded() and LineArrives() treat as an end.
    host.waitForStarted(kStartWaitMs);
}

bool LineArrives(QProcess &process, const QString &text, int timeoutMs, bool stderrLine) {
    // canReadLine() and readLine() work on the current channel, and the choice outlasts this call.
    process.setReadChannel(stderrLine ? QProcess::StandardError : QProcess::StandardOutput);
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Buffered lines are used up before the clock and the state are checked, so the last words
        // of a process that has ended are still found. Lines read are gone, so successive calls
        // must ask for texts in the order in which they are printed.
        while (process.canReadLine()) {
            const QString line = QString::fromLocal8Bit(process.readLine());
            if (line.startsWith(text) || line.contains(text)) return true;
        }
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0 || process.state() == QProcess::NotRunning) return false;
        // The slice shrinks near the end: with 20 ms left it waits 20 ms, not 50.
        process.waitForReadyRead(static_cast<int>(qMin<qint64>(left, kPollMs)));
    }
}

bool Interrupt(QProcess &process, int timeoutMs) {
    // The POSIX call, because QProcess itself offers only SIGTERM and SIGKILL.
    kill(static_cast<pid_t>(process.processId()), SIGINT);
    if (process.waitForFinished(timeoutMs)) return true;
    // Even when the answer is false, the process is not left running behind the test.
    process.kill();
    process.waitForFinished(kStopWaitMs);
    return false;
}

HandPlc::HandPlc() {
    // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal.
    master = posix_openpt(O_RDWR | O_NOCTTY);
    // The slave side can be opened only after grantpt() and unlockpt(). On failure slave stays -1,
    // so Ready() is false, and the destructor closes a master that was opened.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    // ptsname() returns a static buffer that its next call may overwrite, hence the copy.
    path = QString::fromLocal8Bit(ptsname(master));
    // Held open so that the master does not report a hang-up before the host opens the line.
    slave = open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
}

HandPlc::~HandPlc() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
}

bool HandPlc::FrameArrives(int timeoutMs, QProcess *host) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        pollfd polled{master, POLLIN, 0};
        const int got = poll(&polled, 1, kPollMs);
        if (got == 1 && (polled.revents & POLLIN) != 0) {
            char bytes[256];
            // One read of at most 256 bytes, whose content is discarded. Anything that arrives
            // later is left for the next call.
            return read(master, bytes, sizeof bytes) > 0;
        }
        if (got < 0 || clock.elapsed() >= timeoutMs) return false;
        if (host && HasEnded(*host)) return false;
    }
}

bool HandPlc::Send(const QByteArray &bytes) {
    // A partial write counts as failure, as does the -1 of an error.
    return write(master, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
}

QString DumpKey(int station, int area, const QString &addressText) {
    // Must match the first group of the pattern in ReadHostDump() character for character, since
    // it is used to look up that map. The address text comes without its "0x".
    return QString("station %1 area %2 address 0x%3").arg(station).arg(area).arg(addressText);
}

QMap<QString, QString> ReadHostDump(const QString &path) {
    static const QRegularExpression line(
        "^(station \\d+ area \\d+ address \\S+) count \\d+ values (\\S+) name \\S+ state \\S+$");
    QMap<QString, QString> dump;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return dump;
    for (const QString &text : Lines(file.readAll())) {
        const QRegularExpressionMatch match = line.match(text);
        if (match.hasMatch()) dump[match.captured(1)] = match.captured(2);
    }
    return dump;
}

QString ExpectedDigits(const plcsim::Memory &memory, int area, int address, int count) {
    QString digits;
    for (int i = 0; i < count; ++i) {
        // Nothing separates the values. Words are padded, in lower case: 0x1234 and 0x2A give
        // "1234002a".
        digits += plcsim::IsBitArea(area)
                      ? QString::number(memory.bit(area, address + i) ? 1 : 0)
                      : QString("%1").arg(memory.word(area, address + i), 4, 16, QChar('0'));
    }
    return digits;
}

QByteArray AreaBytes(const plcsim::Memory &memory, int area) {
    QByteArray bytes;
    // The qualified name is the area's size; unqualified, it would find this function.
    for (int i = 0; i < plcsim::AreaBytes(area); ++i) bytes.append(static_cast<char>(memory.byte(area, i)));
    return bytes;
}

QVector<quint16> RowValues(const QStringList &lines, bool hex) {
    // "7:0x1F  0 4660" yields 0 and 4660. Other output lines do not match and are passed over.
    static const QRegularExpression row("^\\d+:0x[0-9A-F]+  (.*)$");
    QVector<quint16> values;
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = row.match(line);
        if (!match.hasMatch()) continue;
        for (const QString &value : match.captured(1).split(' '))
            values << value.toUShort(nullptr, hex ? 16 : 10);
    }
    return values;
}

QStringList FileLines(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Unlike Lines(), this drops every empty line, so last() is the last line with text.
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

QString Entry(const QString &name, int station, int area, const QString &addressText, int count) {
    // Name and address are inserted without JSON escaping, so they must hold no quotes or
    // backslashes.
    return QString("{\"name\": \"%1\", \"station\": %2, \"area\": %3, \"address\": \"%4\", \"count\": %5}")
        .arg(name)
        .arg(station)
        .arg(area)
        .arg(addressText)
        .arg(count);
}

QString WriteVariables(const QString &directory, const QString &name, const QStringList &entries) {
    const QString path = directory + "/" + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        // The temporary stream flushes when it is destroyed at the end of this statement, while
        // the file is still open. Without entries the array is empty.
        QTextStream(&file) << "{\"variables\": [\n  " << entries.join(",\n  ") << "\n]}\n";
    }
    return path;
}

}  // namespace host_test
