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
};

struct RunRecord {
    QList<QPair<QString, QString>> settings;  // in the order the host wrote them
    QList<VariableNote> variables;
    QVector<ExchangeEvent> exchanges;
    QVector<PassEvent> passes;
    QVector<LateEvent> late;
    QVector<LinkEvent> links;
    QVector<qint64> rowTimes;  // one per value log row, and one per link loss (its values stale)
    int linkLossRows = 0;      // of rowTimes, those added at link losses
    QList<ValueColumn> columns;
    QMap<QString, QString> summary;  // the host's own summary line, when the trace has it
    qint64 startUs = -1;
    qint64 endUs = -1;
    QStringList inputs;
    QStringList notes;  // what the inputs did not tell

    // Widens the run's span to take in a time.
    void Span(qint64 us) {
        if (us <= 0) return;
        if (startUs < 0 || us < startUs) startUs = us;
        if (us > endUs) endUs = us;
    }
    // The rows that the logs had: the read passes they tell of.
    int LogRows() const { return static_cast<int>(rowTimes.size()) - linkLossRows; }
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
