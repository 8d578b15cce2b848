// The transaction engine: which request goes out next, and what a reply does.
#pragma once

#include "engine/transaction.h"
#include "image/register_image.h"
#include "lists/request_lists.h"

namespace velmora {

// What a loop turn works on: the transaction it owns, the other parts it
// uses through their owners' functions, and the host's settings and callback.
struct LoopParts {
    Transaction &transaction;
    RequestLists &lists;
    RegisterImage &image;
    ComInfo *comInfo;
    NotifyCallback notifyCallback;
};

// Result kinds of a reply check, turned into codes by MakeResultCode.
enum ResultKind {
    kLocalAccepted = 0,
    kLocalBadCheck = 1,
    kLocalEmpty = 2,
    kLocalBadLength = 3,
    kForeignDecoded = 4,
    kForeignBadCheck = 5,
    kForeignEmpty = 6,
    kForeignBadLength = 7,
};

// The frame in flight, or a newly built one; null when there is nothing to send.
RequestFrame *ComCommunication(const LoopParts &parts);

// Judges the reply to the frame in flight and does the bookkeeping.
VarInfo *DataCom(const LoopParts &parts, const QByteArray *reply, int length);

// Rebuilds the read list from the host's variables and restarts the read pass.
int ReCreatReadVarList(const LoopParts &parts, const QList<HostVarDesc *> *variables);

int CheckLocalReply(const LoopParts &parts, const QByteArray &reply, int length);
int CheckForeignReply(const LoopParts &parts, const QByteArray &reply, int length);
int MakeResultCode(const Transaction &transaction, int kind);

// Calls the host's callback for each notice, in order. listMutex must not be
// held, so that the callback may use the list, register and set-up entry
// points; a loop turn (ComCommunication, DataCom) called from inside it does
// nothing and returns null, so that the outer turn's frame and result stand.
void MakeNotifications(const LoopParts &parts, const Notices &notices);
bool InsideNotification(const Transaction &transaction);

}  // namespace velmora
