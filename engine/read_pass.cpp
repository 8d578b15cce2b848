// A new read list starts a new pass over it.
#include "driver/lock.h"
#include "driver/settings.h"
#include "engine/engine.h"
#include "lists/lists.h"

namespace velmora {

// The list is built before listMutex is taken and swapped in under it, so
// that the loop waits for the swap only; the old list is freed afterwards.
int ReCreatReadVarList(const LoopParts &parts, const QList<HostVarDesc *> *variables) {
    if (!variables || !parts.comInfo) return 0;
    QList<VarInfo> list = BuildReadList(*parts.comInfo, *variables);
    const int size = list.size();
    ListLock lock(parts.lists, ListUser::kHost);
    // An empty variable list empties the read list but keeps the pass.
    if (!variables->isEmpty()) {
        parts.transaction.readCursor = 0;
        StoreStatus(parts.comInfo->readCycleDone, 0);
    }
    ReplaceReadList(parts.lists, list);
    return size;
}

}  // namespace velmora
