// Set-up entry points: the host's settings record and callback.
#pragma once

#include "driver/address_text.h"
#include "driver/velmora.h"

namespace velmora {

void SetComInfo(Velmora &drv, ComInfo *info);
void RegistCallBackFuncIntf(Velmora &drv, NotifyCallback callback);
int QueryFinishFlag();

}  // namespace velmora
