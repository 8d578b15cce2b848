// Set-up entry points and the address-text conversion.
#pragma once

#include "driver/velmora.h"

namespace velmora {

// Area code and hexadecimal address text to a point or word address;
// negative when the text is not valid for the area.
int addressFromText(int area, const QString &text);

void SetComInfo(Velmora &drv, ComInfo *info);
void RegistCallBackFuncIntf(Velmora &drv, NotifyCallback callback);
int QueryFinishFlag();
int PLCAddressChangeIntef(int area, const QString *text);

}  // namespace velmora
