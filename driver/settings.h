// Small readings of the host's settings record that several subsystems share.
#pragma once

#include "driver/host_records.h"

#include <atomic>

namespace velmora {

// The block limit in use: a limit below 1 would divide by zero and means
// nothing sensible, so it is taken as 1.
inline int EffectiveBlockLimit(const ComInfo &info) { return info.blockLimit < 1 ? 1 : info.blockLimit; }

inline bool IsMultiStation(const ComInfo &info) { return info.multiStation != 0; }

// The status fields that the driver writes into the host's record (errorCount,
// framesTotal, framesDone, readCycleDone and the two reserved fields) are read
// by the host from its own threads while other host threads call entry points
// that store into them, so every store and every read the driver makes of
// them is atomic. The record's fields are plain integers of the host's layout;
// a lock-free std::atomic of the same size and alignment is laid out alike.
static_assert(sizeof(std::atomic<qint32>) == sizeof(qint32), "atomic status fields");
static_assert(alignof(std::atomic<qint32>) == alignof(qint32), "atomic status fields");
static_assert(std::atomic<qint32>::is_always_lock_free, "atomic status fields");

inline std::atomic<qint32> &StatusField(qint32 &field) {
    return reinterpret_cast<std::atomic<qint32> &>(field);
}

inline void StoreStatus(qint32 &field, qint32 value) {
    StatusField(field).store(value, std::memory_order_release);
}

inline qint32 LoadStatus(qint32 &field) { return StatusField(field).load(std::memory_order_acquire); }

}  // namespace velmora
