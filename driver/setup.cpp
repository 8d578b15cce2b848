#include "driver/setup.h"

namespace velmora {

namespace {
constexpr int kHexBase = 16;
constexpr int kHighAreaOffset = 0x8000;  // areas 3 and 8 are written from 8000 up
constexpr int kInvalidAddress = -1;

bool IsHighTextArea(int area) { return area == 3 || area == 8; }
}  // namespace

int addressFromText(int area, const QString &text) {
    const QString copy = text;
    const int value = copy.toInt(nullptr, kHexBase);
    if (IsHighTextArea(area)) {
        return value >= kHighAreaOffset ? value - kHighAreaOffset : kInvalidAddress;
    }
    return value;
}

void SetComInfo(Velmora &drv, ComInfo *info) {
    if (!info) return;
    drv.comInfo = info;
    info->driverReserved40 = 0;
    info->driverReserved52 = 0;
}

void RegistCallBackFuncIntf(Velmora &drv, NotifyCallback callback) { drv.notifyCallback = callback; }

int QueryFinishFlag() { return 1; }

int PLCAddressChangeIntef(int area, const QString *text) {
    if (!text) return kInvalidAddress;
    return addressFromText(area, *text);
}

}  // namespace velmora
