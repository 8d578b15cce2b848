// once AREA ADDRESS COUNT: a one-time read through AddListOnceReadVar; the
// driver's callback says when it has ended and how.
#include "tools/host/commands.h"

#include "tools/host/host_error.h"
#include "tools/host/values.h"

namespace velmora_host {
namespace {

constexpr double kOnceWaitSeconds = 10;
constexpr int kOnceOwnerId = 2;
constexpr int kStatusCompleted = 1;

VarInfo OnceRequest(const Session &session, const HostVariable &range) {
    VarInfo request;
    request.ownerKind = kHostOwnerKind;
    request.ownerId = kOnceOwnerId;
    request.direction = 0;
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
    session.StartReading();

    VarInfo request = OnceRequest(session, range);
    if (session.driver.addListOnceReadVar(&request, 0) == 0) {
        return Finish(
            session, kExitAddress,
            QString("the driver refuses the one-time read of %1:%2").arg(range.area).arg(range.addressText));
    }
    int status = 0;
    bool discarded = false;
    session.loop->onExchange = [&](const ExchangeRecord &record) {
        for (const Notification &note : session.driver.TakeNotifications()) {
            if (note.ownerKind == kHostOwnerKind && note.ownerId == kOnceOwnerId) status = note.status;
        }
        // A dropped frame that did not end our read with a callback has
        // discarded it with the other pending work of its station.
        const bool sameStation = !session.driver.MultiStation() || record.request.station == range.station;
        if (status == 0 && IsDrop(record.resultCode) && sameStation) discarded = true;
    };
    const Session::End end = session.Run([&] { return status != 0 || discarded; }, kOnceWaitSeconds);
    if (discarded) {
        return Finish(session, kExitCommFailed,
                      "once: the driver discarded the one-time read after a dropped frame", {range});
    }
    if (end != Session::End::kDone)
        return Finish(session, kExitCommFailed, "once: no callback in time", {range});
    PrintLine(
        QString("once status=%1 %2").arg(status).arg(status == kStatusCompleted ? "completed" : "failed"));
    if (status != kStatusCompleted)
        return Finish(session, kExitCommFailed, "once: the one-time read failed", {range});
    for (const QString &row : FormatRows(range, ReadValues(session.driver, range), session.options.hex)) {
        PrintLine(row);
    }
    return Finish(session, kExitOk, QString(), {range});
}

}  // namespace velmora_host
