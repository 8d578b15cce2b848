#include "image/image.h"

namespace velmora {

int GetRegisterData(Velmora &, int, const QString *, int, QByteArray *, int) { return 0; }

}  // namespace velmora
