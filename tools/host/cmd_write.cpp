// write AREA ADDRESS VALUE...: SetRegisterData, then the loop runs until the
// write frames it sees for the range have acknowledged every point of it, or
// one of them was given up, or the driver plainly sends no more of them.
#include "tools/host/commands.h"

#include "tools/host/host_error.h"

#include <QVector>

namespace velmora_host {
namespace {

constexpr double kWriteWaitSeconds = 10;
constexpr int kWriteOwnerId = 1;
// Read cycles after a dropped frame without one write frame of ours, after
// which the rest of the write counts as discarded.
constexpr int kCyclesWithoutOurs = 2;

// Values as the user typed them: a text is one, a 32-bit value one over two words.
int TypedValueCount(int area, const QStringList &values, const ValueFormat &format) {
    return !IsBitArea(area) && format.format == Format::Text ? 1 : static_cast<int>(values.size());
}

// Follows the write frames of one SetRegisterData call through the loop.
struct WriteProgress {
    WriteProgress(const HostVariable &written, int typedValues)
        : range(written), values(typedValues), acknowledged(written.count, false) {}

    bool Ours(const VarInfo &request) const {
        return request.direction == velmora::kDirectionWrite && request.ownerKind == kHostOwnerKind &&
               request.ownerId == kWriteOwnerId && OverlapOf(range, request).end > 0;
    }

    void Note(const ExchangeRecord &record, qint64 cycles) {
        if (!Ours(record.request)) {
            if (IsDrop(record.resultCode)) cyclesAtForeignDrop = cycles;
            return;
        }
        cyclesAtForeignDrop = -1;  // the driver still sends our frames
        if (IsDrop(record.resultCode)) failedCode = record.resultCode;
        ++frames;  // every frame of ours that went out, resends included
        if (!IsAccepted(record.resultCode)) return;
        const PointSpan overlap = OverlapOf(range, record.request);
        for (int point = overlap.first; point < overlap.end; ++point) {
            if (!acknowledged[point]) ++acknowledgedPoints;
            acknowledged[point] = true;
        }
    }

    bool Done() const { return acknowledgedPoints == range.count; }
    bool Discarded(qint64 cycles) const {
        return cyclesAtForeignDrop >= 0 && cycles - cyclesAtForeignDrop >= kCyclesWithoutOurs;
    }
    bool Over(qint64 cycles) const { return Done() || failedCode != 0 || Discarded(cycles); }

    const HostVariable range;
    const int values;  // as typed: a 32-bit value takes two points
    QVector<bool> acknowledged;
    int acknowledgedPoints = 0;
    int frames = 0;
    int failedCode = 0;             // the code of our frame that was given up
    qint64 cyclesAtForeignDrop = -1;  // read cycles when another frame was dropped since our last
};

int Report(Session &session, const WriteProgress &progress, Session::End end) {
    const HostVariable &range = progress.range;
    const QString what = QString("write %1").arg(Place(range));
    const QString counted =
        QString("%1 of %2 point(s) acknowledged").arg(progress.acknowledgedPoints).arg(range.count);
    if (progress.failedCode != 0) {
        return Finish(session, kExitCommFailed,
                      QString("%1 failed: a write frame was given up (%2, code %3); %4")
                          .arg(what, ResultName(progress.failedCode))
                          .arg(progress.failedCode)
                          .arg(counted));
    }
    if (progress.Done()) {
        PrintLine(QString("%1 %2 value(s) acknowledged in %3 frame(s)")
                      .arg(what)
                      .arg(progress.values)
                      .arg(progress.frames));
        return Finish(session, kExitOk);
    }
    if (progress.Discarded(session.loop->Cycles()) ||
        (end == Session::End::kNoFrame && progress.cyclesAtForeignDrop >= 0)) {
        return Finish(session, kExitCommFailed,
                      QString("%1 failed: after a dropped frame the driver sent no more of its write frames; %2")
                          .arg(what, counted));
    }
    return FinishUnended(session, end, QString("%1 (%2)").arg(what, counted));
}

}  // namespace

int RunWrite(Session &session) {
    const QStringList &arguments = session.options.arguments;
    if (arguments.size() < 3) Fail(kExitUsage, "usage: write AREA ADDRESS VALUE...");
    const int area = session.AreaArgument(arguments[0]);
    int count = 0;
    const QByteArray bytes =
        EncodeValues(area, arguments.mid(2), IsBitArea(area) ? ValueFormat() : session.options.format, &count);
    const HostVariable range = session.RangeArgument(arguments, count, "write");
    session.LoadVariablesAndOpenLink();
    session.StartReading({}, {range});

    const int result = session.driver.SetRegisterData(&range.name, area, &range.addressText, range.station,
                                                      &bytes, range.count, kHostOwnerKind, kWriteOwnerId);
    const int runMode = session.options.driver.runMode;
    if (runMode != velmora::kRunModeOnline) {
        PrintLine(QString("write %1 %2 value(s) into the driver's image only (run mode %3)")
                      .arg(Place(range))
                      .arg(TypedValueCount(area, arguments.mid(2), range.format))
                      .arg(runMode));
        return Finish(session, kExitOk);
    }
    if (result == 0) {
        const QString why = area == 0 ? " (area 0 is never written to the PLC)" : "";
        return Finish(session, kExitAddress,
                      QString("the driver refuses the online write to %1%2").arg(Place(range), why));
    }
    WriteProgress progress(range, TypedValueCount(area, arguments.mid(2), range.format));
    session.loop->OnExchange(
        [&](const ExchangeRecord &record) { progress.Note(record, session.loop->Cycles()); });
    const Session::End end = session.Run([&] { return progress.Over(session.loop->Cycles()); }, kWriteWaitSeconds);
    return Report(session, progress, end);
}

}  // namespace velmora_host
