#include "engine/engine.h"

namespace velmora {

VarInfo *DataCom(Velmora &, const QByteArray *, int) { return nullptr; }
int CheckLocalReply(Velmora &, const QByteArray &, int) { return 0; }
int CheckForeignReply(Velmora &, const QByteArray &, int) { return 0; }
int MakeResultCode(const Velmora &, int) { return 0; }

}  // namespace velmora
