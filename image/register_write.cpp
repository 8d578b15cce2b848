#include "image/image.h"

namespace velmora {

int SetRegisterData(Velmora &, const QString *, int, const QString *, int, const QByteArray *, int, int, int) {
    return 0;
}
void WriteImageValues(Velmora &, const VarInfo &) {}

}  // namespace velmora
