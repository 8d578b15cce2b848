// The request lists part of the driver object: the cyclic read ring, the
// write and one-time read queues with the one-time queue's index, the turn
// counts of the scheduler, and the lock that guards them all. Other parts
// use it only through the functions below and in lists.h.
#pragma once

#include "driver/host_records.h"
#include "driver/lock.h"
#include "lists/once_index.h"
#include "lists/write_index.h"

#include <QList>
#include <QMutex>
#include <QSet>
#include <QVector>

#include <atomic>

namespace velmora {

struct RequestLists {
    QList<VarInfo> readList;  // a ring: its first block is the one at readHead
    int readHead = 0;
    QList<VarInfo> writeList;
    QList<VarInfo> onceReadList;
    OnceReadIndex onceIndex;              // counts beside onceReadList
    QSet<OnceRequester> failedOnceReads;  // failed, with pieces still queued
    QList<quint64> writeIds;              // beside writeList: which write each entry is (0: unknown)
    quint64 lastWriteId = 0;
    QList<quint64> writeOrders;  // beside writeList: each entry's order (write_index.h)
    quint64 lastWriteOrder = 0;
    WriteIndex writeIndex;
    QVector<quint64> abandonedWrites;  // left writeList unsent; their image values are to be undone
    qint32 writeBurst = 0;             // turns in a row given to writeList
    qint32 onceBurst = 0;              // turns in a row given to onceReadList
    QMutex listMutex;
    std::atomic<int> loopWaiting{0};   // the loop waits for listMutex (ListLock)
    std::atomic<int> hostsWaiting{0};  // host calls waiting for it
};

// Who takes listMutex: the loop gets it before host threads.
enum class ListUser {
    kLoop,  // ComCommunication and DataCom
    kHost,  // every other entry point
};

// Holds listMutex. A host thread that comes while the loop waits for it
// stands back until the loop has it, so that writers and list calls in a row
// cannot keep a turn waiting behind them.
class ListLock {
public:
    ListLock(RequestLists &lists, ListUser user) : held(lists.listMutex) {
        if (user == ListUser::kLoop) {
            LockAsLoop(held, lists.loopWaiting);
            return;
        }
        ++lists.hostsWaiting;
        StandBackForLoop(lists.loopWaiting);
        LockDriverMutex(held);
        --lists.hostsWaiting;
    }
    ~ListLock() { UnlockDriverMutex(held); }
    ListLock(const ListLock &) = delete;
    ListLock &operator=(const ListLock &) = delete;

private:
    QMutex &held;
};

// The lock to hold around every step below.
QMutex &ListMutex(RequestLists &lists);

// The read ring from its first block, a copy; and its size.
QList<VarInfo> ReadList(const RequestLists &lists);
int ReadListSize(const RequestLists &lists);
// Adds a block at the end of the ring, behind the block served last.
void AppendReadBlock(RequestLists &lists, const VarInfo &block);
// Puts a new read list in place (the caller holds listMutex); `list` is left
// holding the old one, for the caller to free once listMutex is free.
void ReplaceReadList(RequestLists &lists, QList<VarInfo> &list);
const QList<VarInfo> &WriteList(const RequestLists &lists);
const QList<VarInfo> &OnceReadList(const RequestLists &lists);

// Which list's head the next frame serves (kActive... codes), by the turn
// rules: writes, then one-time reads, five turns in a row at most each, then
// one cyclic read; kActiveNone when no list has work. Counts the turn.
qint32 NextTurn(RequestLists &lists);

// The head of a list (kActive... code), which must not be empty.
const VarInfo &HeadOf(const RequestLists &lists, qint32 list);
bool HasHead(const RequestLists &lists, qint32 list);

// A piece of one of the host's own one-time reads that left the queue.
struct EndedOnceRead {
    OnceRequester requester;
    bool failed;  // dropped, or removed without being answered
};
using EndedOnceReads = QVector<EndedOnceRead>;

// One call of the host's callback, to be made once listMutex is free.
struct Notice {
    qint32 ownerKind;
    qint32 ownerId;
    qint32 status;
};
using Notices = QVector<Notice>;

// The head's frame has ended: a write or one-time read leaves its queue, a
// cyclic read goes to the end of the ring. Returns a copy of the head; a
// one-time read of the host's own (`local`) is added to `ended`.
VarInfo EndHead(RequestLists &lists, qint32 list, bool local, bool failed, EndedOnceReads &ended);

// A head that no frame can carry leaves its list.
void DropHead(RequestLists &lists, qint32 list, qint32 localTag, EndedOnceReads &ended);

// After a drop: the writes and one-time reads of that station, or all of
// them with one station, leave their queues; the host's own one-time reads
// among them end as failed.
void PurgePendingWork(RequestLists &lists, bool allStations, qint32 station, qint32 localTag,
                      EndedOnceReads &ended);

// Turns the pieces that ended in one step, in the order they ended, into the
// notices owed: one per requester that has no piece left, failed if any of
// its pieces ever failed.
void SettleEndedOnceReads(RequestLists &lists, const EndedOnceReads &ended, Notices &notices);

// The write queue changes only through these, which keep the id of each
// write beside it. A write removed unsent (superseded, purged, or carried by
// no frame) is noted in abandonedWrites, for its image values to be undone.
quint64 AppendWrite(RequestLists &lists, const VarInfo &request);
quint64 ReplaceWriteAt(RequestLists &lists, int index, const VarInfo &request);
void RemoveWriteAt(RequestLists &lists, int index, bool abandoned);
quint64 WriteIdAt(const RequestLists &lists, int index);
// The first queued write after the head to the request's place, or 0; and
// whether a write queued after entry `index` shares a point with the request.
int FirstWriteToPlace(RequestLists &lists, const VarInfo &request);
bool OverlapsLaterWrite(const RequestLists &lists, int index, const VarInfo &request);
QVector<quint64> TakeAbandonedWrites(RequestLists &lists);

// The one-time read queue changes only through these, which keep its index.
void AppendOnceRead(RequestLists &lists, const VarInfo &piece);
void RemoveOnceReadAt(RequestLists &lists, int index);
bool IsOnceReadQueued(const RequestLists &lists, const VarInfo &piece);
bool HasOnceReadPieces(const RequestLists &lists, const OnceRequester &requester);

}  // namespace velmora
