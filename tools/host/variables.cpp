// Variables file parsing and the hand-over to ReCreatReadVarList.
#include "tools/host/variables.h"

#include "tools/host/host_areas.h"
#include "tools/host/host_error.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <memory>
#include <vector>

namespace velmora_host {
namespace {

constexpr int kMaxStation = 255;

// Keys outside this set are refused by ParseEntry, so a misspelt "count" is reported instead of
// silently becoming 1. A new field must be added here as well as read there.
const QSet<QString> &KnownKeys() {
    static const QSet<QString> keys = {"name", "area", "address", "count", "station", "format", "word_order"};
    return keys;
}

QString AreaUnit(int area) { return IsBitArea(area) ? "points" : "words"; }

// A word of printable characters: what a table column, a log header and a
// dump line can carry.
bool IsPrintableWord(const QString &name) {
    // The loop below would accept an empty name, as it has no character to object to.
    if (name.isEmpty()) return false;
    for (const QChar c : name) {
        if (!c.isPrint() || c.isSpace()) return false;
    }
    return true;
}

// Each key overrides its own half of the fallback, so an entry with only "word_order" keeps the
// default format. An absent key is undefined, while a JSON null is present but not a string and is
// refused.
ValueFormat FormatField(const QJsonObject &entry, const ValueFormat &fallback, const QString &where) {
    ValueFormat format = fallback;
    const QJsonValue name = entry.value("format");
    if (!name.isUndefined() && (!name.isString() || !ParseFormat(name.toString(), &format.format))) {
        Fail(kExitVariables, QString("%1: \"format\" must be one of %2").arg(where, FormatNames()));
    }
    const QJsonValue order = entry.value("word_order");
    if (!order.isUndefined() && (!order.isString() || !ParseWordOrder(order.toString(), &format.order))) {
        Fail(kExitVariables, QString("%1: \"word_order\" must be low-first or high-first").arg(where));
    }
    return format;
}

// A JSON number that is a whole number within [low, high].
int IntegerField(const QJsonObject &entry, const QString &key, int fallback, int low, int high,
                 const QString &where) {
    const QJsonValue value = entry.value(key);
    if (value.isUndefined()) {
        // A fallback below the allowed range marks the field as required. ParseEntry passes -1
        // with a low of 0 for "area", so leaving it out fails, while "count" falls back to 1.
        if (fallback < low) Fail(kExitVariables, QString("%1: \"%2\" is missing").arg(where, key));
        return fallback;
    }
    // JSON numbers arrive as doubles, so the round trip through an integer finds fractions: 4.0
    // passes, 4.5 becomes 4 and is refused. A value that is no number at all fails the isDouble
    // test.
    const double number = value.toDouble(-1e18);
    if (!value.isDouble() || number != static_cast<double>(static_cast<qint64>(number)) || number < low ||
        number > high) {
        Fail(kExitVariables,
             QString("%1: \"%2\" must be a whole number from %3 to %4").arg(where, key).arg(low).arg(high));
    }
    return static_cast<int>(number);
}

// An address has to be quoted in the file: the JSON number 100 is refused, as its text is to be
// read as hexadecimal.
QString TextField(const QJsonObject &entry, const QString &key, const QString &where) {
    const QJsonValue value = entry.value(key);
    if (value.isUndefined()) Fail(kExitVariables, QString("%1: \"%2\" is missing").arg(where, key));
    if (!value.isString()) Fail(kExitVariables, QString("%1: \"%2\" must be a string").arg(where, key));
    return value.toString();
}

// The order of the fields matters: the name comes first so that later messages can quote it, the
// area next because it bounds the count and decides about formats, and the address last because
// its check needs both area and count.
HostVariable ParseEntry(DriverBinding &driver, const QJsonValue &value, int index, int defaultStation,
                        const ValueFormat &defaultFormat, const QString &path) {
    // Entries are counted from 1 in messages, while index starts at 0.
    QString where = QString("%1: entry %2").arg(path).arg(index + 1);
    if (!value.isObject()) Fail(kExitVariables, where + ": must be an object");
    const QJsonObject entry = value.toObject();
    for (const QString &key : entry.keys()) {
        if (!KnownKeys().contains(key))
            Fail(kExitVariables, QString("%1: unknown key \"%2\"").arg(where, key));
    }
    HostVariable variable;
    variable.name = TextField(entry, "name", where);
    if (!IsPrintableWord(variable.name)) {
        Fail(kExitVariables, where + ": \"name\" must be a word of printable characters, without spaces");
    }
    where += QString(" (\"%1\")").arg(variable.name);
    // The area must be checked before the next lines, which use it as an index into kAreaSize.
    variable.area = IntegerField(entry, "area", -1, 0, kLastArea, where);
    variable.addressText = UnmarkedAddress(TextField(entry, "address", where));
    // This bounds the count by the size of the whole area only; whether it fits behind the start
    // address is settled by ResolveAddress below.
    variable.count = IntegerField(entry, "count", 1, 1, kAreaSize[variable.area], where);
    variable.station = IntegerField(entry, "station", defaultStation, 0, kMaxStation, where);
    // Tells a format written in the entry from one inherited from the command line. The first must
    // fit or the load fails; the second gives way quietly.
    const bool ownFormat = entry.contains("format") || entry.contains("word_order");
    if (ownFormat && IsBitArea(variable.area))
        Fail(kExitVariables, where + ": bit areas take no format, their points are 0 or 1");
    // Bit areas start from the plain format, so a command-line default such as f32 never reaches
    // them.
    variable.format = FormatField(entry, IsBitArea(variable.area) ? ValueFormat() : defaultFormat, where);
    // With a count of 3, an entry that asks for f32 itself fails here, while one that merely
    // inherits f32 is shown as plain words by the next step.
    if (ownFormat) CheckFormatFits(variable.area, variable.count, variable.format, kExitVariables, where);
    if (!ownFormat && !IsBitArea(variable.area) && variable.count % WordsPerValue(variable.format.format) != 0)
        variable.format = ValueFormat();  // the command line's 32-bit format does not fit: plain words
    variable.address =
        ResolveAddress(driver, variable.area, variable.addressText, variable.count, kExitVariables, where);
    return variable;
}

// Accepts both forms of the file, a bare array or an object holding one. In the object form a
// missing array is reported before any unknown key.
QJsonArray EntriesOf(const QJsonDocument &document, const QString &path) {
    if (document.isArray()) return document.array();
    const QJsonObject top = document.object();
    const QJsonValue entries = top.value("variables");
    if (!entries.isArray()) Fail(kExitVariables, path + ": needs a \"variables\" array");
    for (const QString &key : top.keys()) {
        if (key != "variables") Fail(kExitVariables, QString("%1: unknown key \"%2\"").arg(path, key));
    }
    return entries.toArray();
}

// Before anything is opened: a FIFO or a device would block or never end.
void CheckFile(const QString &path) {
    // QFileInfo follows symbolic links, so a link to a regular file is accepted and a dangling one
    // counts as no such file.
    const QFileInfo info(path);
    if (!info.exists()) Fail(kExitVariables, QString("%1: cannot be read: no such file").arg(path));
    if (!info.isFile()) Fail(kExitVariables, QString("%1: is not a regular file").arg(path));
    // A file of exactly 1 << 20 = 1048576 bytes still passes.
    if (info.size() > kMaxVariablesFileBytes) {
        Fail(kExitVariables, QString("%1: is larger than %2 bytes; not a variables file")
                                 .arg(path)
                                 .arg(kMaxVariablesFileBytes));
    }
}

}  // namespace

int ResolveAddress(DriverBinding &driver, int area, const QString &text, int count, int exitCode,
                   const QString &where) {
    // One to eight hexadecimal digits and nothing else, so a "0x" prefix must be gone by now;
    // ParseEntry strips its marking with UnmarkedAddress. The area is taken as valid, since it
    // indexes kAreaSize below.
    static const QRegularExpression hexadecimal("^[0-9A-Fa-f]{1,8}$");
    if (!hexadecimal.match(text).hasMatch()) {
        Fail(exitCode, QString("%1: address \"%2\" is not a hexadecimal address text").arg(where, text));
    }
    // The driver's own conversion decides which addresses exist; a negative result is its refusal.
    const int address = driver.PLCAddressChangeIntef(area, &text);
    if (address < 0) {
        Fail(exitCode, QString("%1: the driver refuses address \"%2\" in area %3%4")
                           .arg(where, text)
                           .arg(area)
                           .arg(AddressedFrom8000(area) ? " (addresses there start at 8000)" : ""));
    }
    // The sum is made in 64 bits, so a large converted address cannot overflow. The end is
    // exclusive: in an area of 100, address 98 with count 2 ends at 100 and fits, with count 3 it
    // ends at 101 and fails.
    const qint64 end = static_cast<qint64>(address) + count;
    if (end > kAreaSize[area]) {
        Fail(exitCode, QString("%1: %2 %3 from address \"%4\" run past the end of area %5 (%6 %3)")
                           .arg(where)
                           .arg(count)
                           .arg(AreaUnit(area), text)
                           .arg(area)
                           .arg(kAreaSize[area]));
    }
    return address;
}

// Only the format is compared for bit areas; a word order alone passes here, and ParseEntry
// refuses that case itself.
void CheckFormatFits(int area, int count, const ValueFormat &format, int exitCode, const QString &where) {
    if (IsBitArea(area) && format.format != Format::U16) {
        Fail(exitCode, QString("%1: bit areas take no format, their points are 0 or 1").arg(where));
    }
    // For one-word formats the step is 1 and any count passes; for a 32-bit format it is 2, so 4
    // words pass and 3 leave a remainder.
    const int step = WordsPerValue(format.format);
    if (!IsBitArea(area) && count % step != 0) {
        Fail(exitCode, QString("%1: a 32-bit format needs an even count of words, not %2").arg(where).arg(count));
    }
}

// Either the whole file is accepted or nothing is: the first bad entry ends the load, so no partly
// checked list reaches the driver.
QList<HostVariable> LoadVariables(DriverBinding &driver, const QString &path, int defaultStation,
                                  const ValueFormat &defaultFormat) {
    CheckFile(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Fail(kExitVariables, QString("%1: cannot be read: %2").arg(path, file.errorString()));
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        Fail(kExitVariables, QString("%1: not valid JSON at offset %2: %3")
                                 .arg(path)
                                 .arg(error.offset)
                                 .arg(error.errorString()));
    }
    const QJsonArray entries = EntriesOf(document, path);
    if (entries.isEmpty()) Fail(kExitVariables, path + ": the variables list is empty");
    QList<HostVariable> variables;
    QSet<QString> names;
    for (int i = 0; i < entries.size(); ++i) {
        variables << ParseEntry(driver, entries[i], i, defaultStation, defaultFormat, path);
        // Names are compared exactly, with case, and across all stations and areas. The message
        // points at the later of the two entries.
        if (names.contains(variables.last().name)) {
            Fail(kExitVariables,
                 QString("%1: entry %2: the name \"%3\" is given twice").arg(path).arg(i + 1).arg(variables.last().name));
        }
        names.insert(variables.last().name);
    }
    return variables;
}

// The records belong to this function and are freed when it returns; the list only borrows
// pointers to them. Each record is allocated on its own, so its pointer stays valid while the
// vector grows.
int HandVariablesToDriver(DriverBinding &driver, const QList<HostVariable> &variables) {
    std::vector<std::unique_ptr<HostVarDesc>> records;
    QList<HostVarDesc *> list;
    for (const HostVariable &variable : variables) {
        auto record = std::make_unique<HostVarDesc>();
        record->area = static_cast<quint8>(variable.area);
        record->station = static_cast<quint8>(variable.station);
        // The driver gets the address as text and converts it again itself; the converted number
        // and the display format stay with the host.
        record->addressText = variable.addressText;
        record->name = variable.name;
        record->count = variable.count;
        // The pointer must be taken before the record is moved into the vector, since the move
        // leaves `record` null.
        list << record.get();
        records.push_back(std::move(record));
    }
    return driver.ReCreatReadVarList(&list);
}

}  // namespace velmora_host
