// The host hears of ended one-time reads after the lists are unlocked.
#include "engine/engine.h"

namespace velmora {

namespace {

// Marks the loop as inside the host's callback for as long as it runs, so
// that a loop turn called from there does nothing.
class NotifyingScope {
public:
    explicit NotifyingScope(Transaction &transaction) : flag(transaction.notifying) { flag = true; }
    ~NotifyingScope() { flag = false; }
    NotifyingScope(const NotifyingScope &) = delete;
    NotifyingScope &operator=(const NotifyingScope &) = delete;

private:
    std::atomic<bool> &flag;
};

}  // namespace

bool InsideNotification(const Transaction &transaction) { return transaction.notifying; }

void MakeNotifications(const LoopParts &parts, const Notices &notices) {
    if (notices.isEmpty()) return;
    NotifyingScope scope(parts.transaction);
    for (const Notice &notice : notices) {
        if (!parts.notifyCallback || !parts.comInfo) return;
        // Nothing is thrown across the boundary: an exception from the host's
        // callback ends that call only, and the other notices are still made.
        try {
            parts.notifyCallback(parts.comInfo->notifyId, notice.ownerKind, notice.ownerId, notice.status);
        } catch (...) {
        }
    }
}

}  // namespace velmora
