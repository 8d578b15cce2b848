// Word formats: decoding words for display and encoding typed values.
#include "tools/host/formats.h"

#include "tools/host/host_error.h"

#include <QMap>
#include <QRegularExpression>

#include <cmath>
#include <cstring>
#include <limits>

namespace velmora_host {
namespace {

constexpr int kByteShift = 8;
constexpr int kWordShift = 16;
constexpr quint32 kByteMask = 0xFF;
constexpr quint32 kWordMask = 0xFFFF;
// Bounds of printable ASCII, space to tilde, shared by both directions: Printable escapes bytes
// outside them and TextWords refuses such characters.
constexpr int kFirstPrintable = 0x20;
constexpr int kLastPrintable = 0x7E;
// Seven significant digits hide the noise of widening to double: the float nearest 0.1 shows as
// 0.1, not as 0.100000001.
constexpr int kFloatDigits = 7;

// Built on the first call and shared after that. The keys are the exact spellings ParseFormat
// accepts, and QMap keeps them sorted, so FormatNames lists f32 first and u32 last.
const QMap<QString, Format> &FormatTable() {
    static const QMap<QString, Format> table = {
        {"u16", Format::U16}, {"s16", Format::S16}, {"u32", Format::U32},  {"s32", Format::S32},
        {"f32", Format::F32}, {"hex", Format::Hex}, {"text", Format::Text}};
    return table;
}

// Words 0x0001, 0x0002 give 0x00020001 (131073) low-first and 0x00010002 (65538) high-first. Both
// halves are widened to 32 bits before the shift, so no bit of the high word is lost.
quint32 Join(quint16 first, quint16 second, WordOrder order) {
    const quint32 low = order == WordOrder::LowFirst ? first : second;
    const quint32 high = order == WordOrder::LowFirst ? second : first;
    return high << kWordShift | low;
}

// The inverse of Join for the same order. It appends exactly two words in address order, so a list
// of values can be encoded by calling it once per value on the same vector.
void Split(quint32 value, WordOrder order, QVector<quint16> &words) {
    const quint16 low = static_cast<quint16>(value & kWordMask);
    const quint16 high = static_cast<quint16>(value >> kWordShift);
    words << (order == WordOrder::LowFirst ? low : high) << (order == WordOrder::LowFirst ? high : low);
}

float FloatOf(quint32 bits) {
    float value = 0;
    // The bits are copied, not converted: 0x3F800000 becomes 1.0. memcpy does this without the
    // undefined behaviour of reading an integer through a float pointer.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

quint32 BitsOf(float value) {
    quint32 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

QString ShowOne(quint32 value, Format format) {
    switch (format) {
        case Format::S16:
            // The narrowing cast brings the sign back: the word 0xFFFF arrives here as 65535 and
            // shows as -1.
            return QString::number(static_cast<qint16>(value));
        case Format::U32:
            return QString::number(value);
        case Format::S32:
            return QString::number(static_cast<qint32>(value));
        case Format::F32:
            return QString::number(static_cast<double>(FloatOf(value)), 'g', kFloatDigits);
        case Format::Hex:
            // Padded to four digits so that a word shows at a fixed width, 0x1F as 001f. No 0x
            // mark is added, and HexWord takes the result back as it is.
            return QString("%1").arg(value, 4, 16, QChar('0'));
        // U16 shares the unsigned output below. Text is listed only to keep the switch complete,
        // since ShowWords sends it to ShowText before any call here.
        case Format::U16:
        case Format::Text:
            break;
    }
    return QString::number(value);
}

// Text is ASCII; a NUL shows as \0, other bytes outside printable ASCII as
// \xNN and a backslash as \\, so that every byte can be told apart.
QString Printable(quint32 byte) {
    if (byte == 0) return "\\0";
    // This test must come before the printable range, which holds the backslash too. Otherwise a
    // real backslash followed by 0 would look the same as an escaped NUL.
    if (byte == '\\') return "\\\\";
    if (byte >= kFirstPrintable && byte <= kLastPrintable) return QString(QChar(static_cast<char>(byte)));
    return QString("\\x%1").arg(byte, 2, 16, QChar('0'));
}

QString ShowText(const QVector<Word> &words) {
    QString text;
    for (const Word &word : words) {
        // Two marks, one for each character the word would have held, so unread words keep their
        // width among plain characters.
        if (!word.read) {
            text += "??";
            continue;
        }
        // The low byte is the first character: 0x4241 shows as AB. TextWords packs in the same
        // order, and the two must change together.
        text += Printable(word.value & kByteMask);
        text += Printable(word.value >> kByteShift);
    }
    return '"' + text + '"';
}

// Fail throws, so callers use it as the end of a branch and need no return after it. Both texts go
// into a single arg call, which keeps a %2 typed by the user from being replaced.
[[noreturn]] void Refuse(const QString &text, const QString &what) {
    Fail(kExitUsage, QString("value \"%1\" %2").arg(text, what));
}

// A decimal number within [low, high], or 0x hex within [0, hexHigh]: hex
// gives the bits themselves, so that 0xFFFF is -1 in s16.
qint64 Integer(const QString &text, qint64 low, qint64 high, qint64 hexHigh, const char *format) {
    bool ok = false;
    const bool hex = text.startsWith("0x", Qt::CaseInsensitive);
    // Parsed in 64 bits, so that a value just past the u32 range, such as 4294967296, is still
    // read correctly and then refused by the range check instead of wrapping. Base 10 is explicit:
    // 010 is ten, not octal.
    const qint64 value = hex ? text.mid(2).toLongLong(&ok, 16) : text.toLongLong(&ok, 10);
    // A failed parse yields 0, which lies in the range of every integer format, so ok has to be
    // tested as well. Hex is held to hexHigh instead of high: for s16, 0xFFFF passes while 65535
    // is refused.
    if (!ok || (hex ? value < 0 || value > hexHigh : value < low || value > high)) {
        Refuse(text, QString("must be a whole number from %1 to %2 (%3), or 0x0 to 0x%4")
                         .arg(low)
                         .arg(high)
                         .arg(format)
                         .arg(hexHigh, 0, 16));
    }
    return value;
}

// What the hex format shows it takes: up to four hex digits, with or
// without 0x ("beef", "BEEF", "0xbeef").
quint16 HexWord(const QString &text) {
    static const QRegularExpression digits("^(0[xX])?[0-9A-Fa-f]{1,4}$");
    if (!digits.match(text).hasMatch())
        Refuse(text, "must be up to four hexadecimal digits, with or without 0x (hex: 0 to ffff)");
    // The pattern has already limited the text to four digits, so the value fits 16 bits and
    // toUInt needs no ok flag. Only the optional prefix has to be removed first.
    return static_cast<quint16>(
        QString(text).remove(0, text.startsWith("0x", Qt::CaseInsensitive) ? 2 : 0).toUInt(nullptr, 16));
}

quint32 Float32Bits(const QString &text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    const double largest = std::numeric_limits<float>::max();
    // Qt parses "inf" and "nan" as numbers, and a NaN compares false with any limit, hence the
    // separate finite test. The range is checked on the double, because converting one beyond the
    // float range is undefined.
    if (!ok || !std::isfinite(value) || std::fabs(value) > largest)
        Refuse(text, QString("must be a finite number from -%1 to %1 (f32)").arg(largest, 0, 'g', 7));
    return BitsOf(static_cast<float>(value));
}

// ASCII only: the PLC's text is one byte per character.
QVector<quint16> TextWords(const QStringList &values) {
    // The shell splits a text at its spaces; joining puts one back between arguments. AB and C
    // become "AB C", which is packed as 0x4241, 0x4320.
    const QString text = values.join(' ');
    if (text.isEmpty()) Refuse(text, "is empty: a text needs at least one character");
    QVector<quint16> words;
    // The whole text is checked before anything is packed. After this loop each character is known
    // to take exactly one Latin-1 byte, so the byte index below matches the character index.
    for (const QChar c : text) {
        if (c.unicode() < kFirstPrintable || c.unicode() > kLastPrintable)
            Refuse(text, QString("holds U+%1, which is not printable ASCII (text is written as ASCII, two "
                                 "characters per word)")
                             .arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, '0')));
    }
    const QByteArray bytes = text.toLatin1();
    for (int i = 0; i < bytes.size(); i += 2) {
        const quint8 low = static_cast<quint8>(bytes[i]);
        // An odd length leaves the last high byte without a character, and it becomes 0: ABC gives
        // 0x4241, 0x0043.
        const quint8 high = i + 1 < bytes.size() ? static_cast<quint8>(bytes[i + 1]) : 0;
        words << static_cast<quint16>(high << kByteShift | low);
    }
    return words;
}

}  // namespace

bool ParseFormat(const QString &text, Format *format) {
    // The lookup needs this test first, since value() returns a default Format, which is U16, for
    // an unknown name. On false the caller's format stays untouched. Names are case-sensitive.
    if (!FormatTable().contains(text)) return false;
    *format = FormatTable().value(text);
    return true;
}

bool ParseWordOrder(const QString &text, WordOrder *order) {
    if (text == "low-first") {
        *order = WordOrder::LowFirst;
    } else if (text == "high-first") {
        *order = WordOrder::HighFirst;
    } else {
        return false;
    }
    return true;
}

QString FormatNames() { return QStringList(FormatTable().keys()).join(", "); }

int WordsPerValue(Format format) {
    return format == Format::U32 || format == Format::S32 || format == Format::F32 ? 2 : 1;
}

QStringList ShowWords(const QVector<Word> &words, const ValueFormat &format) {
    // Text is one value over the whole range, so it leaves before the loop that steps by value. An
    // empty range gives one pair of quotes here, but an empty list in the other formats.
    if (format.format == Format::Text) return {ShowText(words)};
    const int step = WordsPerValue(format.format);
    QStringList shown;
    // Only whole values are shown: three words in u32 give one value, and the third word is left
    // out.
    for (int i = 0; i + step <= words.size(); i += step) {
        // With one word per value both tests look at the same word. With two, a single unread half
        // is enough to show a dash, since half a value would be misleading.
        if (!words[i].read || !words[i + step - 1].read) {
            shown << "-";
            continue;
        }
        const quint32 value =
            step == 2 ? Join(words[i].value, words[i + 1].value, format.order) : words[i].value;
        shown << ShowOne(value, format.format);
    }
    return shown;
}

QVector<quint16> ParseWords(const QStringList &values, const ValueFormat &format) {
    if (format.format == Format::Text) return TextWords(values);
    constexpr qint64 kWordMax = std::numeric_limits<quint16>::max();
    // The largest pattern over two words. It serves as the hex limit for s32 too, so that all 32
    // bits can be typed.
    constexpr qint64 kDoubleMax = std::numeric_limits<quint32>::max();
    QVector<quint16> words;
    for (const QString &text : values) {
        switch (format.format) {
            case Format::U32:
                Split(static_cast<quint32>(Integer(text, 0, kDoubleMax, kDoubleMax, "u32")), format.order,
                      words);
                break;
            case Format::S32:
                // The cast keeps the two's complement bits, so -2 and 0xFFFFFFFE both give the low
                // word 0xFFFE and the high word 0xFFFF.
                Split(static_cast<quint32>(Integer(text, std::numeric_limits<qint32>::min(),
                                                   std::numeric_limits<qint32>::max(), kDoubleMax, "s32")),
                      format.order, words);
                break;
            case Format::F32:
                Split(Float32Bits(text), format.order, words);
                break;
            case Format::S16:
                words << static_cast<quint16>(Integer(text, std::numeric_limits<qint16>::min(),
                                                      std::numeric_limits<qint16>::max(), kWordMax, "s16"));
                break;
            case Format::Hex:
                words << HexWord(text);
                break;
            // Only U16 gets here, as Text has returned above. A format added to the enum would be
            // parsed as u16 unless it gets its own case.
            default:
                words << static_cast<quint16>(Integer(text, 0, kWordMax, kWordMax, "u16"));
        }
    }
    return words;
}

}  // namespace velmora_host
