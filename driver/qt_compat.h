// The few things that Qt 4.8 Core and Qt 5 Core spell differently, in one
// form that both take. Only this header looks at QT_VERSION.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QtGlobal>

#include <cstddef>

#if QT_VERSION < 0x050000
// A QString from a UTF-8 literal, as Qt 5's macro gives (made at run time here).
#define QStringLiteral(text) QString::fromUtf8(text)
#endif

namespace velmora {

// A hash of a plain key's bytes, for the qHash of QHash and QSet keys. Qt 5
// passes a seed; Qt 4 calls qHash(key), so a key's qHash gives seed a default.
inline uint HashOfBytes(const void *key, std::size_t size, uint seed) {
#if QT_VERSION >= 0x050000
    return qHashBits(key, size, seed);
#else
    return qHash(QByteArray::fromRawData(static_cast<const char *>(key), int(size))) ^ seed;
#endif
}

}  // namespace velmora
