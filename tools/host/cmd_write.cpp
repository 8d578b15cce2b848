// write AREA ADDRESS VALUE...: SetRegisterData, then the loop runs until
// every write request that it queued has been answered or given up.
#include "tools/host/commands.h"

#include "driver/settings.h"
#include "image/areas.h"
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

// A dropped frame makes the driver discard pending writes of its station
// (of every station in single-station mode).
bool DiscardsWrites(const Session &session, const ExchangeRecord &record) {
    return !session.driver.MultiStation() || record.request.station == session.options.driver.station;
}

}  // namespace

int RunWrite(Session &session) {
    const QStringList &arguments = session.options.arguments;
    if (arguments.size() < 3) Fail(kExitUsage, "usage: write AREA ADDRESS VALUE...");
    const int area = session.AreaArgument(arguments[0]);
    const QByteArray bytes = EncodeValues(area, arguments.mid(2));
    const int count = static_cast<int>(arguments.size()) - 2;
    const HostVariable range = session.RangeArgument(arguments, count, "write");
    session.LoadVariablesAndOpenLink();
    session.StartReading();

    const QString name = range.name;
    const int result = session.driver.setRegisterData(&name, area, &range.addressText, range.station, &bytes,
                                                      count, kHostOwnerKind, kWriteOwnerId);
    if (session.options.driver.runMode != velmora::kRunModeOnline) {
        PrintLine(QString("write %1:%2 %3 values into the driver's image only (run mode %4)")
                      .arg(area)
                      .arg(range.addressText)
                      .arg(count)
                      .arg(session.options.driver.runMode));
        return Finish(session, kExitOk);
    }
    if (result == 0) {
        const QString why = area == 0 ? " (area 0 is never written to the PLC)" : "";
        return Finish(
            session, kExitAddress,
            QString("the driver refuses the online write to %1:%2%3").arg(area).arg(range.addressText, why));
    }
    const int expected = RequestsOf(session, area, count);
    int answered = 0;
    int failedCode = 0;
    session.loop->onExchange = [&](const ExchangeRecord &record) {
        const bool ours =
            record.request.direction == kWriteDirection && record.request.ownerKind == kHostOwnerKind;
        if (ours && IsAccepted(record.resultCode)) ++answered;
        if (IsDrop(record.resultCode) && (ours || DiscardsWrites(session, record)))
            failedCode = record.resultCode;
    };
    const Session::End end =
        session.Run([&] { return answered >= expected || failedCode != 0; }, kWriteWaitSeconds);
    if (failedCode != 0) {
        return Finish(
            session, kExitCommFailed,
            QString("write %1:%2 failed: a frame was given up (code %3), the pending writes are discarded")
                .arg(area)
                .arg(range.addressText)
                .arg(failedCode));
    }
    if (end != Session::End::kDone) {
        return Finish(session, kExitCommFailed,
                      QString("write %1:%2: %3 of %4 write frames answered in time")
                          .arg(area)
                          .arg(range.addressText)
                          .arg(answered)
                          .arg(expected));
    }
    PrintLine(QString("write %1:%2 %3 value(s) acknowledged in %4 frame(s)")
                  .arg(area)
                  .arg(range.addressText)
                  .arg(count)
                  .arg(expected));
    return Finish(session, kExitOk);
}

}  // namespace velmora_host
