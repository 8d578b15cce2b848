// Conversions between the driver's value bytes and text.
#include "tools/host/values.h"

#include "driver/areas.h"
#include "protocol/bytes.h"
#include "tools/host/host_error.h"

namespace velmora_host {
namespace {

constexpr int kValuesPerRow = 16;
constexpr int kBytesPerWord = 2;
constexpr int kByteShift = 8;
constexpr int kHighAddressBase = 0x8000;  // areas 3 and 8 are written from 8000
constexpr int kWordMin = -32768;
constexpr int kWordMax = 65535;

QString FormatValue(int area, quint16 value, bool hex) {
    if (velmora::IsBitArea(area) || !hex) return QString::number(value);
    return QString("%1").arg(value, 4, 16, QChar('0'));
}

}  // namespace

QVector<quint16> ReadValues(DriverBinding &driver, const HostVariable &range) {
    QByteArray bytes;
    const int result =
        driver.getRegisterData(nullptr, range.area, &range.addressText, range.station, &bytes, range.count);
    QVector<quint16> values;
    if (result == 0) return values;
    const bool bits = velmora::IsBitArea(range.area);
    const bool wireOrder = driver.MultiStation();
    for (int i = 0; i < range.count; ++i) {
        if (bits) {
            values << velmora::ByteAt(bytes, i);
            continue;
        }
        const quint8 first = velmora::ByteAt(bytes, kBytesPerWord * i);
        const quint8 second = velmora::ByteAt(bytes, kBytesPerWord * i + 1);
        values << static_cast<quint16>(wireOrder ? (first << kByteShift) | second
                                                 : (second << kByteShift) | first);
    }
    return values;
}

QString AddressText(int area, int address) {
    const bool high = area == 3 || area == 8;
    return QString::number(address + (high ? kHighAddressBase : 0), 16).toUpper();
}

QStringList FormatRows(const HostVariable &range, const QVector<quint16> &values, bool hex) {
    QStringList rows;
    for (int start = 0; start < values.size(); start += kValuesPerRow) {
        QStringList row;
        for (int i = start; i < qMin(values.size(), start + kValuesPerRow); ++i) {
            row << FormatValue(range.area, values[i], hex);
        }
        rows << QString("%1:%2  %3")
                    .arg(range.area)
                    .arg(AddressText(range.area, range.address + start), row.join(' '));
    }
    return rows;
}

QString FormatBrief(const HostVariable &range, const QVector<quint16> &values, bool hex, int maxValues) {
    if (values.isEmpty()) return "-";
    QStringList shown;
    for (int i = 0; i < qMin(values.size(), maxValues); ++i) shown << FormatValue(range.area, values[i], hex);
    QString text = shown.join(',');
    if (values.size() > maxValues) text += QString(",...(%1)").arg(values.size());
    return text;
}

QString DumpLine(const HostVariable &range, const QVector<quint16> &values) {
    QString digits;
    for (quint16 value : values) {
        digits += velmora::IsBitArea(range.area) ? QString::number(value)
                                                 : QString("%1").arg(value, 4, 16, QChar('0'));
    }
    return QString("station %1 area %2 address %3 count %4 values %5 name %6")
        .arg(range.station)
        .arg(range.area)
        .arg(range.addressText)
        .arg(range.count)
        .arg(digits.isEmpty() ? "-" : digits, range.name);
}

QByteArray EncodeValues(int area, const QStringList &values) {
    QByteArray bytes;
    const bool bits = velmora::IsBitArea(area);
    for (const QString &text : values) {
        bool ok = false;
        const int value =
            text.startsWith("0x", Qt::CaseInsensitive) ? text.mid(2).toInt(&ok, 16) : text.toInt(&ok, 10);
        if (bits) {
            if (!ok || (value != 0 && value != 1))
                Fail(kExitUsage, QString("bit value \"%1\" must be 0 or 1").arg(text));
            bytes.append(static_cast<char>(value));
            continue;
        }
        if (!ok || value < kWordMin || value > kWordMax) {
            Fail(kExitUsage,
                 QString("word value \"%1\" must lie from %2 to %3").arg(text).arg(kWordMin).arg(kWordMax));
        }
        const quint16 word = static_cast<quint16>(value);
        bytes.append(static_cast<char>(word & 0xFF));
        bytes.append(static_cast<char>(word >> kByteShift));
    }
    return bytes;
}

}  // namespace velmora_host
