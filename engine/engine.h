// The transaction engine: which request goes out next, and what a reply does.
#pragma once

#include "driver/velmora.h"

namespace velmora {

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
RequestFrame *ComCommunication(Velmora &drv);

// Judges the reply to the frame in flight and does the bookkeeping.
VarInfo *DataCom(Velmora &drv, const QByteArray *reply, int length);

int CheckLocalReply(Velmora &drv, const QByteArray &reply, int length);
int CheckForeignReply(Velmora &drv, const QByteArray &reply, int length);
int MakeResultCode(const Velmora &drv, int kind);

}  // namespace velmora
