// A driver library that has every export and accepts every set-up, but never
// hands out a frame: what a host runner must name instead of waiting.
#include "driver/exports.h"

extern "C" {

void SetComInfo(ComInfo *) {}
void RegistCallBackFuncIntf(NotifyCallback, qint32) {}
void FlashLocalRegister(qint32, qint32, qint32) {}
qint32 QueryFinishFlag() { return 0; }
qint32 PLCAddressChangeIntef(qint32, const QString *text) {
    bool ok = false;
    const qint32 address = text ? text->toInt(&ok, 16) : -1;
    return ok ? address : -1;
}
qint32 ReCreatReadVarList(const QList<HostVarDesc *> *variables) { return variables ? variables->size() : 0; }
qint32 AddListReadVar(const VarInfo *) { return 1; }
qint32 AddListWriteVar(const VarInfo *, qint32) { return 1; }
qint32 AddListOnceReadVar(VarInfo *, qint32) { return 1; }
RequestFrame *ComCommunication() { return nullptr; }
VarInfo *DataCom(const QByteArray *, qint32) { return nullptr; }
qint32 GetRegisterData(void *, qint32, const QString *, qint32, QByteArray *output, qint32 count) {
    if (output) *output = QByteArray(2 * count, '\0');
    return 1;
}
qint32 SetRegisterData(const QString *, qint32, const QString *, qint32, const QByteArray *, qint32, qint32,
                       qint32) {
    return 1;
}
}
