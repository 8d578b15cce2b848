// Small readings of the host's settings record that several subsystems share.
#pragma once

#include "driver/host_records.h"

namespace velmora {

// The block limit in use: a limit below 1 would divide by zero and means
// nothing sensible, so it is taken as 1.
inline int EffectiveBlockLimit(const ComInfo &info) { return info.blockLimit < 1 ? 1 : info.blockLimit; }

inline bool IsMultiStation(const ComInfo &info) { return info.multiStation != 0; }

}  // namespace velmora
