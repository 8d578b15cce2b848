// The driver's 13 functions as a host resolves them from velmora.dll: one
// pointer type and one slot per export, filled by LoadDriver with
// LoadLibrary and GetProcAddress. Plain C++98.
#ifndef VELMORA_EXAMPLE_DRIVER_API_H
#define VELMORA_EXAMPLE_DRIVER_API_H

#include "driver/export_list.h"
#include "driver/host_records.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <windows.h>

// The prototypes of driver/exports.h, as pointer types.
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
typedef qint32 (*SetRegisterDataFn)(const QString *name, qint32 area, const QString *addressText,
                                    qint32 station, const QByteArray *values, qint32 count, qint32 ownerKind,
                                    qint32 ownerId);

struct DriverApi {
    HMODULE library;
#define VELMORA_EXAMPLE_SLOT(name) name##Fn name;
    VELMORA_EXPORT_LIST(VELMORA_EXAMPLE_SLOT)
#undef VELMORA_EXAMPLE_SLOT
};

// Loads the DLL at `path` and resolves every export by its plain name. On
// failure prints why, frees the library and returns false.
bool LoadDriver(const char *path, DriverApi *api);
void UnloadDriver(DriverApi *api);

#endif
