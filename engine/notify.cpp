// The host hears of ended one-time reads after the lists are unlocked.
#include "engine/engine.h"

namespace velmora {

void MakeNotifications(const LoopParts &parts, const Notices &notices) {
    for (const Notice &notice : notices) {
        if (!parts.notifyCallback || !parts.comInfo) return;
        parts.notifyCallback(parts.comInfo->notifyId, notice.ownerKind, notice.ownerId, notice.status);
    }
}

}  // namespace velmora
