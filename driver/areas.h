// The PLC's memory areas: which are bit areas, how many points each holds.
#pragma once

namespace velmora {

constexpr int kAreaCount = 11;
constexpr int kFirstWordArea = 7;
constexpr int kLastArea = 10;
constexpr int kPointsPerByte = 8;

// Points per area, indexed by area code 0..10.
constexpr int kAreaPoints[kAreaCount] = {
    2048,   // 0 bit
    2048,   // 1 bit
    4096,   // 2 bit
    33280,  // 3 bit
    4096,   // 4 bit
    1024,   // 5 bit
    1024,   // 6 bit
    8192,   // 7 word
    33280,  // 8 word
    1024,   // 9 word
    1024,   // 10 word
};

constexpr bool IsValidArea(int area) { return area >= 0 && area <= kLastArea; }
constexpr bool IsBitArea(int area) { return area >= 0 && area < kFirstWordArea; }
constexpr bool IsWordArea(int area) { return area >= kFirstWordArea && area <= kLastArea; }

// Bytes of a bit area's image array.
constexpr int BitAreaBytes(int area) { return kAreaPoints[area] / kPointsPerByte; }

}  // namespace velmora
