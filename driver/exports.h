// The functions that the host resolves by name in the shared library. A host
// compiler of C++98 can include it.
#pragma once

#include "driver/export.h"
#include "driver/export_list.h"
#include "driver/host_records.h"

#include <QList>

#if defined(VELMORA_CXX11)
#include <type_traits>
#endif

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
typedef void (*SetComInfoFn)(ComInfo *info);
typedef void (*RegistCallBackFuncIntfFn)(NotifyCallback callback, qint32 context);
typedef void (*FlashLocalRegisterFn)(qint32 first, qint32 second, qint32 third);
typedef qint32 (*QueryFinishFlagFn)();
typedef qint32 (*PLCAddressChangeIntefFn)(qint32 area, const QString *addressText);
typedef qint32 (*ReCreatReadVarListFn)(const QList<HostVarDesc *> *variables);
typedef qint32 (*AddListReadVarFn)(const VarInfo *request);
typedef qint32 (*AddListWriteVarFn)(const VarInfo *request, qint32 appendAlways);
typedef qint32 (*AddListOnceReadVarFn)(VarInfo *request, qint32 appendUnchanged);
typedef RequestFrame *(*ComCommunicationFn)();
typedef VarInfo *(*DataComFn)(const QByteArray *reply, qint32 length);
typedef qint32 (*GetRegisterDataFn)(void *unused, qint32 area, const QString *addressText, qint32 station,
                                    QByteArray *output, qint32 count);
typedef qint32 (*SetRegisterDataFn)(const QString *name, qint32 area, const QString *addressText, qint32 station,
                                    const QByteArray *values, qint32 count, qint32 ownerKind, qint32 ownerId);

#if defined(VELMORA_CXX11)
// Each pointer type is the type of its function, for every name of the list.
#define VELMORA_EXPORT_POINTER_CHECK(name) \
    static_assert(std::is_same<name##Fn, decltype(&::name)>::value, #name "Fn is the type of " #name);
VELMORA_EXPORT_LIST(VELMORA_EXPORT_POINTER_CHECK)
#undef VELMORA_EXPORT_POINTER_CHECK
#endif

// The names, in the list's order.
#define VELMORA_EXPORT_NAME(name) #name,
static const char *const kExportNames[] = {VELMORA_EXPORT_LIST(VELMORA_EXPORT_NAME)};
#undef VELMORA_EXPORT_NAME
}  // namespace velmora_exports
