// The trace and the cycle log.
#include "tools/host/recorders.h"

#include "tools/host/host_error.h"
#include "tools/host/log_columns.h"
#include "tools/report/report_live.h"
#include "tools/host/values.h"
#include "tools/plcsim/plc_model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPair>
#include <QRegularExpression>

#include <cstdio>

namespace velmora_host {
namespace {

// Turns the events of a CommLoop into two records: a trace of text lines and a log with one row
// per pass. Both constructors open their output through OpenOrFail and then register callbacks
// that hold this, so either object must live as long as the loop may call it. Trace lines gather
// in memory, with at most one judged reply whose line is still to be made; that line goes in ahead
// of whatever is kept or flushed next, which preserves the order of events. Log rows combine the
// driver's values with the loop's point states, and the header is built from the same helpers so
// that names and cells line up.
constexpr qint64 kTraceFlushMs = 1000;  // a trace file is written at least this often
constexpr int kTraceLineReserve = 96;   // a trace line's text besides its bytes

// Two digits per byte with a space between, so 8 bytes take 23 characters; the dash keeps the last
// part of a line present when there are no bytes.
QByteArray HexBytes(const QByteArray &bytes) { return bytes.isEmpty() ? QByteArray("-") : bytes.toHex(' '); }

QString Hex(const QByteArray &bytes) { return QString::fromLatin1(HexBytes(bytes)); }

void OpenOrFail(QFile &file, const QString &path, const char *option, bool append = false) {
    // Truncate empties an existing file as it opens, so whatever must be checked in the old
    // contents has to be checked before this call.
    const QIODevice::OpenMode mode =
        QIODevice::WriteOnly | (append ? QIODevice::Append : QIODevice::Truncate);
    // QFile does not take ownership of a handle opened this way, so stdout stays open for other
    // output when the QFile goes.
    const bool opened =
        path == "-" ? file.open(stdout, QIODevice::WriteOnly) : (file.setFileName(path), file.open(mode));
    if (!opened) Fail(kExitUsage, QString("%1 %2: cannot be written: %3").arg(option, path, file.errorString()));
}

// RFC 4180: a cell with a comma, a quote or a line break is quoted, its quotes doubled.
QString CsvCell(const QString &value) {
    static const QRegularExpression special("[,\"\r\n]");
    if (!value.contains(special)) return value;
    return '"' + QString(value).replace("\"", "\"\"") + '"';
}

// Joins without a line end, because the same text serves as a row, as the header and as the value
// an old header is compared with; the caller adds the line feed.
QString CsvLine(const QStringList &cells) {
    QStringList quoted;
    for (const QString &cell : cells) quoted << CsvCell(cell);
    return quoted.join(',');
}

// The area is asked first: the format of a variable in a bit area does not count, even when it
// says text.
bool IsText(const HostVariable &variable) {
    return !IsBitArea(variable.area) && variable.format.format == Format::Text;
}

// A shown value as a log keeps it: text without its display quotes, empty for "-".
QString LoggedValue(const QString &shown, const HostVariable &variable) {
    if (shown == "-") return QString();
    // Cuts one character at each end: a shown text of four characters, quote A B quote, gives the
    // two from index 1, AB.
    return IsText(variable) ? shown.mid(1, shown.size() - 2) : shown;
}

// Hex stays a string because a number would lose its form: 0010 would become 10. A point never
// read becomes null, which a reader can tell from 0 and from an empty text.
QJsonValue JsonValueOf(const QString &shown, const HostVariable &variable) {
    if (shown == "-") return QJsonValue();
    if (IsText(variable) || (!IsBitArea(variable.area) && variable.format.format == Format::Hex))
        return QJsonValue(LoggedValue(shown, variable));
    return QJsonValue(shown.toDouble());
}

// The pass's own cells of a log row, named by PassColumns() in its order.
QList<QPair<QString, QJsonValue>> PassFields(const PassRecord &pass, const QStringList &stale,
                                             const QStringList &unread) {
    // The order here is the contract with PassColumns(): names are paired by index, so a cell
    // added, removed or moved needs the same change there. The pass time goes through text to keep
    // three decimals, 12.34567 becoming 12.346.
    const QList<QJsonValue> cells{WallClockText(pass.endUs),
                                  pass.index,
                                  QString::number(pass.ms, 'f', 3).toDouble(),
                                  pass.counts.frames,
                                  pass.counts.retries,
                                  pass.counts.drops,
                                  pass.counts.late,
                                  QJsonArray::fromStringList(stale),
                                  QJsonArray::fromStringList(unread)};
    QList<QPair<QString, QJsonValue>> fields;
    for (int i = 0; i < cells.size(); ++i) fields << qMakePair(PassColumns().value(i), cells[i]);
    return fields;
}

// Lists of names become one cell joined by spaces, which ReadCsvLog splits at spaces again.
// Fifteen significant digits print 12.346 as it is, without binary rounding noise.
QString CsvText(const QJsonValue &value) {
    if (value.isArray()) {
        QStringList names;
        for (const QJsonValue &name : value.toArray()) names << name.toString();
        return names.join(' ');
    }
    if (value.isString()) return value.toString();
    return QString::number(value.toDouble(), 'g', 15);
}

// A single value keeps the bare name, while three values of X give X[0], X[1] and X[2];
// VariableOfColumn undoes this form when a report reads the log.
QStringList Columns(const HostVariable &variable, int values) {
    if (values == 1) return {variable.name};
    QStringList columns;
    for (int i = 0; i < values; ++i) columns << QString("%1[%2]").arg(variable.name).arg(i);
    return columns;
}

}  // namespace

QString ResultName(int resultCode) {
    switch (velmora::ClassOfResult(resultCode)) {
        case velmora::ResultClass::Accepted:
            return "accepted";
        case velmora::ResultClass::Rejected:
            return "rejected, resent";
        case velmora::ResultClass::Dropped:
            break;
    }
    switch (velmora::CauseOfDrop(resultCode)) {
        case velmora::DropCause::NoReply:
            return "dropped: no reply";
        case velmora::DropCause::BadCheckBytes:
            return "dropped: bad check bytes";
        case velmora::DropCause::WrongLength:
            return "dropped: wrong length";
        case velmora::DropCause::None:
            break;
    }
    return "dropped";
}

namespace {

// Why the driver rejected a reply, as far as the host can tell from what came:
// DataCom's code says only that it was rejected.
QString RejectionCause(const ExchangeRecord &record) {
    if (record.reply.isEmpty()) return "no reply";
    if (record.reply.size() < record.replyLength)
        return QString("short reply, %1 of %2 bytes").arg(record.reply.size()).arg(record.replyLength);
    if (!plcsim::ReplyPassesChecks(record.reply)) return "bad check bytes";
    const int direction = record.request.direction;
    if (direction != velmora::kDirectionRead && direction != velmora::kDirectionWrite)
        return QString("direction %1 is neither read nor write").arg(direction);
    return "refused by the driver";
}

// The result of an exchange as the trace names it: a rejection with its cause.
QString ExchangeResultName(const ExchangeRecord &record) {
    if (velmora::ClassOfResult(record.resultCode) != velmora::ResultClass::Rejected)
        return ResultName(record.resultCode);
    return QString("rejected: %1, resent").arg(RejectionCause(record));
}

// "link lost: DETAIL" as a trace line: its kind, then t= as on every line.
QString EventLine(const QString &event, qint64 atUs) {
    // For "link lost: port gone" the colon is at 9, so the kind is "link lost" and the detail
    // starts at 11. An event without a colon is all kind.
    const int colon = event.indexOf(": ");
    const QString kind = colon < 0 ? event : event.left(colon);
    const QString detail = colon < 0 ? QString() : " " + event.mid(colon + 2);
    // The three texts are filled in by one arg() call, so a percent sign and digit inside the
    // detail is not taken for a place marker.
    return QString("%1 t=%2%3").arg(kind, WallClockText(atUs), detail);
}

}  // namespace

Tracer::Tracer(const QString &path, CommLoop &loop) : immediate(path == "-") {
    OpenOrFail(file, path, "--trace");
    // Has to run before the first line is kept, since FlushIfDue measures from here.
    sinceFlush.start();
    // tx as the bytes go out, so that a long wait shows the frame in flight.
    loop.OnSend([this](const ExchangeRecord &record) { Append(TxLine(record)); });
    // A file trace makes the rx line once the next frame is out, so that its
    // text is not made between a reply and the next frame.
    loop.OnExchange([this](const ExchangeRecord &record) {
        if (immediate) {
            Append(RxLine(record));
        } else {
            // There is room for one reply. The tx line of the next frame goes through Append,
            // which takes this one out first, so it is gone before another exchange can replace
            // it. The record carries its own judgedAtUs, so making the line later does not shift
            // its time.
            pendingRx = record;
            rxPending = true;
        }
    });
    loop.OnDiscard([this](const QByteArray &bytes, bool late) {
        Write(QString("discard t=%1 reason=%2 len=%3 %4")
                  .arg(WallClockText(WallClockUs()), late ? "late" : "leftover")
                  .arg(bytes.size())
                  .arg(Hex(bytes)));
    });
    loop.OnLinkEvent([this](const QString &event) { Write(EventLine(event, WallClockUs())); });
    loop.OnUnjudged([this, &loop](const ExchangeRecord &record) { Write(UnjudgedLine(record, loop)); });
    loop.OnPass([this](const PassRecord &pass) {
        Write(PassLine(pass));
        // Puts the finished pass in the file at once, whatever the timer says.
        Flush();
    });
    loop.OnLate([this](int station) { Write(LateLine(station)); });
    // Without this a long wait, in which no line is added, would hold back kept lines past the
    // flush interval.
    loop.OnWait([this] { FlushIfDue(); });
}

Tracer::~Tracer() { Flush(); }

// Built as bytes, not through QString's arg(): two lines per exchange are
// written by the thousand on a fast line.
QByteArray Tracer::TxLine(const ExchangeRecord &record) {
    const VarInfo &request = record.request;
    QByteArray line;
    // Each byte of the frame takes up to three characters, two digits and a space, so an 8-byte
    // frame reserves 96 + 24 = 120 and the line is normally built without growing.
    line.reserve(kTraceLineReserve + 3 * record.frame.size());
    line.append("tx t=").append(WallClockBytes(record.sentAtUs));
    line.append(" station=").append(QByteArray::number(request.station));
    // A direction other than read is written as dir=write; RejectionCause is where an odd
    // direction is told apart.
    line.append(request.direction == velmora::kDirectionRead ? " dir=read" : " dir=write");
    line.append(" area=").append(QByteArray::number(request.area));
    line.append(" address=").append(MarkedAddress(request.area, request.address).toLatin1());
    line.append(" count=").append(QByteArray::number(request.count));
    line.append(" len=").append(QByteArray::number(record.frame.size()));
    return line.append(' ').append(HexBytes(record.frame));
}

QByteArray Tracer::RxLine(const ExchangeRecord &record) {
    QByteArray line;
    line.reserve(kTraceLineReserve + 3 * record.reply.size());
    line.append("rx t=").append(WallClockBytes(record.judgedAtUs));
    line.append(" code=").append(QByteArray::number(record.resultCode));
    line.append(" (").append(ExchangeResultName(record).toLatin1()).append(") response_ms=");
    // A negative time means none was measured. The dash fails to convert in TraceReader, which
    // then stores -1 again.
    line.append(record.responseMs < 0 ? QByteArray("-") : QByteArray::number(record.responseMs, 'f', 3));
    line.append(" len=").append(QByteArray::number(record.reply.size()));
    return line.append(' ').append(HexBytes(record.reply));
}

// The frame above went out but the run stopped before its reply was judged:
// the summary's frames count it not.
QString Tracer::UnjudgedLine(const ExchangeRecord &record, const CommLoop &loop) {
    return QString("stopped t=%1 reply=unjudged frames_judged=%2 len=%3 %4")
        .arg(WallClockText(WallClockUs()))
        .arg(loop.Totals().frames)
        .arg(record.reply.size())
        .arg(Hex(record.reply));
}

void Tracer::Write(const QString &line) { Append(line.toLocal8Bit()); }

// Clearing the flag makes this safe to call from both Append and Flush: the reply's line is made
// once, by whichever comes first.
void Tracer::TakePendingRx() {
    if (!rxPending) return;
    rxPending = false;
    kept.append(RxLine(pendingRx)).append('\n');
}

void Tracer::Append(const QByteArray &line) {
    // The pending reply was judged before the event now being added, so its line must precede it:
    // the rx of frame 1, then the tx of frame 2.
    TakePendingRx();
    kept.append(line).append('\n');
    if (immediate) {
        Flush();
    } else {
        FlushIfDue();
    }
}

void Tracer::FlushIfDue() {
    if (sinceFlush.elapsed() >= kTraceFlushMs) Flush();
}

void Tracer::Flush() {
    // Comes before the test for an empty buffer, or a reply that is the only thing outstanding
    // would be left behind, also at destruction.
    TakePendingRx();
    sinceFlush.restart();
    if (kept.isEmpty()) return;
    file.write(kept);
    file.flush();
    kept.clear();
}

CycleLog::CycleLog(const QString &path, const QString &format, bool append, DriverBinding &binding,
                   CommLoop &commLoop, const QList<HostVariable> &logged)
    : json(format == "json"), driver(binding), loop(commLoop), variables(logged) {
    QFile existing(path);
    // An absent or empty file has no header yet, so it is treated as new even with append and gets
    // one below.
    const bool appending = append && existing.size() > 0;
    // The old header is compared before the file is opened for writing, so a mismatch leaves the
    // log untouched. JSON rows carry their own names and need no such test. CsvHeader() can be
    // used here because driver and variables are already initialised.
    if (appending && !json && existing.open(QIODevice::ReadOnly)) {
        const QString header = QString::fromUtf8(existing.readLine()).trimmed();
        if (header != CsvHeader()) {
            Fail(kExitUsage, QString("--log %1 --append: the file has other columns than this run's (%2)")
                                 .arg(path, CsvHeader()));
        }
    }
    OpenOrFail(file, path, "--log", append);
    if (!json && !appending) {
        file.write(CsvHeader().toUtf8() + '\n');
        file.flush();
    }
    loop.OnPass([this](const PassRecord &pass) { WriteRow(pass); });
}

QString CycleLog::CsvHeader() const {
    QStringList header;
    for (const auto &field : PassFields(PassRecord(), {}, {})) header << field.first;
    for (const HostVariable &variable : variables) {
        // An empty PointStates makes every point count as not read; what matters is just how many
        // values ShowValues yields, so the header can be made before the first frame.
        const RangeValues none = ReadRange(driver, PointStates(), variable);
        header << Columns(variable, static_cast<int>(ShowValues(variable, none).size()));
    }
    return CsvLine(header);
}

void CycleLog::WriteRow(const PassRecord &pass) {
    file.write((json ? JsonRow(pass) : CsvRow(pass)).toUtf8() + '\n');
    // Each row is handed to the system as its pass ends, so a run cut short keeps the rows of
    // earlier passes.
    file.flush();
}

QString CycleLog::CsvRow(const PassRecord &pass) {
    QStringList cells;
    QStringList stale;
    QStringList unread;
    QStringList values;
    // The values are collected first because the stale and unread lists, which stand before them
    // in the row, are complete only after the last variable.
    for (const HostVariable &variable : variables) {
        const RangeValues range = ReadRange(driver, loop.States(), variable);
        for (const QString &shown : ShowValues(variable, range)) values << LoggedValue(shown, variable);
        if (range.stale) stale << variable.name;
        if (range.NoneRead()) unread << variable.name;
    }
    for (const auto &field : PassFields(pass, stale, unread)) cells << CsvText(field.second);
    return CsvLine(cells + values);
}

QString CycleLog::JsonRow(const PassRecord &pass) {
    QJsonObject shownValues;
    QStringList stale;
    QStringList unread;
    for (const HostVariable &variable : variables) {
        const RangeValues range = ReadRange(driver, loop.States(), variable);
        const QStringList shown = ShowValues(variable, range);
        // One value is stored plain and several as an array, the same split that Columns makes for
        // CSV; ReadJsonLog expands the array back into indexed names.
        if (shown.size() == 1) {
            shownValues[variable.name] = JsonValueOf(shown.first(), variable);
        } else {
            QJsonArray array;
            for (const QString &one : shown) array << JsonValueOf(one, variable);
            shownValues[variable.name] = array;
        }
        if (range.stale) stale << variable.name;
        if (range.NoneRead()) unread << variable.name;
    }
    // Variables sit in an object of their own, so one named "time" cannot overwrite the pass's
    // field of that name.
    QJsonObject row{{"values", shownValues}};
    for (const auto &field : PassFields(pass, stale, unread)) row[field.first] = field.second;
    // Compact output has no line breaks, and the reader depends on that: it parses the log line by
    // line.
    return QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact));
}

}  // namespace velmora_host
