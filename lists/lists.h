// The cyclic read list builder and the write and one-time read queues: what
// the host's list entry points do to the request lists part.
#pragma once

#include "lists/request_lists.h"

namespace velmora {

// Replaces readList with blocks built from the host's variables; returns its
// size. The caller holds listMutex and has checked both pointers.
int BuildReadList(RequestLists &lists, const ComInfo &info, const QList<HostVarDesc *> &variables);

// Stable sort by address, ascending.
void SortByAddress(QList<VarInfo> &list);

// Appends ceil(count / limit) copies of the template covering count units.
void SplitRange(int count, int limit, const VarInfo &piece, QList<VarInfo> &destination);

// Entries that onceReadList may hold after an append of an unchanged record;
// such appends go past the cutting path's cap of 1024, but not without end.
constexpr int kOnceReadAppendCap = 16384;

int AddListReadVar(RequestLists &lists, const VarInfo *request);
int AddListWriteVar(RequestLists &lists, const VarInfo *request, int appendAlways);
int AddListOnceReadVar(RequestLists &lists, const ComInfo *info, VarInfo *request, int appendUnchanged);

}  // namespace velmora
