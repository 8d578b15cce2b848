// Small helpers for the model's tests: frames from hex, sealed the way the
// driver seals them, written here independently of the model.
#pragma once

#include "tests/support/hex_text.h"

#include <QByteArray>

#include <cctype>
#include <string>

namespace plcsim_test {

inline QByteArray Hex(const char *text) { return QByteArray::fromHex(QByteArray(text)); }
using testhex::ToHex;

// A test name from a case's description: letters and digits kept, the rest '_'.
inline std::string CaseName(const char *text) {
    std::string name;
    for (const char *p = text; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// A PLC request: 7E, length, then `body` (bytes 2..), then the two check bytes.
inline QByteArray PlcFrame(const QByteArray &body) {
    QByteArray f;
    f.append(char(0x7E));
    f.append(char((body.size() + 2) & 0xFF));
    f += body;
    unsigned sum = 0;
    for (int i = 1; i < f.size(); ++i) sum += static_cast<unsigned char>(f.at(i));
    f.append(char((256 - sum % 256) % 256));
    f.append(char((sum - 1) & 0xFF));
    return f;
}

// A tagged request: length byte, `body` (bytes 1..), and the byte sum.
inline QByteArray TaggedFrame(const QByteArray &body) {
    QByteArray f;
    f.append(char((body.size() + 2) & 0xFF));
    f += body;
    unsigned sum = 0;
    for (char c : f) sum += static_cast<unsigned char>(c);
    f.append(char(sum & 0xFF));
    return f;
}

}  // namespace plcsim_test
