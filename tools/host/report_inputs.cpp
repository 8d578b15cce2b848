// Traces and value logs read for a report, by field and column name.
#include "tools/host/report_inputs.h"

#include "driver/codes.h"
#include "tools/host/host_error.h"
#include "tools/host/log_columns.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace velmora_host {
namespace {

// Rebuilds a run from its trace and value logs into one RunRecord for the report. Each input is
// sorted by its first bytes; traces are read at once, line by line, while logs wait, because
// choosing and typing their columns needs the variables that the traces name. CSV and JSON logs
// are both reduced to names, cells and stale variables and go through one LogReader, which keeps
// every column as long as the list of row times. Link losses are added as extra rows at the very
// end, when both the events and the rows are known.
constexpr qint64 kMicrosecondsPerSecond = 1000000;
constexpr qint64 kSecondsPerDay = 86400;
constexpr int kFractionDigits = 6;

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
qint64 DaysFromCivil(qint64 year, qint64 month, qint64 day) {
    // Counts years from March, so that a leap day is the last day of its year and the month
    // formula needs no leap case; January and February belong to the year before.
    year -= month <= 2 ? 1 : 0;
    // Integer division rounds towards zero, so a negative year is shifted by 399 to land in the
    // 400-year era below it.
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const qint64 yearOfEra = year - era * 400;
    // The term gives the days before each month counted from March: March 0, April 31, May 61.
    const qint64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era has 146097 days, and 719468 is the count at 1970-01-01. That date becomes year 1969,
    // era 4, year 369 of it, day 306: 584388 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

// Digits text[from, from + count) as a number; -1 when one is not a digit.
qint64 DigitsAt(const QByteArray &text, int from, int count) {
    // Text that ends too early gives -1 as well, so callers need no length test of their own.
    if (from + count > text.size()) return -1;
    qint64 value = 0;
    for (int i = from; i < from + count; ++i) {
        const char c = text.at(i);
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool IsTimeLayout(const QByteArray &text) {
    // The size test must come first, since it covers the fixed positions indexed after it. Just
    // the separators are looked at here; TraceTimeUs finds out whether digits stand between them.
    return text.size() >= 19 && text[4] == '-' && text[7] == '-' && text[10] == 'T' && text[13] == ':' &&
           text[16] == ':';
}

Outcome OutcomeOfCode(int code) {
    switch (velmora::ClassOfResult(code)) {
        case velmora::ResultClass::Accepted:
            return Outcome::kAccepted;
        case velmora::ResultClass::Rejected:
            return Outcome::kRejected;
        case velmora::ResultClass::Dropped:
            break;
    }
    return Outcome::kDropped;
}

// The time of a line whose t= stands anywhere (link events have it last).
qint64 LineTime(const QByteArray &line) { return TraceTimeUs(TraceField(line, "t")); }

bool OpenInput(QFile &file, const QString &path) {
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(kExitUsage, QString("%1: cannot be read: %2").arg(path, file.errorString()));
    return true;
}

// A log's value columns and, per row, their cells: what the CSV and JSON logs share.
class LogReader {
public:
    LogReader(RunRecord &target, const QStringList &chosenVars) : record(target), chosen(chosenVars) {}

    void Columns(const QStringList &names) {
        // The first names that yield columns settle the layout for every log read with this
        // reader. Later logs are read at the same positions, so they need the same value columns
        // in the same order.
        if (!charted.isEmpty() || names.isEmpty()) return;
        QList<ValueColumn> columns = ChooseColumns(names, record.variables, chosen);
        for (ValueColumn &column : columns) {
            // Grows in step with record.columns: entry i says which cell of a row feeds column i,
            // and Row relies on that.
            charted << names.indexOf(column.name);
            for (const VariableNote &variable : record.variables) {
                if (variable.name != column.variable) continue;
                // The format comes from the trace's var lines; without a matching one the column
                // keeps its defaults until a cell shows otherwise.
                column.bits = variable.format == "bits";
                column.numeric = variable.format != "hex" && variable.format != "text";
            }
            record.columns << column;
        }
        if (record.columns.isEmpty()) record.notes << "the log has no value columns";
    }

    // One row: its time, the cells of every value column, the stale variables.
    void Row(qint64 atUs, const QStringList &cells, const QSet<QString> &stale) {
        // A row without a usable time is dropped before anything is stored, so times, values and
        // states stay equally long. A header line repeated among the rows falls out here too.
        if (atUs < 0) return;
        record.rowTimes << atUs;
        record.Span(atUs);
        for (int i = 0; i < charted.size(); ++i) {
            ValueColumn &column = record.columns[i];
            const QString cell = cells.value(charted[i]);
            double number = 0;
            const bool read = !cell.isEmpty() && cell != "-";
            // One cell that is no number makes the whole column non-numeric from then on. The
            // number stays 0 in that case, and the row still gets its value and state.
            if (read && !NumberOfCell(cell, &number)) column.numeric = false;
            column.values << (read ? number : 0.0);
            column.states << (!read                             ? ValueState::kNotRead
                              : stale.contains(column.variable) ? ValueState::kStale
                                                                : ValueState::kRead);
        }
    }

private:
    RunRecord &record;
    const QStringList chosen;
    QList<int> charted;  // index into the row's value cells, per record column
};

void ReadCsvLog(QFile &file, LogReader &reader) {
    QStringList header;
    int timeAt = -1;
    int staleAt = -1;
    QList<int> valueAt;
    QByteArray record;
    while (!file.atEnd()) {
        record += file.readLine();
        // A doubled quote counts as two and leaves the parity alone, so an odd count means a
        // quoted cell is still open and the next line belongs to it. At the end of the file the
        // rest is taken as it is.
        if (record.count('"') % 2 != 0 && !file.atEnd()) continue;  // a line break inside quotes
        const QStringList fields = CsvFields(record);
        record.clear();
        if (header.isEmpty()) {
            header = fields;
            timeAt = header.indexOf("time");
            staleAt = header.indexOf("stale");
            QStringList names;
            for (int i = 0; i < header.size(); ++i) {
                if (PassColumns().contains(header[i])) continue;  // the pass's own, no values
                valueAt << i;
                names << header[i];
            }
            reader.Columns(names);
            continue;
        }
        QStringList cells;
        // A row shorter than the header yields empty cells, which Row takes as not read.
        for (int at : valueAt) cells << fields.value(at);
        // Without a stale column the index is -1, for which value() returns an empty text, so
        // nothing is marked stale. A missing time column works the same way and makes Row drop the
        // rows.
        const QStringList staleNames = fields.value(staleAt).split(' ', Qt::SkipEmptyParts);
        reader.Row(TraceTimeUs(fields.value(timeAt).toLatin1()), cells,
                   QSet<QString>(staleNames.begin(), staleNames.end()));
    }
}

QString CellOfJson(const QJsonValue &value) {
    if (value.isNull() || value.isUndefined()) return QString();
    // Seventeen significant digits are enough for a double to come back unchanged from its text.
    if (value.isDouble()) return QString::number(value.toDouble(), 'g', 17);
    // The quotes are put back so that a string is never taken for a number: hex 1234 arrives as a
    // quoted cell, which NumberOfCell refuses. An empty text becomes two quotes and so differs
    // from a null, which means not read.
    return value.toString().isEmpty() ? QString("\"\"") : "\"" + value.toString() + "\"";
}

// A JSON row's values come by name in alphabetical order; in the order of
// the trace's variables where it names them.
QStringList InVariableOrder(QStringList names, const QList<VariableNote> &variables) {
    QStringList order;
    for (const VariableNote &variable : variables) order << variable.name;
    // The elements of one array have equal rank, and the stable sort keeps them in index order.
    // Names that the trace does not know rank behind all known ones.
    std::stable_sort(names.begin(), names.end(), [&order](const QString &a, const QString &b) {
        const auto rank = [&order](const QString &name) {
            const int at = order.indexOf(VariableOfColumn(name));
            return at < 0 ? order.size() : at;
        };
        return rank(a) < rank(b);
    });
    return names;
}

void ReadJsonLog(QFile &file, LogReader &reader, const QList<VariableNote> &variables) {
    QStringList names;
    while (!file.atEnd()) {
        const QJsonObject row = QJsonDocument::fromJson(file.readLine()).object();
        // A blank line or one that does not parse as an object ends up empty here and is passed
        // over.
        if (row.isEmpty()) continue;
        const QJsonObject values = row.value("values").toObject();
        QStringList rowNames;
        QStringList cells;
        for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
            if (!it.value().isArray()) {
                rowNames << it.key();
                cells << CellOfJson(it.value());
                continue;
            }
            const QJsonArray array = it.value().toArray();
            for (int i = 0; i < array.size(); ++i) {
                rowNames << QString("%1[%2]").arg(it.key()).arg(i);
                cells << CellOfJson(array[i]);
            }
        }
        // The first row with values fixes the names and their order for the rest of the file.
        if (names.isEmpty()) {
            names = InVariableOrder(rowNames, variables);
            reader.Columns(names);
        }
        QSet<QString> stale;
        for (const QJsonValue &name : row.value("stale").toArray()) stale << name.toString();
        QStringList ordered;
        // Brings each row into that fixed order. A name missing from this row has index -1 and
        // gives an empty cell, thus not read; names that appear first in later rows are not picked
        // up.
        for (const QString &name : names) ordered << cells.value(rowNames.indexOf(name));
        reader.Row(TraceTimeUs(row.value("time").toString().toLatin1()), ordered, stale);
    }
}

// The log has a row per pass only, but the host marks every value stale
// when the link is lost: a row of stale values at each loss says so.
void AddLinkLossRows(RunRecord *record) {
    if (record->rowTimes.isEmpty()) return;
    for (const LinkEvent &event : record->links) {
        if (!event.lost) continue;
        // For rows at 10, 20 and 30 s and a loss at 25 s the index is 2, between the second and
        // the third; a row with the very same time stays ahead of the loss. The search needs
        // ascending times, and rows are stored in the order they were read.
        const int at = static_cast<int>(
            std::upper_bound(record->rowTimes.cbegin(), record->rowTimes.cend(), event.atUs) -
            record->rowTimes.cbegin());
        record->rowTimes.insert(at, event.atUs);
        // Counts the added rows, which have no pass behind them, apart from those that came from a
        // log.
        ++record->linkLossRows;
        for (ValueColumn &column : record->columns) {
            // A value read before the loss is carried on as stale. A column not read yet, or a
            // loss ahead of the first row, stays not read. Each column gets its entry at the same
            // index as the time, which keeps them aligned.
            const bool before = at > 0 && column.states[at - 1] != ValueState::kNotRead;
            column.values.insert(at, before ? column.values[at - 1] : 0.0);
            column.states.insert(at, before ? ValueState::kStale : ValueState::kNotRead);
        }
    }
}

// An input that starts with none of these words is treated as a value log. The space after each
// word keeps a CSV header whose first name merely begins alike from matching.
bool LooksLikeTrace(const QByteArray &firstLine) {
    for (const char *kind : {"run ", "var ", "tx ", "rx ", "discard ", "link ", "pass ", "late ", "summary "})
        if (firstLine.startsWith(kind)) return true;
    return false;
}

}  // namespace

bool NumberOfCell(const QString &cell, double *number) {
    if (cell.isEmpty() || cell == "-") return false;
    // Four hex digits with a leading zero or a letter: the hex format, no number.
    if (cell.size() > 1 && cell[0] == '0' && cell[1] != '.') return false;
    bool ok = false;
    *number = cell.toDouble(&ok);
    return ok;
}

// Returns microseconds since 1970 of the clock text as it stands: no time zone is applied and text
// after the fraction is ignored.
qint64 TraceTimeUs(const QByteArray &text) {
    if (!IsTimeLayout(text)) return -1;
    const qint64 year = DigitsAt(text, 0, 4), month = DigitsAt(text, 5, 2), day = DigitsAt(text, 8, 2);
    const qint64 hour = DigitsAt(text, 11, 2), minute = DigitsAt(text, 14, 2), second = DigitsAt(text, 17, 2);
    // DigitsAt marks a bad field with -1, so the smallest of the six tells whether one failed.
    if (qMin(qMin(year, month), qMin(day, qMin(hour, qMin(minute, second)))) < 0) return -1;
    qint64 fraction = 0;
    if (text.size() > 20 && text[19] == '.') {
        // Reads at most six digits and pads shorter ones: ".5" gives 5, multiplied by ten five
        // times to 500000. A character other than a digit among them makes the fraction 0 and does
        // not reject the time.
        const int digits = qMin(kFractionDigits, text.size() - 20);
        fraction = qMax<qint64>(0, DigitsAt(text, 20, digits));
        for (int i = digits; i < kFractionDigits; ++i) fraction *= 10;
    }
    const qint64 seconds =
        DaysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
    return seconds * kMicrosecondsPerSecond + fraction;
}

QByteArray TraceField(const QByteArray &line, const char *key) {
    // The leading space makes the key match as a whole word: asking for ms does not find line_ms.
    // It also means that a key at the very start of a line is not found.
    const QByteArray needle = QByteArray(" ") + key + '=';
    const int at = line.indexOf(needle);
    if (at < 0) return QByteArray();
    int from = at + needle.size();
    if (from < line.size() && line[from] == '"') {
        QByteArray value;
        for (int i = from + 1; i < line.size() && line[i] != '"'; ++i) {
            // A backslash takes the next character literally, so an escaped quote does not end the
            // value.
            if (line[i] == '\\' && i + 1 < line.size()) ++i;
            value += line[i];
        }
        return value;
    }
    int end = from;
    while (end < line.size() && line[end] != ' ' && line[end] != '\n' && line[end] != '\r') ++end;
    return line.mid(from, end - from);
}

QList<QPair<QString, QString>> TraceFields(const QByteArray &line) {
    QList<QPair<QString, QString>> fields;
    // Starts at the first space, which skips the word that names the kind of line.
    int at = line.indexOf(' ');
    while (at >= 0 && at < line.size()) {
        const int equals = line.indexOf('=', at + 1);
        const int space = line.indexOf(' ', at + 1);
        if (equals < 0) break;
        // A space before the next equals sign means a word without a value; it is stepped over.
        if (space >= 0 && space < equals) {
            at = space;
            continue;
        }
        const QByteArray key = line.mid(at + 1, equals - at - 1);
        // Searching from this field's own space, not from the start of the line, gives a repeated
        // key its own value each time.
        const QByteArray value = TraceField(line.mid(at), key.constData());
        fields << qMakePair(QString::fromUtf8(key), QString::fromUtf8(value));
        // Past the value: after its closing quote, or at the next space.
        int end = equals + 1;
        if (end < line.size() && line[end] == '"') {
            for (++end; end < line.size() && line[end] != '"'; ++end)
                if (line[end] == '\\') ++end;
            ++end;
        } else {
            while (end < line.size() && line[end] != ' ') ++end;
        }
        // Reaching the end sets -1 to stop the loop; otherwise the next round goes on from just
        // behind this value.
        at = end < line.size() ? end : -1;
    }
    return fields;
}

// Undoes CsvCell: the line a,"b ""c"", d" gives the two fields a and b "c", d. The text is split
// as bytes and decoded per field, which works because a comma or quote byte cannot be part of a
// longer UTF-8 character. An empty line gives one empty field.
QStringList CsvFields(const QByteArray &line) {
    QByteArray text = line;
    while (text.endsWith('\n') || text.endsWith('\r')) text.chop(1);
    QStringList fields;
    QByteArray field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields << QString::fromUtf8(field);
            field.clear();
        } else {
            field += c;
        }
    }
    fields << QString::fromUtf8(field);
    return fields;
}

QString VariableOfColumn(const QString &column) {
    // Temp[3] belongs to Temp. With the last bracket taken, a[1][2] belongs to a[1], and a name
    // that starts with the bracket stays whole.
    const int bracket = column.lastIndexOf('[');
    return bracket > 0 && column.endsWith(']') ? column.left(bracket) : column;
}

QList<ValueColumn> ChooseColumns(const QStringList &columns, const QList<VariableNote> &variables,
                                 const QStringList &chosen) {
    QMap<QString, QString> formats;
    for (const VariableNote &variable : variables) formats[variable.name] = variable.format;
    QStringList picked;
    if (chosen.isEmpty()) {
        QStringList seen;
        for (const QString &column : columns) {
            const QString variable = VariableOfColumn(column);
            const QString format = formats.value(variable);
            if (format == "hex" || format == "text") continue;
            // With the trace's variables known, other columns are the log's own counts.
            if (!formats.isEmpty() && !formats.contains(variable)) continue;
            if (!seen.contains(variable)) seen << variable;
            // The variable that exceeds the limit is noted before the loop stops, so the last one
            // admitted still gets its further columns.
            if (seen.size() > kDefaultChartedVariables) break;
            picked << column;
        }
    }
    // A name may mean one column, as in X[2], or a variable with all its columns. The result
    // follows the order of the names asked for, and hex or text is not left out here.
    for (const QString &name : chosen) {
        bool found = false;
        for (const QString &column : columns) {
            if (column == name || VariableOfColumn(column) == name) {
                if (!picked.contains(column)) picked << column;
                found = true;
            }
        }
        if (!found) Fail(kExitUsage, QString("--report-vars: no variable %1 in the values logged").arg(name));
    }
    QList<ValueColumn> result;
    QMap<QString, int> perVariable;
    for (const QString &column : picked) {
        ValueColumn value;
        value.name = column;
        value.variable = VariableOfColumn(column);
        // Caps the columns of a long array, but one asked for by its full column name passes the
        // cap; it still counts towards it.
        if (++perVariable[value.variable] > kMaxColumnsPerVariable && !chosen.contains(column)) continue;
        result << value;
    }
    return result;
}

void TraceReader::Line(const QByteArray &line) {
    if (line.startsWith("tx ")) {
        // Starts a new exchange. If the one before had no rx line, it is overwritten here and
        // never reaches the record.
        pending = ExchangeEvent();
        pending.atUs = LineTime(line);
        pending.station = static_cast<quint8>(TraceField(line, "station").toInt());
        pendingTx = true;
        record.Span(pending.atUs);
    } else if (line.startsWith("rx ") && pendingTx) {
        pendingTx = false;
        pending.outcome = OutcomeOfCode(TraceField(line, "code").toInt());
        bool timed = false;
        const float ms = TraceField(line, "response_ms").toFloat(&timed);
        pending.responseMs = timed ? ms : -1;
        record.exchanges << pending;
        record.Span(LineTime(line));
        // Arms the guess for late replies: after a failed exchange the first late discard counts
        // as a late reply and further ones do not, while after an accepted one none does.
        lateSinceRx = pending.outcome == Outcome::kAccepted;
    } else if (line.startsWith("pass ")) {
        PassEvent pass;
        pass.atUs = LineTime(line);
        pass.ms = TraceField(line, "ms").toFloat();
        bool known = false;
        const float lineMs = TraceField(line, "line_ms").toFloat(&known);
        // A line without this field converts to nothing and is stored as -1, so that unknown
        // differs from 0 ms.
        pass.lineMs = known ? lineMs : -1;
        record.passes << pass;
        record.Span(pass.atUs);
    } else if (line.startsWith("late t=")) {  // not the "late reply: ..." advice
        lateLines = true;
        record.late << LateEvent{LineTime(line), TraceField(line, "station").toInt()};
    } else if (line.startsWith("discard ")) {
        // Older traces have no late lines: the first late discard after a failed reply is one.
        if (TraceField(line, "reason") == "late" && !lateSinceRx) {
            lateFromDiscards << LateEvent{LineTime(line), pending.station};
            lateSinceRx = true;
        }
    } else if (line.startsWith("link lost") || line.startsWith("link reopened")) {
        const bool lost = line.startsWith("link lost");
        const int cut = line.lastIndexOf(" t=");
        const QString text = QString::fromUtf8(line.left(cut > 0 ? cut : line.size())).trimmed();
        record.links << LinkEvent{LineTime(line), lost, text};
    } else if (line.startsWith("run ")) {
        for (const auto &field : TraceFields(line))
            if (field.first != "t") record.settings << field;
        record.Span(LineTime(line));
    } else if (line.startsWith("var ")) {
        VariableNote variable;
        variable.name = QString::fromUtf8(TraceField(line, "name"));
        variable.format = QString::fromUtf8(TraceField(line, "format"));
        variable.station = TraceField(line, "station").toInt();
        record.variables << variable;
    } else if (line.startsWith("summary ")) {
        for (const auto &field : TraceFields(line))
            if (field.first != "t") record.summary[field.first] = field.second;
        record.Span(LineTime(line));
    }
}

void TraceReader::Finish() {
    // Waits for the end because only the whole trace shows whether it has late lines of its own;
    // if it has, the guesses from discards would count the same replies twice.
    if (!lateLines) record.late += lateFromDiscards;
}

void ReadReportInputs(const QStringList &paths, const QStringList &chosen, RunRecord *record) {
    QStringList logs;
    for (const QString &path : paths) {
        QFile file;
        OpenInput(file, path);
        // Peeking leaves the file at its start, so the reader below still gets the first line.
        const QByteArray first = file.peek(256);
        if (!LooksLikeTrace(first)) {
            logs << path;
            continue;
        }
        record->inputs << path + " (trace)";
        // Each trace has its own reader, so an unfinished exchange or the late-reply guess does
        // not carry over into the next file.
        TraceReader reader(*record);
        while (!file.atEnd()) reader.Line(file.readLine());
        reader.Finish();
    }
    // Created after all traces are read, whatever the order on the command line, since the choice
    // of columns looks at record->variables.
    LogReader reader(*record, chosen);
    for (const QString &path : logs) {
        QFile file;
        OpenInput(file, path);
        const bool json = file.peek(1) == "{";
        record->inputs << path + (json ? " (JSON log)" : " (CSV log)");
        if (json) {
            ReadJsonLog(file, reader, record->variables);
        } else {
            ReadCsvLog(file, reader);
        }
    }
    if (!chosen.isEmpty() && logs.isEmpty())
        Fail(kExitUsage, "--report-vars needs a value log (--log) among the inputs");
    // Must stay last: rows added to the record after this would follow the inserted ones and put
    // the times out of order.
    AddLinkLossRows(record);
}

}  // namespace velmora_host
