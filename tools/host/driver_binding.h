// The driver library as velmora-host sees it: loaded by path, every export
// resolved by name, the settings record and the callback owned here.
#pragma once

#include "driver/exports.h"
#include "driver/host_records.h"
#include "tools/host/options.h"

#include <QLibrary>
#include <QList>

namespace velmora_host {

// One call of the driver's notification callback.
struct Notification {
    int notifyId;
    int ownerKind;
    int ownerId;
    int status;  // 1 completed, 2 failed
};

class DriverBinding {
public:
    // Loads the library and resolves every export; fails with kExitLibrary.
    explicit DriverBinding(const QString &path);
    DriverBinding(const DriverBinding &) = delete;
    DriverBinding &operator=(const DriverBinding &) = delete;

    // Fills the settings record, hands it over and registers the callback.
    void Configure(const DriverSettings &settings);

    // Notifications that arrived since the last call.
    QList<Notification> TakeNotifications();

    ComInfo &Info() { return info; }
    bool MultiStation() const { return info.multiStation != 0; }

    velmora_exports::SetComInfoFn setComInfo = nullptr;
    velmora_exports::RegistCallBackFuncIntfFn registCallBackFuncIntf = nullptr;
    velmora_exports::FlashLocalRegisterFn flashLocalRegister = nullptr;
    velmora_exports::QueryFinishFlagFn queryFinishFlag = nullptr;
    velmora_exports::PLCAddressChangeIntefFn plcAddressChangeIntef = nullptr;
    velmora_exports::ReCreatReadVarListFn reCreatReadVarList = nullptr;
    velmora_exports::AddListReadVarFn addListReadVar = nullptr;
    velmora_exports::AddListWriteVarFn addListWriteVar = nullptr;
    velmora_exports::AddListOnceReadVarFn addListOnceReadVar = nullptr;
    velmora_exports::ComCommunicationFn comCommunication = nullptr;
    velmora_exports::DataComFn dataCom = nullptr;
    velmora_exports::GetRegisterDataFn getRegisterData = nullptr;
    velmora_exports::SetRegisterDataFn setRegisterData = nullptr;

private:
    template <typename Fn>
    void Resolve(Fn &slot, const char *name);

    QLibrary library;
    ComInfo info{};
};

}  // namespace velmora_host
