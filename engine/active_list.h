// Which request list fed the frame in flight (Velmora::activeList).
#pragma once

namespace velmora {

constexpr int kActiveReadList = 0;
constexpr int kActiveWriteList = 1;
constexpr int kActiveOnceReadList = 2;
constexpr int kActiveNone = 100;  // no frame built yet

}  // namespace velmora
