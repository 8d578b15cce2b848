// Trace lines for reports, and the report of a running host.
#include "tools/report/report_live.h"

#include "tools/report/report_build.h"
#include "tools/report/report_inputs.h"
#include "tools/host/host_error.h"
#include "tools/host/values.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace velmora_host {
namespace {

// Sixteen hex digits are the first 8 of the 32 bytes of a SHA-256.
constexpr int kShortHashHexDigits = 16;

// A value goes out bare unless it is empty or holds a space, a quote or a backslash. An empty one
// becomes "", so its key still has a visible value.
QString Quoted(const QString &value) {
    if (!value.isEmpty() && !value.contains(' ') && !value.contains('"') && !value.contains('\\'))
        return value;
    // Backslashes are doubled first. In the other order the backslash put before each quote would
    // be doubled too, and a"b would come out as a\\"b, where a reader takes the quote for the
    // closing one.
    return '"' + QString(value).replace("\\", "\\\\").replace("\"", "\\\"") + '"';
}

// Each name is run through ParseFormat and the one that yields the variable's format is returned,
// so the trace uses names the parser knows. Bit areas are settled first, whatever format the
// variable carries; "u16" remains for a format that no listed name yields.
QString FormatName(const HostVariable &variable) {
    if (IsBitArea(variable.area)) return "bits";
    for (const char *name : {"u16", "s16", "u32", "s32", "f32", "hex", "text"}) {
        Format format;
        if (ParseFormat(name, &format) && format == variable.format.format) return name;
    }
    return "u16";
}

// A library that cannot be opened or read gives "-", so the run line still gets its field and the
// run is not stopped for it.
QString LibraryHash(const QString &path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) return "-";
    return QString::fromLatin1(hash.result().toHex().left(kShortHashHexDigits));
}

// Lists each station once, in numeric order: variables at stations 10, 2 and 2 give "2,10".
// Sorting the numbers before they become text matters, as "10" sorts before "2" as text. Without
// variables the driver's own station stands in.
QString Stations(const HostOptions &options, const QList<HostVariable> &variables) {
    QList<int> stations;
    for (const HostVariable &variable : variables)
        if (!stations.contains(variable.station)) stations << variable.station;
    if (stations.isEmpty()) stations << options.driver.station;
    std::sort(stations.begin(), stations.end());
    QStringList texts;
    for (int station : stations) texts << QString::number(station);
    return texts.join(',');
}

}  // namespace

// Values are left unquoted here; RunLine quotes them for the trace, while the recorder keeps them
// as they are. A list rather than a map keeps the order in which they are written.
QList<QPair<QString, QString>> RunSettings(const HostOptions &options, const QList<HostVariable> &variables) {
    const LineSettings &line = options.line;
    const DriverSettings &driver = options.driver;
    const QFileInfo library(driver.library);
    QList<QPair<QString, QString>> settings{{"command", options.command},
                                            {"program", VersionText().trimmed()},
                                            {"port", line.port},
                                            {"baud", QString::number(line.baud)},
                                            {"data_bits", QString::number(line.dataBits)},
                                            {"parity", line.parity},
                                            {"stop_bits", line.stopBits},
                                            {"timeout_ms", QString::number(line.timeoutMs)},
                                            {"retry_limit", QString::number(driver.retryLimit)},
                                            {"block_limit", QString::number(driver.blockLimit)},
                                            {"frame_family", driver.tagged ? "tagged" : "plc"},
                                            {"multi_station", driver.multiStation ? "1" : "0"},
                                            {"stations", Stations(options, variables)},
                                            {"run_mode", QString::number(driver.runMode)},
                                            {"poll_ms", QString::number(options.pollMs)},
                                            {"rs485", line.rs485 ? "1" : "0"},
                                            {"library", library.absoluteFilePath()},
                                            {"library_bytes", QString::number(library.size())},
                                            {"library_sha256", LibraryHash(driver.library)}};
    if (!options.reportTitle.isEmpty()) settings << qMakePair(QString("title"), options.reportTitle);
    if (!options.reportSite.isEmpty()) settings << qMakePair(QString("site"), options.reportSite);
    return settings;
}

QString RunLine(const QList<QPair<QString, QString>> &settings) {
    QString line = QString("run t=%1").arg(WallClockText(WallClockUs()));
    // Both texts go into one arg call, which fills the places in a single pass, so a value that
    // itself holds "%1" is kept as it is.
    for (const auto &[key, value] : settings) line += QString(" %1=%2").arg(key, Quoted(value));
    return line;
}

QString VariableLine(const HostVariable &variable) {
    return QString("var name=%1 station=%2 area=%3 address=%4 count=%5 format=%6")
        .arg(Quoted(variable.name))
        .arg(variable.station)
        .arg(variable.area)
        .arg(MarkedAddress(variable.area, variable.address))
        .arg(variable.count)
        .arg(FormatName(variable));
}

// The time is the end of the pass, not the moment of writing. Fixed notation with three decimals
// writes 12.5 as "12.500" and never uses an exponent.
QString PassLine(const PassRecord &pass) {
    return QString("pass t=%1 cycle=%2 ms=%3 line_ms=%4")
        .arg(WallClockText(pass.endUs))
        .arg(pass.index)
        .arg(pass.ms, 0, 'f', 3)
        .arg(pass.lineMs, 0, 'f', 3);
}

QString LateLine(int station) {
    return QString("late t=%1 station=%2").arg(WallClockText(WallClockUs())).arg(station);
}

QString WarningLine(qint64 atUs, const QString &text) {
    return QString("warning t=%1 text=%2").arg(WallClockText(atUs), Quoted(text));
}

QString SummaryTraceLine(const QString &summaryLine) {
    // The first word of the host's line gives way to "summary t=...": "done frames=12" becomes
    // "summary t=... frames=12". Without a space indexOf gives -1, so mid(0) keeps the whole line.
    return QString("summary t=%1 %2")
        .arg(WallClockText(WallClockUs()), summaryLine.mid(summaryLine.indexOf(' ') + 1));
}

// Fixes the charted columns first, then hooks into the loop. The callbacks hold `this`, so the
// recorder must stay in place for as long as the loop can call them.
ReportRecorder::ReportRecorder(const HostOptions &options, DriverBinding &binding, CommLoop &commLoop,
                               const QList<HostVariable> &runVariables)
    : driver(binding), loop(commLoop), variables(runVariables) {
    record.settings = RunSettings(options, variables);
    record.inputs << QString("the running %1 %2").arg(VersionText().trimmed(), options.command);
    QStringList columns;
    QMap<QString, const HostVariable *> byColumn;
    for (const HostVariable &variable : variables) {
        record.variables << VariableNote{variable.name,
                                         FormatName(variable),
                                         variable.station,
                                         variable.area,
                                         MarkedAddress(variable.area, variable.address),
                                         variable.count};
        // Reading with empty PointStates tells how many cells the variable shows before anything
        // has been read. Three cells of "recipe" give recipe[0] to recipe[2]; a single cell takes
        // the plain name.
        const int shown =
            static_cast<int>(ShowValues(variable, ReadRange(driver, PointStates(), variable)).size());
        for (int i = 0; i < shown; ++i) {
            const QString column = shown == 1 ? variable.name : QString("%1[%2]").arg(variable.name).arg(i);
            columns << column;
            // Points into the recorder's own const list, whose elements stay put, so the pointers
            // kept in `charted` remain valid.
            byColumn[column] = &variable;
        }
    }
    // `charted` and `record.columns` grow together here; AddRow relies on charted[i] being the
    // variable of column i.
    for (ValueColumn &column : ChooseColumns(columns, record.variables, options.reportVars)) {
        const HostVariable *variable = byColumn.value(column.name);
        column.bits = IsBitArea(variable->area);
        column.numeric = variable->format.format != Format::Hex && variable->format.format != Format::Text;
        charted << variable;
        record.columns << column;
    }
    // Starts the span now, so that a run without a single exchange still has a start.
    record.Span(WallClockUs());
    loop.OnExchange([this](const ExchangeRecord &exchange) {
        ExchangeEvent event;
        // The event stands at the time of sending, while the span is widened to the time of
        // judging, so the run's end takes in the last reply.
        event.atUs = exchange.sentAtUs;
        event.responseMs = static_cast<float>(exchange.responseMs);
        event.station = static_cast<quint8>(exchange.request.station);
        event.outcome = IsAccepted(exchange.resultCode) ? Outcome::kAccepted
                        : IsDrop(exchange.resultCode)   ? Outcome::kDropped
                                                        : Outcome::kRejected;
        record.exchanges << event;
        record.Span(exchange.judgedAtUs);
    });
    loop.OnLate([this](int station) { record.late << LateEvent{WallClockUs(), station}; });
    loop.OnLinkEvent([this](const QString &event) {
        // Link events are told apart by how their text begins, so these prefixes must match the
        // loop's wording; other events leave no mark in the record.
        const bool lost = event.startsWith("link lost");
        if (lost || event.startsWith("link reopened")) record.links << LinkEvent{WallClockUs(), lost, event};
        if (lost) AddRow(WallClockUs());  // every value is stale from here until read again
    });
    loop.OnPass([this](const PassRecord &pass) {
        record.passes << PassEvent{pass.endUs, static_cast<float>(pass.ms), static_cast<float>(pass.lineMs)};
        AddRow(pass.endUs);
    });
}

// The charted values after a pass, as the log's row would show them.
void ReportRecorder::AddRow(qint64 atUs) {
    // Each call adds one time and one value and state to each column, so that the same index means
    // the same row in all of them.
    record.rowTimes << atUs;
    record.Span(atUs);
    // Keeps what each variable showed for this row: an array with eight charted columns is read
    // once, and its elements come from the same reading.
    QMap<const HostVariable *, QStringList> shown;
    QMap<const HostVariable *, bool> stale;
    for (int i = 0; i < record.columns.size(); ++i) {
        const HostVariable *variable = charted[i];
        if (!shown.contains(variable)) {
            const RangeValues values = ReadRange(driver, loop.States(), *variable);
            shown[variable] = ShowValues(*variable, values);
            stale[variable] = values.stale;
        }
        ValueColumn &column = record.columns[i];
        const int bracket = column.name.lastIndexOf('[');
        // A column named like its variable is cell 0. Otherwise the text after the last bracket
        // counts: "recipe[2]" leaves "2]", chopped to 2.
        const int index = column.name == variable->name ? 0 : column.name.mid(bracket + 1).chopped(1).toInt();
        double number = 0;
        const bool read = NumberOfCell(shown[variable].value(index), &number);
        // A value is added even when the cell holds no number, to keep the columns as long as
        // rowTimes; the state tells whether it counts. Not read takes precedence over stale.
        column.values << number;
        column.states << (!read             ? ValueState::kNotRead
                          : stale[variable] ? ValueState::kStale
                                            : ValueState::kRead);
    }
}

// Meant to be called once, after the run: warnings and unread names are appended to the record, so
// a second call would list them twice.
void ReportRecorder::Write(const QString &path, const QString &summaryLine) {
    record.Span(WallClockUs());
    for (const auto &[atUs, text] : Warnings()) record.warnings << WarningNote{atUs, text};
    // Tells an empty `unread` list that means everything was read from one that means nobody
    // knows.
    record.unreadKnown = true;
    // Goes through all variables, not just the charted ones.
    for (const HostVariable &variable : variables)
        if (ReadRange(driver, loop.States(), variable).NoneRead()) record.unread << variable.name;
    for (const auto &field : TraceFields(summaryLine.toUtf8())) record.summary[field.first] = field.second;
    WriteReport(path, ReportData(record));
}

}  // namespace velmora_host
