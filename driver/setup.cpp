#include "driver/setup.h"

#include "driver/settings.h"

namespace velmora {

void SetComInfo(Velmora &drv, ComInfo *info) {
    if (!info) return;
    drv.comInfo = info;
    StoreStatus(info->driverReserved40, 0);
    StoreStatus(info->driverReserved52, 0);
}

void RegistCallBackFuncIntf(Velmora &drv, NotifyCallback callback) { drv.notifyCallback = callback; }

int QueryFinishFlag() { return 1; }

}  // namespace velmora
