// The driver's entry points on one driver object: what each export does,
// taking the object as its first argument, so that a test can build a fresh
// one. Each hands the parts it needs to their owners' functions.
#pragma once

#include "driver/setup.h"
#include "driver/velmora.h"

namespace velmora {

int ReCreatReadVarList(Velmora &drv, const QList<HostVarDesc *> *variables);
int AddListReadVar(Velmora &drv, const VarInfo *request);
int AddListWriteVar(Velmora &drv, const VarInfo *request, int appendAlways);
int AddListOnceReadVar(Velmora &drv, VarInfo *request, int appendUnchanged);

RequestFrame *ComCommunication(Velmora &drv);
VarInfo *DataCom(Velmora &drv, const QByteArray *reply, int length);

int GetRegisterData(Velmora &drv, int area, const QString *addressText, int station, QByteArray *output,
                    int count);
int SetRegisterData(Velmora &drv, const QString *name, int area, const QString *addressText, int station,
                    const QByteArray *values, int count, int ownerKind, int ownerId);

}  // namespace velmora
