#include "driver/setup.h"

namespace velmora {

void SetComInfo(Velmora &drv, ComInfo *info) {
    if (!info) return;
    drv.comInfo = info;
    info->driverReserved40 = 0;
    info->driverReserved52 = 0;
}

void RegistCallBackFuncIntf(Velmora &drv, NotifyCallback callback) { drv.notifyCallback = callback; }

int QueryFinishFlag() { return 1; }

}  // namespace velmora
