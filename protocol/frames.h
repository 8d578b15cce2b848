// The frame codec: one builder per frame kind, each turning a request into
// the frame that carries it (or nothing when no frame can), and the one
// reply check that every reply goes through. Nothing here keeps state.
#pragma once

#include "driver/host_records.h"

#include <optional>

namespace velmora {

// Device code of an area on the wire, or -1 for an area with none.
int DeviceCode(int area);

// Read frames.
std::optional<RequestFrame> BuildReadFrame(const VarInfo &request);
std::optional<RequestFrame> BuildWordReadFrame(const VarInfo &request);
std::optional<RequestFrame> BuildBitReadFrame(const VarInfo &request);
std::optional<RequestFrame> BuildTaggedReadFrame(const VarInfo &request);

// Write frames. The values they carry are put into the image by whoever
// sends the frame.
std::optional<RequestFrame> BuildWriteFrame(const VarInfo &request);
std::optional<RequestFrame> BuildWordWriteFrame(const VarInfo &request);
std::optional<RequestFrame> BuildBitWriteFrame(const VarInfo &request);
std::optional<RequestFrame> BuildTaggedWriteFrame(const VarInfo &request);

// Judges a reply to a frame: 1 good reply to a read, 2 good reply to a
// write, 0 otherwise. Only the first `length` bytes count.
int ValidateReply(const RequestFrame &frame, const QByteArray &reply, int length);

}  // namespace velmora
