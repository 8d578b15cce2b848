#include "image/register_image.h"

#include <cstring>

namespace velmora {

RegisterImage::RegisterImage() {
    std::memset(bits, 0, sizeof bits);
    std::memset(words, 0, sizeof words);
}

BitSpan BitArea(RegisterImage &image, int area) {
    if (!IsBitArea(area)) return {nullptr, 0};
    return {image.bits + ImageOffset(area), BitAreaBytes(area)};
}

WordSpan WordArea(RegisterImage &image, int area) {
    if (!IsWordArea(area)) return {nullptr, 0};
    return {image.words + ImageOffset(area), kAreaPoints[area]};
}

}  // namespace velmora
