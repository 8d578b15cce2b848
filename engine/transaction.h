// The transaction part of the driver object: the frame in flight and what
// its replies did. Only the engine's loop turns change it.
#pragma once

#include "driver/codes.h"
#include "driver/host_records.h"

#include <QList>

#include <atomic>

namespace velmora {

struct Transaction {
    QList<RequestFrame> sendQueue;        // its first element is the frame in flight
    VarInfo lastResult;                   // what DataCom returns
    qint32 activeList = kActiveNone;      // which list fed the frame in flight
    qint32 readCursor = 0;                // accepted frames counted towards one read pass
    std::atomic<bool> commFailed{false};  // the last reply was rejected; read by host threads
    std::atomic<bool> notifying{false};   // the host's callback is running
};

// Whether the last reply was rejected, so that writes do not wait for their
// frames to show in the image.
inline bool LinkFailing(const Transaction &transaction) { return transaction.commFailed; }

}  // namespace velmora
