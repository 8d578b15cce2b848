// The address-text rule: hexadecimal text to a point or word address of an
// area, and back. Areas 3 and 8 are written from 8000 upwards.
#pragma once

#include <QString>

namespace velmora {

// Area code and hexadecimal address text to a point or word address;
// negative when the text is not valid for the area.
int addressFromText(int area, const QString &text);

// The same rule for the host's text, which may be missing (-1 then).
int PLCAddressChangeIntef(int area, const QString *text);

// The text that addressFromText turns into `address` for the area: upper-case
// hexadecimal without leading zeros, from 8000 up in areas 3 and 8.
QString TextFromAddress(int area, int address);

}  // namespace velmora
