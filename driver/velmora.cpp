#include "driver/velmora.h"

#include <cstring>

Velmora::Velmora() {
    std::memset(&bitImage, 0, sizeof bitImage);
    std::memset(&wordImage, 0, sizeof wordImage);
}

namespace velmora {

BitSpan BitArea(Velmora &drv, int area) {
    Velmora::BitImage &b = drv.bitImage;
    switch (area) {
        case 0: return {b.area0, int(sizeof b.area0)};
        case 1: return {b.area1, int(sizeof b.area1)};
        case 2: return {b.area2, int(sizeof b.area2)};
        case 3: return {b.area3, int(sizeof b.area3)};
        case 4: return {b.area4, int(sizeof b.area4)};
        case 5: return {b.area5, int(sizeof b.area5)};
        case 6: return {b.area6, int(sizeof b.area6)};
        default: return {nullptr, 0};
    }
}

WordSpan WordArea(Velmora &drv, int area) {
    Velmora::WordImage &w = drv.wordImage;
    constexpr int kWordSize = int(sizeof(quint16));
    switch (area) {
        case 7: return {w.area7, int(sizeof w.area7) / kWordSize};
        case 8: return {w.area8, int(sizeof w.area8) / kWordSize};
        case 9: return {w.area9, int(sizeof w.area9) / kWordSize};
        case 10: return {w.area10, int(sizeof w.area10) / kWordSize};
        default: return {nullptr, 0};
    }
}

}  // namespace velmora
