// Conversions between the driver's value bytes and text.
#include "tools/host/values.h"

#include "tools/host/host_error.h"

namespace velmora_host {
namespace {

constexpr int kValuesPerRow = 16;
constexpr int kBytesPerWord = 2;
constexpr int kByteShift = 8;
constexpr quint16 kByteMask = 0xFF;

// A missing byte reads as 0, so ReadRange can walk the full count even when the driver handed over
// fewer bytes than the range needs.
quint8 ByteAt(const QByteArray &bytes, int index) {
    return index < bytes.size() ? static_cast<quint8>(bytes.at(index)) : 0;
}

QString StaleMark(const RangeValues &values) { return values.stale ? " (stale)" : ""; }

}  // namespace

// An empty range satisfies both this and NoneRead, so the order in which StateText asks them
// decides its result.
bool RangeValues::AllRead() const {
    for (const Word &point : points)
        if (!point.read) return false;
    return true;
}

bool RangeValues::NoneRead() const {
    for (const Word &point : points)
        if (point.read) return false;
    return true;
}

// The result has exactly range.count points, even when the driver returns 0: the call's result and
// the host's own point states only decide whether a point is marked read.
RangeValues ReadRange(DriverBinding &driver, const PointStates &states, const HostVariable &range) {
    QByteArray bytes;
    const int result =
        driver.GetRegisterData(nullptr, range.area, &range.addressText, range.station, &bytes, range.count);
    const bool bits = IsBitArea(range.area);
    // The word order follows the driver's mode, not the range. Bytes 0x12 0x34 become 0x1234 in
    // multi-station mode and 0x3412 otherwise.
    const bool wireOrder = driver.MultiStation();
    RangeValues values;
    for (int i = 0; i < range.count; ++i) {
        const PointState state = states.At(range.station, range.area, range.address + i);
        Word point;
        // Both conditions are needed: the driver must have delivered the range, and the loop must
        // have seen this very point read, otherwise a zero byte would pass for a real value.
        point.read = result != 0 && state != PointState::NotRead;
        // One stale point marks the whole range; later fresh points do not clear it.
        values.stale = values.stale || state == PointState::Stale;
        if (bits) {
            point.value = ByteAt(bytes, i);
        } else {
            const quint8 first = ByteAt(bytes, kBytesPerWord * i);
            const quint8 second = ByteAt(bytes, kBytesPerWord * i + 1);
            point.value = static_cast<quint16>(wireOrder ? (first << kByteShift) | second
                                                         : (second << kByteShift) | first);
        }
        values.points << point;
    }
    return values;
}

// The list can be shorter than values.points, as a 32-bit format joins two words into one shown
// value. Callers that need addresses must scale the index, as FormatRows does.
QStringList ShowValues(const HostVariable &range, const RangeValues &values) {
    if (!IsBitArea(range.area)) return ShowWords(values.points, range.format);
    QStringList shown;
    for (const Word &point : values.points) shown << (point.read ? QString::number(point.value) : "-");
    return shown;
}

QStringList FormatRows(const HostVariable &range, const RangeValues &values, bool oneValuePerLine) {
    const int valuesPerRow = oneValuePerLine ? 1 : kValuesPerRow;
    const QStringList shown = ShowValues(range, values);
    // Turns an index of shown values into a point offset. With a 32-bit format, the second row of
    // sixteen starts at value 16, which is 16 * 2 = 32 words past the range's address.
    const int pointsPerValue =
        IsBitArea(range.area) || range.format.format == Format::Text ? 1 : WordsPerValue(range.format.format);
    QStringList rows;
    for (int start = 0; start < shown.size(); start += valuesPerRow) {
        rows << QString("%1:%2  %3")
                    .arg(range.area)
                    .arg(MarkedAddress(range.area, range.address + start * pointsPerValue),
                         shown.mid(start, valuesPerRow).join(' '));
    }
    // Without rows there is no last line to carry the mark, and last() on an empty list is
    // invalid.
    if (!rows.isEmpty()) rows.last() += StaleMark(values);
    return rows;
}

// With maxValues 3, the five values 1 to 5 give "1,2,3,...(5)"; the number in brackets is the
// total, not the rest. A maxValues of 0 or less shows everything.
QString FormatBrief(const HostVariable &range, const RangeValues &values, int maxValues) {
    const QStringList shown = ShowValues(range, values);
    if (shown.isEmpty()) return "-";
    QString text = (maxValues > 0 ? QStringList(shown.mid(0, maxValues)) : shown).join(',');
    if (maxValues > 0 && shown.size() > maxValues) text += QString(",...(%1)").arg(shown.size());
    return text + (values.stale ? "(stale)" : "");
}

QString StateText(const RangeValues &values) {
    // This comes first, so an empty range reports "not-read". Stale is told only when every point
    // was read at some time; a partly read range stays "partly-read" even if some of it is stale.
    if (values.NoneRead()) return "not-read";
    if (!values.AllRead()) return "partly-read";
    return values.stale ? "stale" : "read";
}

// The digits are run together without separators, so each word must keep its four places: 0x1F
// gives "001f", and an unread word gives four dashes. The range's display format plays no part
// here.
QString DumpLine(const HostVariable &range, const RangeValues &values) {
    QString digits;
    for (const Word &point : values.points) {
        if (IsBitArea(range.area)) {
            digits += point.read ? QString::number(point.value) : "-";
        } else {
            digits += point.read ? QString("%1").arg(point.value, 4, 16, QChar('0')) : "----";
        }
    }
    // The last three texts go in with one arg call, which replaces them in a single pass; a name
    // containing "%7" is therefore not taken for the state's placeholder.
    return QString("station %1 area %2 address %3 count %4 values %5 name %6 state %7")
        .arg(range.station)
        .arg(range.area)
        .arg(MarkedAddress(range.area, range.address))
        .arg(range.count)
        .arg(digits.isEmpty() ? "-" : digits, range.name, StateText(values));
}

// Takes the count from the encoded result, not from the number of texts: in a 32-bit format one
// text makes two words. The word 0x1234 is appended as 0x34, 0x12.
QByteArray EncodeValues(int area, const QStringList &values, const ValueFormat &format, int *count) {
    QByteArray bytes;
    if (IsBitArea(area)) {
        for (const QString &text : values) {
            if (text != "0" && text != "1") Fail(kExitUsage, QString("bit value \"%1\" must be 0 or 1").arg(text));
            bytes.append(static_cast<char>(text == "1" ? 1 : 0));
        }
        *count = bytes.size();
        return bytes;
    }
    const QVector<quint16> words = ParseWords(values, format);
    for (quint16 word : words) {
        bytes.append(static_cast<char>(word & kByteMask));
        bytes.append(static_cast<char>(word >> kByteShift));
    }
    *count = static_cast<int>(words.size());
    return bytes;
}

}  // namespace velmora_host
