#include "image/image.h"

namespace velmora {

void DecodeReplyData(Velmora &, const QByteArray &) {}

}  // namespace velmora
