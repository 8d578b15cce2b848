// Bytes as upper-case hex pairs separated by spaces ("7E 0A"), for test
// expectations and messages; written out so that Qt 4 and Qt 5 give the same.
#pragma once

#include <QByteArray>

#include <string>

namespace testhex {

inline std::string ToHex(const QByteArray &bytes) {
    const QByteArray hex = bytes.toHex().toUpper();
    std::string text;
    for (int i = 0; i < hex.size(); i += 2) {
        if (i) text += ' ';
        text.append(hex.constData() + i, 2);
    }
    return text;
}

}  // namespace testhex
