// Frame builders (each appends one RequestFrame to sendQueue) and the one
// reply check that every reply goes through.
#pragma once

#include "driver/velmora.h"

namespace velmora {

// Device code of an area on the wire, or -1 for an area with none.
int DeviceCode(int area);

// Read frames.
void BuildReadFrame(Velmora &drv, const VarInfo &request);
void BuildWordReadFrame(Velmora &drv, const VarInfo &request);
void BuildBitReadFrame(Velmora &drv, const VarInfo &request);
void BuildTaggedReadFrame(Velmora &drv, const VarInfo &request);

// Write frames; they also put the written values into the image.
void BuildWriteFrame(Velmora &drv, const VarInfo &request);
void BuildWordWriteFrame(Velmora &drv, const VarInfo &request);
void BuildBitWriteFrame(Velmora &drv, const VarInfo &request);
void BuildTaggedWriteFrame(Velmora &drv, const VarInfo &request);

// Judges a reply against the head of sendQueue (which must not be empty):
// 1 good reply to a read, 2 good reply to a write, 0 otherwise.
int ValidateReply(const Velmora &drv, const QByteArray &reply, int length);

}  // namespace velmora
