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
    int status;  // velmora::kNotifyCompleted or kNotifyFailed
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
    // The library loaded, as an absolute path.
    QString Path() const;
    bool MultiStation() const { return info.multiStation != 0; }

    // One pointer per export, named as the export: driver.DataCom(...).
#define VELMORA_HOST_EXPORT_SLOT(name) velmora_exports::name##Fn name = nullptr;
    VELMORA_EXPORT_LIST(VELMORA_HOST_EXPORT_SLOT)
#undef VELMORA_HOST_EXPORT_SLOT

private:
    template <typename Fn>
    void Resolve(Fn &slot, const char *name);

    QLibrary library;
    ComInfo info{};
};

}  // namespace velmora_host
