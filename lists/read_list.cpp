#include "lists/lists.h"

namespace velmora {

int ReCreatReadVarList(Velmora &, const QList<HostVarDesc *> *) { return 0; }
void SortByAddress(QList<VarInfo> &) {}
void SplitRange(int, int, const VarInfo &, QList<VarInfo> &) {}

}  // namespace velmora
