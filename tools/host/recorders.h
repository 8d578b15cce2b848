// What a run leaves behind besides its output: the trace of every frame and
// reply, and the log of values, one row per read cycle.
#pragma once

#include "tools/host/comm_loop.h"
#include "tools/host/variables.h"

#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QString>

#include <memory>

namespace velmora_host {

// The result code as a person reads it: "accepted", "rejected, resent",
// "dropped: no reply" and so on.
QString ResultName(int resultCode);

// tx/rx lines per exchange, discard lines, link events, and for reports a
// pass line per read pass and a late line per late reply; wall-clock times
// in microseconds, addresses in the address text a host types. A file trace
// is kept in memory and written at each pass, each second, and at the end
// (a stop signal ends the run, and so the trace, in order); on stdout each
// line goes at once, in order with the other output.
class Tracer {
public:
    // "-" writes to stdout.
    Tracer(const QString &path, CommLoop &loop);
    ~Tracer();
    Tracer(const Tracer &) = delete;
    Tracer &operator=(const Tracer &) = delete;

    static QByteArray TxLine(const ExchangeRecord &record);
    static QByteArray RxLine(const ExchangeRecord &record);
    static QString UnjudgedLine(const ExchangeRecord &record, const CommLoop &loop);
    void Write(const QString &line);
    // What is kept, to the file.
    void Flush();

private:
    void Append(const QByteArray &line);
    void TakePendingRx();
    void FlushIfDue();

    QFile file;
    bool immediate = false;  // stdout: every line at once
    QByteArray kept;
    ExchangeRecord pendingRx;  // judged, its line not made yet
    bool rxPending = false;
    QElapsedTimer sinceFlush;
};

// A row after each read pass: the pass's own columns (PassFields), then every
// variable's values; CSV (RFC 4180) with a header, or JSON lines. Values
// never read are empty (CSV) or null (JSON). An existing file is appended to
// with `append` (its header must be the same), otherwise it is replaced.
class CycleLog {
public:
    CycleLog(const QString &path, const QString &format, bool append, DriverBinding &driver, CommLoop &loop,
             const QList<HostVariable> &variables);

    // "time,cycle,pass_ms,...": the header of the CSV form.
    QString CsvHeader() const;

private:
    void WriteRow(const PassRecord &pass);
    QString CsvRow(const PassRecord &pass);
    QString JsonRow(const PassRecord &pass);

    QFile file;
    const bool json;
    DriverBinding &driver;
    CommLoop &loop;
    const QList<HostVariable> variables;
};

}  // namespace velmora_host
