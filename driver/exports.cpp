// The library's one driver object and the exports that work on it. Each export
// only forwards to the internal operation of the same name.
#include "driver/exports.h"

#include "driver/entry_points.h"

namespace {
// Constructed when the library is loaded, destroyed when it is unloaded.
Velmora theDriver;
}  // namespace

extern "C" {

void SetComInfo(ComInfo *info) { velmora::SetComInfo(theDriver, info); }

void RegistCallBackFuncIntf(NotifyCallback callback, qint32) {
    velmora::RegistCallBackFuncIntf(theDriver, callback);
}

void FlashLocalRegister(qint32, qint32, qint32) {}

qint32 QueryFinishFlag() { return velmora::QueryFinishFlag(); }

qint32 PLCAddressChangeIntef(qint32 area, const QString *addressText) {
    return velmora::PLCAddressChangeIntef(area, addressText);
}

qint32 ReCreatReadVarList(const QList<HostVarDesc *> *variables) {
    return velmora::ReCreatReadVarList(theDriver, variables);
}

qint32 AddListReadVar(const VarInfo *request) { return velmora::AddListReadVar(theDriver, request); }

qint32 AddListWriteVar(const VarInfo *request, qint32 appendAlways) {
    return velmora::AddListWriteVar(theDriver, request, appendAlways);
}

qint32 AddListOnceReadVar(VarInfo *request, qint32 appendUnchanged) {
    return velmora::AddListOnceReadVar(theDriver, request, appendUnchanged);
}

RequestFrame *ComCommunication() { return velmora::ComCommunication(theDriver); }

VarInfo *DataCom(const QByteArray *reply, qint32 length) {
    return velmora::DataCom(theDriver, reply, length);
}

qint32 GetRegisterData(void *, qint32 area, const QString *addressText, qint32 station, QByteArray *output,
                       qint32 count) {
    return velmora::GetRegisterData(theDriver, area, addressText, station, output, count);
}

qint32 SetRegisterData(const QString *name, qint32 area, const QString *addressText, qint32 station,
                       const QByteArray *values, qint32 count, qint32 ownerKind, qint32 ownerId) {
    return velmora::SetRegisterData(theDriver, name, area, addressText, station, values, count, ownerKind,
                                    ownerId);
}
}
