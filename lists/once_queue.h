// The one-time read queue: every change to onceReadList goes through these,
// which keep its index up to date. The caller holds listMutex.
#pragma once

#include "driver/velmora.h"

namespace velmora {

void AppendOnceRead(Velmora &drv, const VarInfo &piece);
void RemoveOnceReadAt(Velmora &drv, int index);

// Whether this requester already waits for this very piece.
bool IsOnceReadQueued(const Velmora &drv, const VarInfo &piece);

// Whether any piece of this requester's one-time reads is still queued.
bool HasOnceReadPieces(const Velmora &drv, qint32 ownerKind, qint32 ownerId);

}  // namespace velmora
