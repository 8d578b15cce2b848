// The cyclic read list builder and the write and one-time read queues: what
// the host's list entry points do to the request lists part.
#pragma once

#include "lists/request_lists.h"

namespace velmora {

// The read list built from the host's variables. It takes no lock: the
// caller swaps it in with ReplaceReadList.
QList<VarInfo> BuildReadList(const ComInfo &info, const QList<HostVarDesc *> &variables);

// Stable sort by address, ascending.
void SortByAddress(QList<VarInfo> &list);

// Appends ceil(count / limit) copies of the template covering count units.
void SplitRange(int count, int limit, const VarInfo &piece, QList<VarInfo> &destination);

// Entries that onceReadList may hold after an append of an unchanged record;
// such appends go past the cutting path's cap of 1024, but not without end.
constexpr int kOnceReadAppendCap = 16384;

// Whether the frames can carry a request as it stands: its station (without
// settings, any), and its range inside its area (read blocks in their units,
// writes in points or words). The list entry points refuse any other.
bool StationCarried(const ComInfo *info, int station);
bool ReadBlockCarried(const ComInfo *info, const VarInfo &block);
bool WriteCarried(const ComInfo *info, const VarInfo &write);

int AddListReadVar(RequestLists &lists, const ComInfo *info, const VarInfo *request);
// A bit write request of several points as one request per point: point
// address + i with value byte i of data, 0 where data ends.
QVector<VarInfo> SplitIntoPoints(const VarInfo &request);

// Queues the writes of one call whole, or none of them, for a caller that
// holds listMutex: the ids under which they were queued, in order, or none
// when the queue had no room for them.
QVector<quint64> QueueWrites(RequestLists &lists, const QVector<VarInfo> &requests);
// The same in steps, so that a long call can let go of listMutex between
// them: whether the queue takes the call, then requests [first, last).
bool QueueTakesCall(RequestLists &lists, const QVector<VarInfo> &requests);
QVector<quint64> PlaceWrites(RequestLists &lists, const QVector<VarInfo> &requests, int first, int last);
// Queues a write; `abandoned` receives the writes it superseded, whose image
// values the caller undoes.
int AddListWriteVar(RequestLists &lists, const ComInfo *info, const VarInfo *request, int appendAlways,
                    QVector<quint64> *abandoned);
int AddListOnceReadVar(RequestLists &lists, const ComInfo *info, VarInfo *request, int appendUnchanged);

}  // namespace velmora
