#include "protocol/frames.h"

namespace velmora {

int ValidateReply(const Velmora &, const QByteArray &, int) { return 0; }

}  // namespace velmora
