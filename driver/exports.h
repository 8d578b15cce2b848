// The functions that the host resolves by name in the shared library.
#pragma once

#include "driver/export.h"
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

// Pointer types for hosts that resolve the exports at run time.
namespace velmora_exports {
using SetComInfoFn = void (*)(ComInfo *);
using RegistCallBackFuncIntfFn = void (*)(NotifyCallback, qint32);
using FlashLocalRegisterFn = void (*)(qint32, qint32, qint32);
using QueryFinishFlagFn = qint32 (*)();
using PLCAddressChangeIntefFn = qint32 (*)(qint32, const QString *);
using ReCreatReadVarListFn = qint32 (*)(const QList<HostVarDesc *> *);
using AddListReadVarFn = qint32 (*)(const VarInfo *);
using AddListWriteVarFn = qint32 (*)(const VarInfo *, qint32);
using AddListOnceReadVarFn = qint32 (*)(VarInfo *, qint32);
using ComCommunicationFn = RequestFrame *(*)();
using DataComFn = VarInfo *(*)(const QByteArray *, qint32);
using GetRegisterDataFn = qint32 (*)(void *, qint32, const QString *, qint32, QByteArray *, qint32);
using SetRegisterDataFn = qint32 (*)(const QString *, qint32, const QString *, qint32, const QByteArray *, qint32,
                                     qint32, qint32);
}  // namespace velmora_exports
