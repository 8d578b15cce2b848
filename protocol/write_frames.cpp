#include "protocol/frames.h"

namespace velmora {

void BuildWriteFrame(Velmora &, const VarInfo &) {}
void BuildWordWriteFrame(Velmora &, const VarInfo &) {}
void BuildBitWriteFrame(Velmora &, const VarInfo &) {}
void BuildTaggedWriteFrame(Velmora &, const VarInfo &) {}

}  // namespace velmora
