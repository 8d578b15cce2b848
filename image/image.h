// The register image and station cache: decoding replies into them, and the
// host's reads and writes of values.
#pragma once

#include "driver/host_records.h"
#include "image/register_image.h"
#include "lists/request_lists.h"

namespace velmora {

// Stores the data of an accepted read reply to `frame` into the image or, in
// multi-station mode, the station cache. The caller holds imageMutex.
void DecodeReplyData(RegisterImage &image, const ComInfo &info, const RequestFrame &frame,
                     const QByteArray &reply);

// The same under imageMutex, as the reply handler stores accepted data.
void StoreReplyData(RegisterImage &image, const ComInfo &info, const RequestFrame &frame,
                    const QByteArray &reply);

// Index in stationCache of the entry for the triple, created when missing.
// The caller holds imageMutex.
int FindOrAddCacheEntry(RegisterImage &image, int station, int area, int address);

int GetRegisterData(RegisterImage &image, const ComInfo *info, int area, const QString *addressText,
                    int station, QByteArray *output, int count);

// Writes the image and, online, queues the values as write requests. While
// the link is failing (`linkFailing`), each queued write also goes into the
// image at once, since its frame will not.
int SetRegisterData(RegisterImage &image, RequestLists &lists, const ComInfo *info, bool linkFailing,
                    const QString *name, int area, const QString *addressText, int station,
                    const QByteArray *values, int count, int ownerKind, int ownerId);

// Writes a request's values into the image or station cache; takes imageMutex
// as the loop (the write frames) or as a host thread does.
void WriteImageValues(RegisterImage &image, const ComInfo &info, const VarInfo &request,
                      ImageUser user = ImageUser::kHost);

}  // namespace velmora
