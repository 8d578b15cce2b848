// What a commissioning report is made of: the events of one run as the
// trace and the log tell them (or as the running host sees them), before
// they are summed up and thinned out for the page.
#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

namespace velmora_host {

enum class Outcome : quint8 { kAccepted, kRejected, kDropped };

// One frame and what became of its reply; responseMs < 0 when not timed.
struct ExchangeEvent {
    qint64 atUs = 0;
    float responseMs = -1;
    quint8 station = 0;
    Outcome outcome = Outcome::kAccepted;
};

// One read pass: its time and what its bytes need at the baud (< 0: unknown).
struct PassEvent {
    qint64 atUs = 0;
    float ms = 0;
    float lineMs = -1;
};

struct LateEvent {
    qint64 atUs = 0;
    int station = 0;
};

struct LinkEvent {
    qint64 atUs = 0;
    bool lost = true;  // false: reopened
    QString text;
};

enum class ValueState : quint8 { kNotRead, kRead, kStale };

// One charted column of the value log: a single variable or one element of
// an array ("recipe[2]"), a value and a state per log row.
struct ValueColumn {
    QString name;
    QString variable;
    bool numeric = true;
    bool bits = false;
    QVector<double> values;
    QVector<ValueState> states;
};

// A variable as the trace's header names it.
struct VariableNote {
    QString name;
    QString format;  // u16, s16, u32, s32, f32, hex, text; "bits" for bit areas
    int station = 0;
    int area = -1;    // -1: not told (an older trace)
    QString address;  // marked hexadecimal, as the trace writes it
    int count = 0;
};

// One row of a value log: the counts of its pass, -1 where the log has no such column.
struct LogRow {
    qint64 atUs = 0;
    float passMs = -1;
    qint64 frames = -1;
    qint64 retries = -1;
    qint64 drops = -1;
    qint64 late = -1;
};

// One input file: what kind it is, the time it covers and the lines that could not be read.
struct InputFile {
    QString path;
    QString kind;  // "trace", "CSV log", "JSON log"
    qint64 fromUs = -1;
    qint64 toUs = -1;
    qint64 unreadable = 0;
    QList<qint64> unreadableLines;  // the first few, counted from 1
    bool summary = false;           // a trace that ends with the host's summary line
    bool exchanges = false;         // a trace with frames in it
};

// A warning the host gave during the run, as it said it.
struct WarningNote {
    qint64 atUs = 0;
    QString text;
};

struct RunRecord {
    QList<QPair<QString, QString>> settings;  // in the order the host wrote them
    QList<VariableNote> variables;
    QVector<ExchangeEvent> exchanges;
    QVector<PassEvent> passes;
    QVector<LateEvent> late;
    QVector<LinkEvent> links;
    QVector<qint64> rowTimes;  // one per charted row (log rows, and a row at each lost link)
    QList<ValueColumn> columns;
    QVector<LogRow> logRows;  // the value log's rows, with their pass's counts
    QStringList unread;       // variables never read, as the last log row or the running host knows
    bool unreadKnown = false;
    QMap<QString, QString> summary;  // the host's own summary line, when the trace has it
    // True when every frame and link event is in the record (a trace, or the
    // running host); a log alone has only the counts of each pass.
    bool eventsKnown = true;
    QList<WarningNote> warnings;
    QString title;  // given to the report subcommand; else the trace's, if any
    QString site;
    qint64 startUs = -1;
    qint64 endUs = -1;
    QStringList inputs;
    QList<InputFile> files;
    QStringList notes;  // what the inputs did not tell

    // Widens the run's span, and that of the input being read, to take in a time.
    void Span(qint64 us) {
        if (us <= 0) return;
        if (startUs < 0 || us < startUs) startUs = us;
        if (us > endUs) endUs = us;
        if (files.isEmpty()) return;
        InputFile &file = files.last();
        if (file.fromUs < 0 || us < file.fromUs) file.fromUs = us;
        if (us > file.toUs) file.toUs = us;
    }
    QString Setting(const QString &key) const {
        for (const auto &[name, value] : settings)
            if (name == key) return value;
        return QString();
    }
};

// A shown value ("12", "-3.5", "-" or empty for never read) as a number;
// false for what is no number (hex and text formats, never read).
bool NumberOfCell(const QString &cell, double *number);

}  // namespace velmora_host
