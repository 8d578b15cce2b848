// write AREA ADDRESS VALUE...: SetRegisterData, then the loop runs until
// every write request that it queued has been answered or given up.
#include "tools/host/commands.h"

#include "driver/settings.h"
#include "driver/areas.h"
#include "tools/host/host_error.h"
#include "tools/host/values.h"

namespace velmora_host {
namespace {

constexpr double kWriteWaitSeconds = 10;
constexpr int kWriteOwnerId = 1;
constexpr int kWriteDirection = 1;

// How many write requests SetRegisterData makes of one online write.
int RequestsOf(const Session &session, int area, int count) {
    if (velmora::IsBitArea(area)) return count;
    const int limit = session.options.driver.blockLimit;
    return (count + limit - 1) / limit;
}

// Follows the write frames of one SetRegisterData call through the loop.
struct WriteProgress {
    int expected = 0;
    int answered = 0;
    int failedCode = 0;  // the code of a drop that ended or discarded our writes

    bool Over() const { return answered >= expected || failedCode != 0; }

    void Note(const Session &session, const ExchangeRecord &record) {
        const bool ours =
            record.request.direction == kWriteDirection && record.request.ownerKind == kHostOwnerKind;
        if (ours && IsAccepted(record.resultCode)) ++answered;
        // A dropped frame makes the driver discard the pending writes of its
        // station (of every station in single-station mode).
        const bool sameStation =
            !session.driver.MultiStation() || record.request.station == session.options.driver.station;
        if (IsDrop(record.resultCode) && (ours || sameStation)) failedCode = record.resultCode;
    }
};

QString Place(const HostVariable &range) { return QString("%1:%2").arg(range.area).arg(range.addressText); }

int Report(Session &session, const HostVariable &range, const WriteProgress &progress, Session::End end) {
    if (progress.failedCode != 0) {
        return Finish(
            session, kExitCommFailed,
            QString("write %1 failed: a frame was given up (code %2), the pending writes are discarded")
                .arg(Place(range))
                .arg(progress.failedCode));
    }
    if (end != Session::End::kDone) {
        return Finish(session, kExitCommFailed,
                      QString("write %1: %2 of %3 write frames answered in time")
                          .arg(Place(range))
                          .arg(progress.answered)
                          .arg(progress.expected));
    }
    PrintLine(QString("write %1 %2 value(s) acknowledged in %3 frame(s)")
                  .arg(Place(range))
                  .arg(range.count)
                  .arg(progress.expected));
    return Finish(session, kExitOk);
}

}  // namespace

int RunWrite(Session &session) {
    const QStringList &arguments = session.options.arguments;
    if (arguments.size() < 3) Fail(kExitUsage, "usage: write AREA ADDRESS VALUE...");
    const int area = session.AreaArgument(arguments[0]);
    const QByteArray bytes = EncodeValues(area, arguments.mid(2));
    const HostVariable range =
        session.RangeArgument(arguments, static_cast<int>(arguments.size()) - 2, "write");
    session.LoadVariablesAndOpenLink();
    session.StartReading();

    const int result = session.driver.setRegisterData(&range.name, area, &range.addressText, range.station,
                                                      &bytes, range.count, kHostOwnerKind, kWriteOwnerId);
    const int runMode = session.options.driver.runMode;
    if (runMode != velmora::kRunModeOnline) {
        PrintLine(QString("write %1 %2 value(s) into the driver's image only (run mode %3)")
                      .arg(Place(range))
                      .arg(range.count)
                      .arg(runMode));
        return Finish(session, kExitOk);
    }
    if (result == 0) {
        const QString why = area == 0 ? " (area 0 is never written to the PLC)" : "";
        return Finish(session, kExitAddress,
                      QString("the driver refuses the online write to %1%2").arg(Place(range), why));
    }
    WriteProgress progress;
    progress.expected = RequestsOf(session, area, range.count);
    session.loop->onExchange = [&](const ExchangeRecord &record) { progress.Note(session, record); };
    const Session::End end = session.Run([&] { return progress.Over(); }, kWriteWaitSeconds);
    return Report(session, range, progress, end);
}

}  // namespace velmora_host
