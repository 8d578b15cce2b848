// Loading the driver the way an HMI runtime does: QLibrary by path, exports
// by their undecorated names.
#include "tools/host/driver_binding.h"

#include "tools/host/host_error.h"

#include <QFileInfo>

namespace velmora_host {
namespace {

constexpr qint32 kNotifyId = 1;  // first argument of every notification

// The driver calls back on the thread that runs DataCom, which is the host's
// only thread, so a plain list suffices.
QList<Notification> &PendingNotifications() {
    static QList<Notification> pending;
    return pending;
}

void OnNotify(qint32 notifyId, qint32 ownerKind, qint32 ownerId, qint32 status) {
    PendingNotifications().append(Notification{notifyId, ownerKind, ownerId, status});
}

}  // namespace

DriverBinding::DriverBinding(const QString &path) : library(path) {
    if (!QFileInfo::exists(path)) Fail(kExitLibrary, QString("driver library %1 does not exist").arg(path));
    if (!library.load()) {
        Fail(kExitLibrary, QString("driver library %1 does not load: %2").arg(path, library.errorString()));
    }
    // Every name of the export list first, so that a library that lacks one
    // is named by the first missing export; then each typed pointer.
    for (const char *name : velmora_exports::kExportNames) {
        if (!library.resolve(name)) {
            Fail(kExitLibrary, QString("driver library %1 lacks the export %2").arg(library.fileName(), name));
        }
    }
#define VELMORA_HOST_RESOLVE(name) Resolve(name, #name);
    VELMORA_EXPORT_LIST(VELMORA_HOST_RESOLVE)
#undef VELMORA_HOST_RESOLVE
}

template <typename Fn>
void DriverBinding::Resolve(Fn &slot, const char *name) {
    slot = reinterpret_cast<Fn>(library.resolve(name));
}

void DriverBinding::Configure(const DriverSettings &settings) {
    info = ComInfo{};
    info.blockLimit = settings.blockLimit;
    info.defaultStation = settings.station;
    info.retryLimit = settings.retryLimit;
    info.multiStation = settings.multiStation ? 1 : 0;
    info.frameMode = settings.tagged ? 1 : 0;
    info.localTag = settings.localTag;
    info.runMode = settings.runMode;
    info.notifyId = kNotifyId;
    SetComInfo(&info);
    RegistCallBackFuncIntf(&OnNotify, 0);
}

QString DriverBinding::Path() const { return QFileInfo(library.fileName()).absoluteFilePath(); }

QList<Notification> DriverBinding::TakeNotifications() {
    QList<Notification> taken;
    taken.swap(PendingNotifications());
    return taken;
}

}  // namespace velmora_host
