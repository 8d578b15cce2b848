// The register image and station cache: decoding replies into them, and the
// host's reads and writes of values.
#pragma once

#include "driver/velmora.h"

namespace velmora {

// Stores the data of an accepted read reply to the head of sendQueue.
// The caller holds imageMutex.
void DecodeReplyData(Velmora &drv, const QByteArray &reply);

// Index in stationCache of the entry for the triple, created when missing.
// The caller holds imageMutex.
int FindOrAddCacheEntry(Velmora &drv, int station, int area, int address);

int GetRegisterData(Velmora &drv, int area, const QString *addressText, int station, QByteArray *output,
                    int count);

int SetRegisterData(Velmora &drv, const QString *name, int area, const QString *addressText, int station,
                    const QByteArray *values, int count, int ownerKind, int ownerId);

// Writes a request's values into the image or station cache; takes imageMutex.
void WriteImageValues(Velmora &drv, const VarInfo &request);

}  // namespace velmora
