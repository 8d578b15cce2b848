#include "protocol/frames.h"

namespace velmora {

void BuildReadFrame(Velmora &, const VarInfo &) {}
void BuildWordReadFrame(Velmora &, const VarInfo &) {}
void BuildBitReadFrame(Velmora &, const VarInfo &) {}
void BuildTaggedReadFrame(Velmora &, const VarInfo &) {}

}  // namespace velmora
