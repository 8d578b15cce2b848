// The cyclic read list builder and the write and one-time read queues.
#pragma once

#include "driver/velmora.h"

namespace velmora {

// Replaces readList with blocks built from the host's variables; returns its size.
int ReCreatReadVarList(Velmora &drv, const QList<HostVarDesc *> *variables);

// Stable sort by address, ascending.
void SortByAddress(QList<VarInfo> &list);

// Appends ceil(count / limit) copies of the template covering count units.
void SplitRange(int count, int limit, const VarInfo &piece, QList<VarInfo> &destination);

int AddListReadVar(Velmora &drv, const VarInfo *request);
int AddListWriteVar(Velmora &drv, const VarInfo *request, int appendAlways);
int AddListOnceReadVar(Velmora &drv, VarInfo *request, int appendUnchanged);

}  // namespace velmora
