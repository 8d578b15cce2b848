// A new read list starts a new pass over it.
#include "driver/lock.h"
#include "driver/settings.h"
#include "engine/engine.h"
#include "lists/lists.h"

namespace velmora {

int ReCreatReadVarList(const LoopParts &parts, const QList<HostVarDesc *> *variables) {
    if (!variables || !parts.comInfo) return 0;
    ListLock lock(parts.lists, ListUser::kHost);
    // An empty variable list empties the read list but keeps the pass.
    if (!variables->isEmpty()) {
        parts.transaction.readCursor = 0;
        StoreStatus(parts.comInfo->readCycleDone, 0);
    }
    return BuildReadList(parts.lists, *parts.comInfo, *variables);
}

}  // namespace velmora
