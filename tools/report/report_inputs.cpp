// Traces and value logs read for a report, by field and column name.
#include "tools/report/report_inputs.h"

#include "driver/codes.h"
#include "tools/host/host_error.h"
#include "tools/host/log_columns.h"

#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <functional>
#include <numeric>

namespace velmora_host {
namespace {

// Turns trace files and value logs into one RunRecord for the report. Traces are read line by line
// first, because the variables they name decide which log columns are charted and in what order;
// the logs follow, as CSV or as one JSON object per line. Both log formats end in the same row
// reader, which fills parallel arrays of row times, values and states. Once the files are read,
// overlapping inputs are refused, events and rows are sorted by time, gaps in the files are noted,
// and rows for link losses are added last. A negative number stands for an absent time, count or
// duration.
constexpr qint64 kMicrosecondsPerSecond = 1000000;
constexpr qint64 kSecondsPerDay = 86400;
constexpr int kFractionDigits = 6;
constexpr int kUnreadableLinesNamed = 5;
// Only the leading word of a file is judged from these bytes, so they need not hold its whole
// first line.
constexpr int kPeekBytes = 256;

// Text as the host writes it: UTF-8 without control characters but tabs and line ends.
bool IsTextLine(const QByteArray &line) {
    bool high = false;
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
        if (byte == 0x7f) return false;
        high = high || byte >= 0x80;
    }
    // Bytes that are not valid UTF-8 decode to replacement characters and so do not convert back
    // to the same bytes. Pure ASCII lines skip the conversion.
    return !high || QString::fromUtf8(line).toUtf8() == line;
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
qint64 DaysFromCivil(qint64 year, qint64 month, qint64 day) {
    // January and February count as the end of the year before, so a leap day is the last day of
    // its year and shifts no later month.
    year -= month <= 2 ? 1 : 0;
    // Integer division rounds toward zero; the 399 makes a negative year round down instead, which
    // keeps yearOfEra within 0 to 399.
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const qint64 yearOfEra = year - era * 400;
    // With March as month 0, (153 * m + 2) / 5 gives the days before each month: 0 for March, 31
    // for April, 61 for May.
    const qint64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days, and 719468 moves day zero to 1970-01-01. For 2024-03-01
    // the era is 5 and dayOfEra 8766, so 730485 + 8766 - 719468 = 19783.
    return era * 146097 + dayOfEra - 719468;
}

// Digits text[from, from + count) as a number; -1 when one is not a digit.
qint64 DigitsAt(const QByteArray &text, int from, int count) {
    if (from + count > text.size()) return -1;
    qint64 value = 0;
    for (int i = from; i < from + count; ++i) {
        const char c = text.at(i);
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Checks only the length and the separators; the digits between them are checked by DigitsAt in
// TraceTimeUs. The length test comes first because the indexing after it needs those characters.
bool IsTimeLayout(const QByteArray &text) {
    return text.size() >= 19 && text[4] == '-' && text[7] == '-' && text[10] == 'T' && text[13] == ':' &&
           text[16] == ':';
}

// The dropped class leaves the switch and shares the final return, so a class without a case of
// its own would also count as dropped.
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

// What a line says before its t= (link events and advice have their time last).
QString TextBeforeTime(const QByteArray &line) {
    // The last " t=" is taken, so the same characters earlier in the message do not cut it short.
    // A line without one is kept whole.
    const int cut = line.lastIndexOf(" t=");
    return QString::fromUtf8(line.left(cut > 0 ? cut : line.size())).trimmed();
}

// A trace line: text led by a word in lower case, and a time unless it is a variable's line.
// Kinds of line that a later host may add are readable too; they are skipped.
bool IsReadableTraceLine(const QByteArray &line) {
    if (!IsTextLine(line) || line.isEmpty() || line[0] < 'a' || line[0] > 'z') return false;
    // LineTime gives -1 when t= is missing or malformed, which makes such a line unreadable.
    return line.startsWith("var ") || LineTime(line) >= 0;
}

bool OpenInput(QFile &file, const QString &path) {
    file.setFileName(path);
    // Opened without text mode, so a carriage return before the line feed stays in the data;
    // CsvFields and TraceField both stop short of it.
    if (!file.open(QIODevice::ReadOnly))
        Fail(kExitUsage, QString("%1: cannot be read: %2").arg(path, file.errorString()));
    return true;
}

// A log's value columns and, per row, their cells: what the CSV and JSON logs share.
class LogReader {
public:
    // Keeps a reference to the record, which must outlive the reader, but its own copy of the
    // chosen names.
    LogReader(RunRecord &target, const QStringList &chosenVars) : record(target), chosen(chosenVars) {}

    // Picks the charted columns from the names of a log's value cells. Once a column is charted,
    // later calls change nothing, so entry i of charted stays paired with record.columns[i].
    void Columns(const QStringList &names) {
        if (!charted.isEmpty() || names.isEmpty()) return;
        QList<ValueColumn> columns = ChooseColumns(names, record.variables, chosen);
        for (ValueColumn &column : columns) {
            // The position is that among the row's value cells, not among the charted columns:
            // with the names speed, temp[0], temp[1] and only temp charted, charted holds 1 and 2.
            charted << names.indexOf(column.name);
            for (const VariableNote &variable : record.variables) {
                if (variable.name != column.variable) continue;
                column.bits = variable.format == "bits";
                // Set from the format because the cells alone can mislead: a hex cell such as 1234
                // would also parse as a decimal number.
                column.numeric = variable.format != "hex" && variable.format != "text";
            }
            record.columns << column;
        }
        if (record.columns.isEmpty()) record.notes << "the log has no value columns";
    }

    // One row: its pass's counts, the cells of every value column, the stale variables.
    void Row(const LogRow &row, const QStringList &cells, const QSet<QString> &stale) {
        const qint64 atUs = row.atUs;
        // Both lists grow by one here, but only rowTimes later gets the extra rows of
        // AddLinkLossRows, so logRows keeps counting the rows really logged.
        record.logRows << row;
        record.rowTimes << atUs;
        record.Span(atUs);
        for (int i = 0; i < charted.size(); ++i) {
            ValueColumn &column = record.columns[i];
            // value() gives an empty string for a position past the row's cells, which then counts
            // as not read.
            const QString cell = cells.value(charted[i]);
            double number = 0;
            const bool read = !cell.isEmpty() && cell != "-";
            // A single cell that is no number makes the whole column non-numeric for good; nothing
            // here sets it back.
            if (read && !NumberOfCell(cell, &number)) column.numeric = false;
            // The 0.0 of an unread cell only fills the place; its state is what tells it from a
            // logged zero. Not read also wins over stale, since there is no old value to show.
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

// A count of a log row: -1 when the log has no such column, or the cell is no count.
qint64 CountCell(const QString &cell, bool present) {
    // A cell such as 3.5 or an empty one fails the conversion and gives -1, so an unknown count is
    // never mistaken for zero.
    bool ok = false;
    const qint64 count = cell.toLongLong(&ok);
    return present && ok && count >= 0 ? count : -1;
}

// Follows the rule of CountCell for durations: negative or unparsable input becomes -1.
float MsCell(const QString &cell) {
    bool ok = false;
    const float ms = cell.toFloat(&ok);
    return ok && ms >= 0 ? ms : -1;
}

// The pass's counts of a row, read by column name (CSV) or key (JSON).
LogRow LogRowOf(qint64 atUs, const std::function<QString(const char *)> &cell,
                const std::function<bool(const char *)> &has) {
    LogRow row;
    row.atUs = atUs;
    row.passMs = has("pass_ms") ? MsCell(cell("pass_ms")) : -1;
    row.frames = CountCell(cell("frames"), has("frames"));
    row.retries = CountCell(cell("retries"), has("retries"));
    row.drops = CountCell(cell("drops"), has("drops"));
    row.late = CountCell(cell("late"), has("late"));
    return row;
}

// Counts every unreadable line but keeps the numbers of the first few only; LineList later tells
// how many more there were.
void NoteUnreadable(InputFile &file, qint64 lineNumber) {
    ++file.unreadable;
    if (file.unreadableLines.size() < kUnreadableLinesNamed) file.unreadableLines << lineNumber;
}

QStringList Names(const QString &spaced) { return spaced.split(' ', Qt::SkipEmptyParts); }

// Gathers physical lines into one CSV record, takes the first non-blank record as the header and
// hands each later one to LogReader::Row. Records that cannot be used are noted and skipped, so
// one damaged row does not stop the reading.
void ReadCsvLog(QFile &file, LogReader &reader, RunRecord &run) {
    QStringList header;
    QList<int> valueAt;
    QByteArray record;
    qint64 lineNumber = 0, recordLine = 0;
    while (!file.atEnd()) {
        // A record may span several lines; it is reported under the number of its first.
        if (record.isEmpty()) recordLine = lineNumber + 1;
        record += file.readLine();
        ++lineNumber;
        // An odd number of quotes means a quoted field is still open. Doubled quotes inside a
        // field add two and leave the parity alone. At the end of the file the record is processed
        // as it stands.
        if (record.count('"') % 2 != 0 && !file.atEnd()) continue;  // a line break inside quotes
        if (record.trimmed().isEmpty()) {
            record.clear();
            continue;
        }
        const bool text = IsTextLine(record);
        const QStringList fields = CsvFields(record);
        record.clear();
        if (header.isEmpty()) {
            header = fields;
            QStringList names;
            for (int i = 0; i < header.size(); ++i) {
                if (PassColumns().contains(header[i])) continue;  // the pass's own, no values
                // valueAt holds the field positions of the value columns. With a header of time,
                // speed, temp, where only time belongs to the pass, it holds 1 and 2.
                valueAt << i;
                names << header[i];
            }
            reader.Columns(names);
            continue;
        }
        // A column the header lacks gives index -1, for which value() returns an empty string, so
        // optional columns need no test of their own.
        const auto cell = [&](const char *name) { return fields.value(header.indexOf(name)); };
        const qint64 atUs = TraceTimeUs(cell("time").toLatin1());
        // Cells are matched to columns by position, so a row with a field too many or too few is
        // skipped rather than read with its values shifted.
        if (!text || fields.size() != header.size() || atUs < 0) {
            NoteUnreadable(run.files.last(), recordLine);
            continue;
        }
        QStringList cells;
        for (int at : valueAt) cells << fields.value(at);
        const QStringList staleNames = Names(cell("stale"));
        if (header.contains("unread")) {
            // Each row replaces the list, so the last readable row decides what is reported as
            // unread. The flag tells an empty list from a log without that column.
            run.unread = Names(cell("unread"));
            run.unreadKnown = true;
        }
        reader.Row(LogRowOf(atUs, cell, [&](const char *name) { return header.contains(name); }), cells,
                   QSet<QString>(staleNames.begin(), staleNames.end()));
    }
}

// Writes a JSON value as the cell text that LogReader::Row expects. Null becomes an empty cell,
// thus not read. Strings keep quotes around them, so an empty string still counts as read and a
// string of digits is not taken for a number.
QString CellOfJson(const QJsonValue &value) {
    if (value.isNull() || value.isUndefined()) return QString();
    // 17 significant digits are enough to bring a double back unchanged.
    if (value.isDouble()) return QString::number(value.toDouble(), 'g', 17);
    return value.toString().isEmpty() ? QString("\"\"") : "\"" + value.toString() + "\"";
}

// A JSON row's values come by name in alphabetical order; in the order of
// the trace's variables where it names them.
QStringList InVariableOrder(QStringList names, const QList<VariableNote> &variables) {
    QStringList order;
    for (const VariableNote &variable : variables) order << variable.name;
    std::stable_sort(names.begin(), names.end(), [&order](const QString &a, const QString &b) {
        const auto rank = [&order](const QString &name) {
            const int at = order.indexOf(VariableOfColumn(name));
            // Names the trace does not know rank after all known ones, and the stable sort keeps
            // equal ranks as they came. With the variables speed and temp, the names extra, speed,
            // temp[0], temp[1] become speed, temp[0], temp[1], extra.
            return at < 0 ? order.size() : at;
        };
        return rank(a) < rank(b);
    });
    return names;
}

// Reads one JSON object per line. Arrays are spread into one cell per element, and each row's
// cells are put into the order of the names fixed earlier, because LogReader finds cells by
// position.
void ReadJsonLog(QFile &file, LogReader &reader, RunRecord &run) {
    QStringList names;
    qint64 lineNumber = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        ++lineNumber;
        if (line.trimmed().isEmpty()) continue;
        // Text that does not parse gives an empty object, which the next test turns into an
        // unreadable line.
        const QJsonObject row = QJsonDocument::fromJson(line).object();
        const qint64 atUs = TraceTimeUs(row.value("time").toString().toLatin1());
        if (row.isEmpty() || atUs < 0) {
            NoteUnreadable(run.files.last(), lineNumber);
            continue;
        }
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
                // The same name[index] form that VariableOfColumn takes apart, so elements can be
                // traced back to their variable.
                rowNames << QString("%1[%2]").arg(it.key()).arg(i);
                cells << CellOfJson(array[i]);
            }
        }
        // The first row with values fixes the names and their order for the rest of this file.
        if (names.isEmpty()) {
            names = InVariableOrder(rowNames, run.variables);
            reader.Columns(names);
        }
        QSet<QString> stale;
        for (const QJsonValue &name : row.value("stale").toArray()) stale << name.toString();
        // Tested by key rather than by content, so a row with an empty list clears the names left
        // by earlier rows.
        if (row.contains("unread")) {
            run.unread.clear();
            for (const QJsonValue &name : row.value("unread").toArray()) run.unread << name.toString();
            run.unreadKnown = true;
        }
        QStringList ordered;
        // Found by name: a value this row lacks gives an empty cell and is charted as not read,
        // without moving its neighbours.
        for (const QString &name : names) ordered << cells.value(rowNames.indexOf(name));
        const auto cell = [&row](const char *key) {
            const QJsonValue value = row.value(key);
            // With the default six digits a count of 1200000 would be written 1.2e+06, which
            // CountCell cannot read as a whole number; 17 digits keep it plain.
            return value.isDouble() ? QString::number(value.toDouble(), 'g', 17) : QString();
        };
        reader.Row(LogRowOf(atUs, cell, [&row](const char *key) { return row.contains(key); }), ordered,
                   stale);
    }
}

// The log has a row per pass only, but the host marks every value stale
// when the link is lost: a row of stale values at each loss says so.
void AddLinkLossRows(RunRecord *record) {
    if (record->rowTimes.isEmpty()) return;
    for (const LinkEvent &event : record->links) {
        if (!event.lost) continue;
        // The position after every row at or before the loss, which needs rowTimes sorted. With
        // rows at 10, 20 and 30 s and a loss at 20 s, at is 2 and the new row stands between 20
        // and 30.
        const int at = static_cast<int>(
            std::upper_bound(record->rowTimes.cbegin(), record->rowTimes.cend(), event.atUs) -
            record->rowTimes.cbegin());
        record->rowTimes.insert(at, event.atUs);
        for (ValueColumn &column : record->columns) {
            // The last value is carried on as stale. Before the first row, or after an unread
            // cell, there is nothing to carry, so the new cell is not read either.
            const bool before = at > 0 && column.states[at - 1] != ValueState::kNotRead;
            column.values.insert(at, before ? column.values[at - 1] : 0.0);
            column.states.insert(at, before ? ValueState::kStale : ValueState::kNotRead);
        }
    }
}

InputFile InputOf(const QString &path, const QString &kind) {
    InputFile file;
    file.path = path;
    file.kind = kind;
    return file;
}

// Each input once: a file named twice (by any path) is read once, and said so.
QStringList UniquePaths(const QStringList &paths, RunRecord *record) {
    QStringList unique, seen;
    for (const QString &path : paths) {
        // The canonical path is empty for a file that does not exist. Such a path is never taken
        // for a duplicate, so it stays in the list and OpenInput reports it.
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (!canonical.isEmpty() && seen.contains(canonical)) {
            record->notes << QString("%1 was given more than once; it is read once").arg(path);
            continue;
        }
        seen << canonical;
        unique << path;
    }
    return unique;
}

// Shown in UTC because TraceTimeUs applies no time zone: the message repeats the clock time
// written in the files, cut to milliseconds.
QString Clock(qint64 us) {
    return QDateTime::fromMSecsSinceEpoch(us / 1000, Qt::UTC).toString("yyyy-MM-dd HH:mm:ss.zzz");
}

// Two traces, or two logs, of the same time would count every event twice:
// a report is of one run, or of runs one after the other.
void RefuseOverlaps(const RunRecord &record) {
    const QList<InputFile> &files = record.files;
    for (int i = 0; i < files.size(); ++i) {
        for (int j = i + 1; j < files.size(); ++j) {
            const InputFile &a = files[i], &b = files[j];
            // A trace and a log of the same time belong together and are allowed; a CSV log and a
            // JSON log count as the same kind.
            const bool sameKind = (a.kind == "trace") == (b.kind == "trace");
            // Files with no time range are passed over. The ends belong to the range: 10 to 20 and
            // 20 to 30 overlap, 10 to 20 and 21 to 30 do not.
            if (!sameKind || a.fromUs < 0 || b.fromUs < 0 || a.fromUs > b.toUs || b.fromUs > a.toUs) continue;
            Fail(kExitUsage, QString("%1 and %2 overlap in time (%3 to %4): their events would be counted "
                                     "twice; give the %5 of each run once")
                                 .arg(a.path, b.path, Clock(qMax(a.fromUs, b.fromUs)),
                                      Clock(qMin(a.toUs, b.toUs)), a.kind == "trace" ? "trace" : "log"));
        }
    }
}

// Works on any event type with an atUs member. Being stable, it keeps events of the same
// microsecond in the order they were read.
template <typename Event>
void SortByTime(QVector<Event> &events) {
    std::stable_sort(events.begin(), events.end(),
                     [](const Event &a, const Event &b) { return a.atUs < b.atUs; });
}

// Inputs of runs one after the other may come in any order: events and rows go by time.
void InTimeOrder(RunRecord *record) {
    SortByTime(record->exchanges);
    SortByTime(record->passes);
    SortByTime(record->late);
    SortByTime(record->links);
    SortByTime(record->logRows);
    // Row times, values and states are parallel arrays, so the indices are sorted once and applied
    // to all of them. Times 30, 10, 20 give the order 1, 2, 0. Each column needs an entry for
    // every row time.
    QVector<int> order(record->rowTimes.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [record](int a, int b) { return record->rowTimes[a] < record->rowTimes[b]; });
    // Copied first, as are the columns below, because writing in place would overwrite entries
    // still to be moved.
    const QVector<qint64> times = record->rowTimes;
    for (int i = 0; i < order.size(); ++i) record->rowTimes[i] = times[order[i]];
    for (ValueColumn &column : record->columns) {
        const ValueColumn was = column;
        for (int i = 0; i < order.size(); ++i) {
            column.values[i] = was.values[order[i]];
            column.states[i] = was.states[order[i]];
        }
    }
}

// With eight unreadable lines and five of them named, this gives the five numbers followed by "and
// 3 more".
QString LineList(const InputFile &file) {
    QStringList numbers;
    for (qint64 line : file.unreadableLines) numbers << QString::number(line);
    const qint64 more = file.unreadable - file.unreadableLines.size();
    return numbers.join(", ") + (more > 0 ? QString(" and %1 more").arg(more) : QString());
}

// What the reader must know of the files: lines skipped, a trace cut off before its summary.
void NoteWhatTheFilesLack(RunRecord *record) {
    for (const InputFile &file : record->files) {
        if (file.unreadable > 0) {
            record->notes << QString("%1: %2 unreadable line(s) skipped (line %3)")
                                 .arg(file.path)
                                 .arg(file.unreadable)
                                 .arg(LineList(file));
        }
        // A trace without a completed exchange gets no such note, as it has no counts to qualify.
        if (file.kind == "trace" && file.exchanges && !file.summary) {
            record->notes << QString(
                                 "%1 ends without the host's summary line: the run was cut off (or is "
                                 "still running); the counts are those of the lines that are there")
                                 .arg(file.path);
        }
    }
}

// Whatever does not start with one of these words is read as a log. The space after each word
// matters: a CSV header that begins with pass_ms does not match "pass ".
bool LooksLikeTrace(const QByteArray &firstLine) {
    for (const char *kind : {"run ", "var ", "tx ", "rx ", "discard ", "link ", "pass ", "late ", "summary "})
        if (firstLine.startsWith(kind)) return true;
    return false;
}

}  // namespace

// Returns false for cells that are not numbers. An empty cell, a dash or a hex-like cell leaves
// *number untouched, so callers set it beforehand.
bool NumberOfCell(const QString &cell, double *number) {
    if (cell.isEmpty() || cell == "-") return false;
    // Four hex digits with a leading zero or a letter: the hex format, no number.
    if (cell.size() > 1 && cell[0] == '0' && cell[1] != '.') return false;
    bool ok = false;
    *number = cell.toDouble(&ok);
    return ok;
}

// Converts a time such as 1970-01-02T00:00:01.25 to microseconds since 1970: 86400 + 1 seconds and
// a fraction of 250000 give 86401250000. Returns -1 when the layout is wrong or a date or time
// digit is missing. No time zone is applied.
qint64 TraceTimeUs(const QByteArray &text) {
    if (!IsTimeLayout(text)) return -1;
    const qint64 year = DigitsAt(text, 0, 4), month = DigitsAt(text, 5, 2), day = DigitsAt(text, 8, 2);
    const qint64 hour = DigitsAt(text, 11, 2), minute = DigitsAt(text, 14, 2), second = DigitsAt(text, 17, 2);
    // DigitsAt gives -1 for a bad part, so the smallest of the six shows whether any failed.
    if (qMin(qMin(year, month), qMin(day, qMin(hour, qMin(minute, second)))) < 0) return -1;
    qint64 fraction = 0;
    if (text.size() > 20 && text[19] == '.') {
        // Digits past the sixth are cut off, not rounded. Shorter fractions are scaled up below:
        // .25 is read as 25 and multiplied by ten four times.
        const int digits = qMin(kFractionDigits, text.size() - 20);
        fraction = qMax<qint64>(0, DigitsAt(text, 20, digits));
        for (int i = digits; i < kFractionDigits; ++i) fraction *= 10;
    }
    const qint64 seconds =
        DaysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
    return seconds * kMicrosecondsPerSecond + fraction;
}

// Returns the value of the first key= in the line, with quotes and escapes removed. A missing key
// and an empty value both give an empty result, so callers that must tell them apart check the
// number conversion instead.
QByteArray TraceField(const QByteArray &line, const char *key) {
    // The leading space keeps a key from matching the end of a longer one: ms is not found inside
    // line_ms= on a pass line.
    const QByteArray needle = QByteArray(" ") + key + '=';
    const int at = line.indexOf(needle);
    if (at < 0) return QByteArray();
    int from = at + needle.size();
    if (from < line.size() && line[from] == '"') {
        QByteArray value;
        for (int i = from + 1; i < line.size() && line[i] != '"'; ++i) {
            // A backslash makes the next character literal, so an escaped quote does not end the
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

// Lists the key=value pairs in line order, starting after the leading word that names the kind of
// line.
QList<QPair<QString, QString>> TraceFields(const QByteArray &line) {
    QList<QPair<QString, QString>> fields;
    int at = line.indexOf(' ');
    while (at >= 0 && at < line.size()) {
        const int equals = line.indexOf('=', at + 1);
        const int space = line.indexOf(' ', at + 1);
        if (equals < 0) break;
        // A space before the next equals sign means the word here has no value; it is skipped and
        // the search goes on from that space.
        if (space >= 0 && space < equals) {
            at = space;
            continue;
        }
        const QByteArray key = line.mid(at + 1, equals - at - 1);
        // The search starts at this field's own space, so a key that occurs twice gives each of
        // its values in turn.
        const QByteArray value = TraceField(line.mid(at), key.constData());
        fields << qMakePair(QString::fromUtf8(key), QString::fromUtf8(value));
        // Past the value: after its closing quote, or at the next space.
        int end = equals + 1;
        if (end < line.size() && line[end] == '"') {
            // Has to skip escapes just as TraceField does, or an escaped quote would end the field
            // early and the rest of the text would be read as new fields.
            for (++end; end < line.size() && line[end] != '"'; ++end)
                if (line[end] == '\\') ++end;
            ++end;
        } else {
            while (end < line.size() && line[end] != ' ') ++end;
        }
        at = end < line.size() ? end : -1;
    }
    return fields;
}

// Splits one complete CSV record. Commas inside quotes are kept and doubled quotes become one:
// 1,"a,""b""", gives 1, then a,"b", then an empty field.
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
    // No comma follows the last field, so it is added here; even an empty record gives one empty
    // field.
    fields << QString::fromUtf8(field);
    return fields;
}

// temp[3] gives temp, and a name without an index comes back unchanged.
QString VariableOfColumn(const QString &column) {
    const int bracket = column.lastIndexOf('[');
    return bracket > 0 && column.endsWith(']') ? column.left(bracket) : column;
}

// Picks the columns to chart. Without chosen names it takes the first variables that can be
// charted; with them it takes just those, in the order given and whatever their format, and fails
// on a name no column matches.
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
            // Stops at the first column of one variable too many, before it is picked, so the
            // variables already taken keep all their elements.
            if (seen.size() > kDefaultChartedVariables) break;
            picked << column;
        }
    }
    for (const QString &name : chosen) {
        bool found = false;
        for (const QString &column : columns) {
            // A chosen name may be a single column or a variable, which brings all its elements.
            // The check below keeps a column from being added twice when both are given.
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
        // Limits how many elements of an array are charted, unless the column itself was named:
        // choosing temp is subject to the limit, choosing temp[40] is not.
        if (++perVariable[value.variable] > kMaxColumnsPerVariable && !chosen.contains(column)) continue;
        result << value;
    }
    return result;
}

// Takes one trace line and returns false only if it is unreadable; kinds it does not know return
// true and are ignored. An exchange spans two lines: tx opens it and the next rx completes it, so
// the lines must come in file order.
bool TraceReader::Line(const QByteArray &line) {
    if (!IsReadableTraceLine(line)) return false;
    if (line.startsWith("tx ")) {
        // A new tx replaces one still waiting for its rx; an exchange that was never answered by
        // an rx line is not recorded.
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
        if (!record.files.isEmpty()) record.files.last().exchanges = true;
        // An accepted reply closes the matter, so a late discard after it is not counted. After
        // any other outcome the first late discard counts once, until the next rx.
        lateSinceRx = pending.outcome == Outcome::kAccepted;
    } else if (line.startsWith("pass ")) {
        PassEvent pass;
        pass.atUs = LineTime(line);
        pass.ms = TraceField(line, "ms").toFloat();
        bool known = false;
        const float lineMs = TraceField(line, "line_ms").toFloat(&known);
        pass.lineMs = known ? lineMs : -1;
        record.passes << pass;
        record.Span(pass.atUs);
    } else if (line.startsWith("late t=")) {  // not the "late reply: ..." advice
        // From here on the trace is known to have its own late lines, and Finish leaves out those
        // inferred from discards.
        lateLines = true;
        record.late << LateEvent{LineTime(line), TraceField(line, "station").toInt()};
    } else if (line.startsWith("discard ")) {
        // Older traces have no late lines: the first late discard after a failed reply is one.
        if (TraceField(line, "reason") == "late" && !lateSinceRx) {
            // The station is that of the latest tx, as none is read from the discard line itself.
            lateFromDiscards << LateEvent{LineTime(line), pending.station};
            lateSinceRx = true;
        }
    } else {
        NoteLine(line);
    }
    return true;
}

// The lines around the exchanges: the run's settings and variables, link
// events, warnings and the summary.
void TraceReader::NoteLine(const QByteArray &line) {
    if (line.startsWith("link lost") || line.startsWith("link reopened")) {
        record.links << LinkEvent{LineTime(line), line.startsWith("link lost"), TextBeforeTime(line)};
    } else if (line.startsWith("late reply: ")) {
        record.warnings << WarningNote{LineTime(line), TextBeforeTime(line)};
    } else if (line.startsWith("warning ")) {
        record.warnings << WarningNote{LineTime(line), QString::fromUtf8(TraceField(line, "text"))};
    } else if (line.startsWith("run ")) {
        // The time is dropped because it is no setting. Settings are appended, so several runs
        // list theirs one after the other, whereas a summary field is overwritten by a later one
        // of the same name.
        for (const auto &field : TraceFields(line))
            if (field.first != "t") record.settings << field;
        record.Span(LineTime(line));
    } else if (line.startsWith("var ")) {
        VariableNote variable;
        variable.name = QString::fromUtf8(TraceField(line, "name"));
        variable.format = QString::fromUtf8(TraceField(line, "format"));
        variable.station = TraceField(line, "station").toInt();
        bool told = false;
        const int area = TraceField(line, "area").toInt(&told);
        // Area 0 can be a real value, so an area not given is stored as -1.
        variable.area = told ? area : -1;
        variable.address = QString::fromUtf8(TraceField(line, "address"));
        variable.count = TraceField(line, "count").toInt();
        record.variables << variable;
    } else if (line.startsWith("summary ")) {
        for (const auto &field : TraceFields(line))
            if (field.first != "t") record.summary[field.first] = field.second;
        record.Span(LineTime(line));
        // Keeps NoteWhatTheFilesLack from reporting this trace as cut off.
        if (!record.files.isEmpty()) record.files.last().summary = true;
    }
}

// To be called once after the last line: only then is it certain that the trace has no late lines
// and the inferred ones may stand in. Adding both would count the same replies twice.
void TraceReader::Finish() {
    if (!lateLines) record.late += lateFromDiscards;
}

// Reads all inputs into the record. Logs are set aside until every trace is done, whatever the
// order on the command line, since choosing their columns needs the variables from the traces.
void ReadReportInputs(const QStringList &paths, const QStringList &chosen, RunRecord *record) {
    QStringList logs;
    record->eventsKnown = false;
    for (const QString &path : UniquePaths(paths, record)) {
        QFile file;
        OpenInput(file, path);
        // peek leaves the position unchanged, so reading and line numbering still begin at the
        // first line.
        if (!LooksLikeTrace(file.peek(kPeekBytes))) {
            logs << path;
            continue;
        }
        record->inputs << path + " (trace)";
        record->files << InputOf(path, "trace");
        record->eventsKnown = true;
        // A reader per file, so an open tx at the end of one trace is not paired with an rx in the
        // next, and each trace is judged on its own for late lines.
        TraceReader reader(*record);
        qint64 lineNumber = 0;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine();
            ++lineNumber;
            if (!line.trimmed().isEmpty() && !reader.Line(line))
                NoteUnreadable(record->files.last(), lineNumber);
        }
        reader.Finish();
    }
    // One reader serves all the logs, so their rows go into the same set of columns.
    LogReader reader(*record, chosen);
    for (const QString &path : logs) {
        QFile file;
        OpenInput(file, path);
        const bool json = file.peek(1) == "{";
        record->inputs << path + (json ? " (JSON log)" : " (CSV log)");
        record->files << InputOf(path, json ? "JSON log" : "CSV log");
        if (json) {
            ReadJsonLog(file, reader, *record);
        } else {
            ReadCsvLog(file, reader, *record);
        }
    }
    // The chosen names are checked only while a log's columns are picked; without a log they would
    // be ignored silently.
    if (!chosen.isEmpty() && logs.isEmpty())
        Fail(kExitUsage, "--report-vars needs a value log (--log) among the inputs");
    // The order matters from here: overlaps are refused before anything is merged, and the rows
    // for link losses come last because their place is found by a search in sorted row times.
    RefuseOverlaps(*record);
    InTimeOrder(record);
    NoteWhatTheFilesLack(record);
    AddLinkLossRows(record);
}

}  // namespace velmora_host
