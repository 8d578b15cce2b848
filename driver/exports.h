// The functions that the host resolves by name in the shared library.
#pragma once

#include "driver/export.h"
#include "driver/export_list.h"
#include "driver/host_records.h"

#include <QList>

extern "C" {

VELMORA_EXPORT void SetComInfo(ComInfo *info);
VELMORA_EXPORT void RegistCallBackFuncIntf(NotifyCallback callback, qint32 context);
VELMORA_EXPORT void FlashLocalRegister(qint32 first, qint32 second, qint32 third);
VELMORA_EXPORT qint32 QueryFinishFlag();
VELMORA_EXPORT qint32 PLCAddressChangeIntef(qint32 area, const QString *addressText);

VELMORA_EXPORT qint32 ReCreatReadVarList(const QList<HostVarDesc *> *variables);
VELMORA_EXPORT qint32 AddListReadVar(const VarInfo *request);
VELMORA_EXPORT qint32 AddListWriteVar(const VarInfo *request, qint32 appendAlways);
VELMORA_EXPORT qint32 AddListOnceReadVar(VarInfo *request, qint32 appendUnchanged);

VELMORA_EXPORT RequestFrame *ComCommunication();
VELMORA_EXPORT VarInfo *DataCom(const QByteArray *reply, qint32 length);

VELMORA_EXPORT qint32 GetRegisterData(void *unused, qint32 area, const QString *addressText, qint32 station,
                                      QByteArray *output, qint32 count);
VELMORA_EXPORT qint32 SetRegisterData(const QString *name, qint32 area, const QString *addressText,
                                      qint32 station, const QByteArray *values, qint32 count, qint32 ownerKind,
                                      qint32 ownerId);
}

// Pointer types for hosts that resolve the exports at run time, one per
// name of the export list: SetComInfoFn and so on.
namespace velmora_exports {
#define VELMORA_EXPORT_POINTER_TYPE(name) using name##Fn = decltype(&::name);
VELMORA_EXPORT_LIST(VELMORA_EXPORT_POINTER_TYPE)
#undef VELMORA_EXPORT_POINTER_TYPE

// The names, in the list's order.
#define VELMORA_EXPORT_NAME(name) #name,
inline constexpr const char *kExportNames[] = {VELMORA_EXPORT_LIST(VELMORA_EXPORT_NAME)};
#undef VELMORA_EXPORT_NAME
}  // namespace velmora_exports
