// The trace and the cycle log.
#include "tools/host/recorders.h"

#include "tools/host/host_error.h"
#include "tools/host/report_live.h"
#include "tools/host/values.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace velmora_host {
namespace {

QString Hex(const QByteArray &bytes) { return bytes.isEmpty() ? QString("-") : QString::fromLatin1(bytes.toHex(' ')); }

void OpenOrFail(QFile &file, const QString &path, const char *option) {
    const bool opened = path == "-" ? file.open(stdout, QIODevice::WriteOnly | QIODevice::Text)
                                    : (file.setFileName(path), file.open(QIODevice::WriteOnly | QIODevice::Truncate |
                                                                          QIODevice::Text));
    if (!opened) Fail(kExitUsage, QString("%1 %2: cannot be written: %3").arg(option, path, file.errorString()));
}

QString CsvCell(const QString &value) {
    if (value == "-") return QString();
    if (!value.contains(',') && !value.contains('"')) return value;
    return '"' + QString(value).replace("\"", "\"\"") + '"';
}

QJsonValue JsonValueOf(const QString &shown, const ValueFormat &format, bool bits) {
    if (shown == "-") return QJsonValue();
    if (!bits && (format.format == Format::Hex || format.format == Format::Text)) {
        return format.format == Format::Text ? QJsonValue(shown.mid(1, shown.size() - 2)) : QJsonValue(shown);
    }
    return QJsonValue(shown.toDouble());
}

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

Tracer::Tracer(const QString &path, CommLoop &loop) {
    OpenOrFail(file, path, "--trace");
    loop.OnExchange([this](const ExchangeRecord &record) {
        Write(TxLine(record));
        Write(RxLine(record));
    });
    loop.OnDiscard([this](const QByteArray &bytes, bool late) {
        Write(QString("discard t=%1 reason=%2 len=%3 %4")
                  .arg(WallClockText(WallClockUs()), late ? "late" : "leftover")
                  .arg(bytes.size())
                  .arg(Hex(bytes)));
    });
    loop.OnLinkEvent([this](const QString &event) { Write(QString("%1 t=%2").arg(event, WallClockText(WallClockUs()))); });
    loop.OnCycle([this, &loop] { Write(PassLine(loop)); });
    loop.OnLate([this](int station) { Write(LateLine(station)); });
}

QString Tracer::TxLine(const ExchangeRecord &record) {
    const VarInfo &request = record.request;
    return QString("tx t=%1 station=%2 dir=%3 area=%4 address=%5 count=%6 len=%7 %8")
        .arg(WallClockText(record.sentAtUs))
        .arg(request.station)
        .arg(request.direction == velmora::kDirectionRead ? "read" : "write")
        .arg(request.area)
        .arg(AddressText(request.area, request.address))
        .arg(request.count)
        .arg(record.frame.size())
        .arg(Hex(record.frame));
}

QString Tracer::RxLine(const ExchangeRecord &record) {
    return QString("rx t=%1 code=%2 (%3) response_ms=%4 len=%5 %6")
        .arg(WallClockText(record.judgedAtUs))
        .arg(record.resultCode)
        .arg(ResultName(record.resultCode))
        .arg(record.responseMs < 0 ? QString("-") : QString::number(record.responseMs, 'f', 3))
        .arg(record.reply.size())
        .arg(Hex(record.reply));
}

void Tracer::Write(const QString &line) {
    file.write(line.toLocal8Bit() + '\n');
    file.flush();
}

CycleLog::CycleLog(const QString &path, const QString &format, DriverBinding &binding, CommLoop &commLoop,
                   const QList<HostVariable> &logged)
    : json(format == "json"), driver(binding), loop(commLoop), variables(logged) {
    OpenOrFail(file, path, "--log");
    if (!json) {
        QStringList header{"time", "cycle"};
        for (const HostVariable &variable : variables) {
            const RangeValues none = ReadRange(driver, PointStates(), variable);
            header << Columns(variable, static_cast<int>(ShowValues(variable, none).size()));
        }
        header << "stale";
        file.write(header.join(',').toLocal8Bit() + '\n');
        file.flush();
    }
    loop.OnCycle([this] { WriteRow(); });
}

void CycleLog::WriteRow() {
    const QString time = WallClockText(WallClockUs());
    file.write((json ? JsonRow(time) : CsvRow(time)).toLocal8Bit() + '\n');
    file.flush();
}

QString CycleLog::CsvRow(const QString &time) {
    QStringList cells{time, QString::number(loop.Cycles())};
    QStringList stale;
    for (const HostVariable &variable : variables) {
        const RangeValues values = ReadRange(driver, loop.States(), variable);
        for (const QString &shown : ShowValues(variable, values)) cells << CsvCell(shown);
        if (values.stale) stale << variable.name;
    }
    cells << stale.join(' ');
    return cells.join(',');
}

QString CycleLog::JsonRow(const QString &time) {
    QJsonObject shownValues;
    QJsonArray stale;
    for (const HostVariable &variable : variables) {
        const RangeValues values = ReadRange(driver, loop.States(), variable);
        const QStringList shown = ShowValues(variable, values);
        const bool bits = IsBitArea(variable.area);
        if (shown.size() == 1) {
            shownValues[variable.name] = JsonValueOf(shown.first(), variable.format, bits);
        } else {
            QJsonArray array;
            for (const QString &one : shown) array << JsonValueOf(one, variable.format, bits);
            shownValues[variable.name] = array;
        }
        if (values.stale) stale << variable.name;
    }
    const QJsonObject row{{"time", time}, {"cycle", loop.Cycles()}, {"values", shownValues}, {"stale", stale}};
    return QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact));
}

}  // namespace velmora_host
