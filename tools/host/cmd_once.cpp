// once AREA ADDRESS COUNT: a one-time read through AddListOnceReadVar; the
// driver's callback says when it has ended and how.
#include "tools/host/commands.h"

#include "tools/host/host_error.h"

namespace velmora_host {
namespace {

// Queues a single read with the driver, runs the session loop until a notification for it arrives,
// then prints the status and, on success, the values. The request and the exchange callback are
// tied together by owner kind and id, so both must use the same pair.
constexpr double kOnceWaitSeconds = 10;
// Differs from the write command's owner id 1, which is used under the same kHostOwnerKind.
constexpr int kOnceOwnerId = 2;

VarInfo OnceRequest(const Session &session, const HostVariable &range) {
    VarInfo request;
    request.ownerKind = kHostOwnerKind;
    request.ownerId = kOnceOwnerId;
    request.direction = velmora::kDirectionRead;
    request.modeTag = session.options.driver.tagged ? 1 : 0;
    request.originTag = session.options.driver.localTag;
    request.name = range.name;
    request.addressText = range.addressText;
    request.area = range.area;
    request.station = range.station;
    request.count = range.count;
    return request;
}

}  // namespace

int RunOnce(Session &session) {
    const QStringList &arguments = session.options.arguments;
    if (arguments.size() != 3) Fail(kExitUsage, "usage: once AREA ADDRESS COUNT");
    const HostVariable range = session.RangeArgument(arguments, session.CountArgument(arguments[2]), "once");
    session.LoadVariablesAndOpenLink();
    // The range is passed second, not first as the read command does to put it on the read list.
    session.StartReading({}, {range});

    VarInfo request = OnceRequest(session, range);
    if (session.driver.AddListOnceReadVar(&request, 0) == 0) {
        return Finish(session, kExitAddress, QString("the driver refuses the one-time read of %1").arg(Place(range)));
    }
    // The driver tells every one-time read once, when its last piece ended.
    int status = 0;
    // Notifications are collected after an exchange; those of other owners are passed over. Zero
    // in status means still waiting, which is what the condition given to Run tests.
    session.loop->OnExchange([&](const ExchangeRecord &) {
        for (const Notification &note : session.driver.TakeNotifications()) {
            if (note.ownerKind == kHostOwnerKind && note.ownerId == kOnceOwnerId) status = note.status;
        }
    });
    const Session::End end = session.Run([&] { return status != 0; }, kOnceWaitSeconds);
    if (end != Session::End::kDone) return FinishUnended(session, end, "once " + Place(range), {range});
    // Every other nonzero status counts as failed: the status line is still printed, but no values
    // follow.
    const bool completed = status == velmora::kNotifyCompleted;
    PrintLine(QString("once status=%1 %2").arg(status).arg(completed ? "completed" : "failed"));
    if (!completed) return Finish(session, kExitCommFailed, "once: the one-time read failed", {range});
    for (const QString &row : FormatRows(range, session.Values(range), session.options.lines)) PrintLine(row);
    return Finish(session, kExitOk, QString(), {range});
}

}  // namespace velmora_host
