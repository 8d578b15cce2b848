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

// Writes a request's values into the image or station cache; takes imageMutex.
// Values the host puts there itself end what any unacknowledged write could
// undo at those points.
void WriteImageValues(RegisterImage &image, const ComInfo &info, const VarInfo &request);

// The same for a queued write (`writeId` from the write queue; 0 when
// unknown): what it replaces is kept until the PLC acknowledges the write,
// and points that it or a newer write already shows are left as they are.
// The loop's write frames take imageMutex as the loop (image_lock.h).
void WriteImageValues(RegisterImage &image, const ComInfo &info, const VarInfo &request, quint64 writeId,
                      ImageUser user = ImageUser::kHost);

// The write was acknowledged: its values are the PLC's.
void ConfirmWrittenValues(RegisterImage &image, quint64 writeId, ImageUser user = ImageUser::kHost);

// The write ended without the PLC's acknowledgement (dropped, purged,
// superseded unsent): each point it put into the image gets back its earlier
// value, unless a read or a newer write changed it since. Take imageMutex.
void UndoWrittenValues(RegisterImage &image, quint64 writeId, ImageUser user = ImageUser::kHost);
void UndoWrittenValues(RegisterImage &image, const QVector<quint64> &writeIds,
                       ImageUser user = ImageUser::kHost);

// Steps of the above for callers that hold imageMutex: keep what a write
// replaces, and forget it where a read or host write changed the points.
void RecordWrittenValues(RegisterImage &image, const ComInfo &info, const VarInfo &request, quint64 writeId);
void ForgetWrittenValues(RegisterImage &image, const ComInfo &info, const VarInfo &request);
// Which points of a queued write's run (index from its first point) a write
// queued no earlier than it still shows, so that its own image update leaves
// them alone; and, after that update was recorded and stored, giving those
// points back what they held.
QVector<bool> PointsHeldByNewerWrites(const RegisterImage &image, const ComInfo &info, const VarInfo &request,
                                      quint64 writeId);
void KeepHeldPoints(RegisterImage &image, const QVector<bool> &held);
void ForgetWrittenValues(RegisterImage &image, bool inCache, int station, int area, qint64 first, qint64 count);

}  // namespace velmora
