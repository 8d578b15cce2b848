// The station cache branches of decoding, host reads and image writes, used
// while multiStation is set. The callers hold imageMutex.
#pragma once

#include "driver/host_records.h"
#include "image/register_image.h"

namespace velmora {

// Key of a (station, area, address) triple in stationCacheIndex; false when
// the triple has no exact key (area or address outside what the key holds),
// in which case the cache is searched instead.
bool StationCacheKey(int station, int area, int address, quint64 *key);

// Copies an entry's changed value into the read pages; every change of a
// value in stationCache goes through here.
void MirrorCacheValue(RegisterImage &image, int station, int area, int address, const QByteArray &value);

// Reply data of a frame into the entries of its station.
void DecodeCacheBits(RegisterImage &image, const RequestFrame &frame, const QByteArray &reply);
void DecodeCacheWords(RegisterImage &image, const RequestFrame &frame, const QByteArray &reply);

// Host reads into output (already sized), from index 0, a page at a time;
// they create no entries, and what nothing stored reads as 0.
void ReadCacheBits(const RegisterImage &image, int station, int area, int address, int count, char *output);
void ReadCacheWords(const RegisterImage &image, int station, int area, int address, int count, char *output);

// Request values into the entries of the request's station.
void WriteCacheBits(RegisterImage &image, const VarInfo &request);
void WriteCacheWords(RegisterImage &image, const VarInfo &request);

}  // namespace velmora
