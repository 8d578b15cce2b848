#include "driver/address_text.h"

namespace velmora {

namespace {
constexpr int kHexBase = 16;
constexpr int kHighAreaOffset = 0x8000;  // areas 3 and 8 are written from 8000 up
constexpr int kInvalidAddress = -1;

bool IsHighTextArea(int area) { return area == 3 || area == 8; }
}  // namespace

// Text that is not a hexadecimal number that an int holds (letters beyond F,
// nothing at all, too many digits) is no address: a mistyped address must
// never become address 0. Nor is a signed text, which Qt's conversion would
// take: "-10" is no address of any area. Spaces around the digits and a "0x"
// mark are taken, as Qt takes them.
int addressFromText(int area, const QString &text) {
    const QString copy = text;
    const QString digits = copy.trimmed();
    if (digits.startsWith(QLatin1Char('-')) || digits.startsWith(QLatin1Char('+'))) return kInvalidAddress;
    bool converted = false;
    const int value = copy.toInt(&converted, kHexBase);
    if (!converted) return kInvalidAddress;
    if (IsHighTextArea(area)) {
        return value >= kHighAreaOffset ? value - kHighAreaOffset : kInvalidAddress;
    }
    return value;
}

int PLCAddressChangeIntef(int area, const QString *text) {
    if (!text) return kInvalidAddress;
    return addressFromText(area, *text);
}

QString TextFromAddress(int area, int address) {
    const qint64 value = IsHighTextArea(area) ? qint64(address) + kHighAreaOffset : address;
    return QString::number(value, kHexBase).toUpper();
}

}  // namespace velmora
