// Variables file parsing and the hand-over to ReCreatReadVarList.
#include "tools/host/variables.h"

#include "driver/areas.h"
#include "tools/host/host_error.h"

#include <QFile>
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

const QSet<QString> &KnownKeys() {
    static const QSet<QString> keys = {"name", "area", "address", "count", "station"};
    return keys;
}

QString AreaUnit(int area) { return velmora::IsBitArea(area) ? "points" : "words"; }

// A JSON number that is a whole number within [low, high].
int IntegerField(const QJsonObject &entry, const QString &key, int fallback, int low, int high,
                 const QString &where) {
    const QJsonValue value = entry.value(key);
    if (value.isUndefined()) {
        if (fallback < low) Fail(kExitVariables, QString("%1: \"%2\" is missing").arg(where, key));
        return fallback;
    }
    const double number = value.toDouble(-1e18);
    if (!value.isDouble() || number != static_cast<double>(static_cast<qint64>(number)) || number < low ||
        number > high) {
        Fail(kExitVariables,
             QString("%1: \"%2\" must be a whole number from %3 to %4").arg(where, key).arg(low).arg(high));
    }
    return static_cast<int>(number);
}

QString TextField(const QJsonObject &entry, const QString &key, const QString &where) {
    const QJsonValue value = entry.value(key);
    if (value.isUndefined()) Fail(kExitVariables, QString("%1: \"%2\" is missing").arg(where, key));
    if (!value.isString()) Fail(kExitVariables, QString("%1: \"%2\" must be a string").arg(where, key));
    return value.toString();
}

HostVariable ParseEntry(DriverBinding &driver, const QJsonValue &value, int index, int defaultStation,
                        const QString &path) {
    QString where = QString("%1: entry %2").arg(path).arg(index + 1);
    if (!value.isObject()) Fail(kExitVariables, where + ": must be an object");
    const QJsonObject entry = value.toObject();
    for (const QString &key : entry.keys()) {
        if (!KnownKeys().contains(key))
            Fail(kExitVariables, QString("%1: unknown key \"%2\"").arg(where, key));
    }
    HostVariable variable;
    variable.name = TextField(entry, "name", where);
    if (variable.name.isEmpty() || variable.name.contains(QRegularExpression("\\s"))) {
        Fail(kExitVariables, where + ": \"name\" must be a non-empty word without spaces");
    }
    where += QString(" (\"%1\")").arg(variable.name);
    variable.area = IntegerField(entry, "area", -1, 0, velmora::kLastArea, where);
    variable.addressText = TextField(entry, "address", where);
    variable.count = IntegerField(entry, "count", 1, 1, velmora::kAreaPoints[variable.area], where);
    variable.station = IntegerField(entry, "station", defaultStation, 0, kMaxStation, where);
    variable.address =
        ResolveAddress(driver, variable.area, variable.addressText, variable.count, kExitVariables, where);
    return variable;
}

QJsonArray EntriesOf(const QJsonDocument &document, const QString &path) {
    if (document.isArray()) return document.array();
    const QJsonValue entries = document.object().value("variables");
    if (!entries.isArray()) Fail(kExitVariables, path + ": needs a \"variables\" array");
    return entries.toArray();
}

}  // namespace

int ResolveAddress(DriverBinding &driver, int area, const QString &text, int count, int exitCode,
                   const QString &where) {
    static const QRegularExpression hexadecimal("^[0-9A-Fa-f]{1,8}$");
    if (!hexadecimal.match(text).hasMatch()) {
        Fail(exitCode, QString("%1: address \"%2\" is not a hexadecimal address text").arg(where, text));
    }
    const int address = driver.plcAddressChangeIntef(area, &text);
    if (address < 0) {
        Fail(exitCode, QString("%1: the driver refuses address \"%2\" in area %3%4")
                           .arg(where, text)
                           .arg(area)
                           .arg(area == 3 || area == 8 ? " (addresses there start at 8000)" : ""));
    }
    const qint64 end = static_cast<qint64>(address) + count;
    if (end > velmora::kAreaPoints[area]) {
        Fail(exitCode, QString("%1: %2 %3 from address \"%4\" run past the end of area %5 (%6 %3)")
                           .arg(where)
                           .arg(count)
                           .arg(AreaUnit(area), text)
                           .arg(area)
                           .arg(velmora::kAreaPoints[area]));
    }
    return address;
}

QList<HostVariable> LoadVariables(DriverBinding &driver, const QString &path, int defaultStation) {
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
    QList<HostVariable> variables;
    for (int i = 0; i < entries.size(); ++i)
        variables << ParseEntry(driver, entries[i], i, defaultStation, path);
    return variables;
}

int HandVariablesToDriver(DriverBinding &driver, const QList<HostVariable> &variables) {
    std::vector<std::unique_ptr<HostVarDesc>> records;
    QList<HostVarDesc *> list;
    for (const HostVariable &variable : variables) {
        auto record = std::make_unique<HostVarDesc>();
        record->area = static_cast<quint8>(variable.area);
        record->station = static_cast<quint8>(variable.station);
        record->addressText = variable.addressText;
        record->name = variable.name;
        record->count = variable.count;
        list << record.get();
        records.push_back(std::move(record));
    }
    return driver.reCreatReadVarList(&list);
}

}  // namespace velmora_host
