// How word values are shown and typed: unsigned or signed 16-bit, 32-bit
// integers and floats over two words in either word order, hex, and text.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

namespace velmora_host {

enum class Format { U16, S16, U32, S32, F32, Hex, Text };
enum class WordOrder { LowFirst, HighFirst };

struct ValueFormat {
    Format format = Format::U16;
    WordOrder order = WordOrder::LowFirst;  // of 32-bit values: which word holds the low half
};

// "u16", "s16", "u32", "s32", "f32", "hex", "text"; false for any other text.
bool ParseFormat(const QString &text, Format *format);
// "low-first", "high-first".
bool ParseWordOrder(const QString &text, WordOrder *order);
QString FormatNames();

// Words that one shown value takes: 2 for 32-bit formats, else 1.
int WordsPerValue(Format format);

// One word of a range as the host knows it: its value, and whether it was
// ever read.
struct Word {
    quint16 value = 0;
    bool read = false;
};

// The shown values of a range of words: one per WordsPerValue words, "-"
// where a word of it was never read; text is one quoted value, two ASCII
// characters per word, low byte first, \0 for NUL, \xNN for other bytes
// that are not printable, \\ for a backslash, "??" for a word never read.
QStringList ShowWords(const QVector<Word> &words, const ValueFormat &format);

// Typed values to words: decimal within the format's range or 0x hex bits
// for the integer formats, hex digits with or without 0x for hex, a number
// within float range for f32, printable ASCII for text (two per word, low
// byte first, the last word padded with 0). Fails with kExitUsage, naming
// the range.
QVector<quint16> ParseWords(const QStringList &values, const ValueFormat &format);

}  // namespace velmora_host
