#include "lists/lists.h"

namespace velmora {

int AddListReadVar(Velmora &, const VarInfo *) { return 0; }
int AddListWriteVar(Velmora &, const VarInfo *, int) { return 0; }
int AddListOnceReadVar(Velmora &, VarInfo *, int) { return 0; }

}  // namespace velmora
