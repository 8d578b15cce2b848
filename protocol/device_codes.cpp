#include "protocol/frames.h"

#include "driver/areas.h"

namespace velmora {

namespace {
// Device code of each area on the wire; the bit areas' codes do not follow
// the area order.
constexpr int kDeviceCodes[kAreaCount] = {
    0x01,  // 0 bit
    0x00,  // 1 bit
    0x02,  // 2 bit
    0x06,  // 3 bit
    0x03,  // 4 bit
    0x04,  // 5 bit
    0x05,  // 6 bit
    0x0C,  // 7 word
    0x0F,  // 8 word
    0x0A,  // 9 word
    0x0B,  // 10 word
};
}  // namespace

int DeviceCode(int area) { return IsValidArea(area) ? kDeviceCodes[area] : -1; }

}  // namespace velmora
