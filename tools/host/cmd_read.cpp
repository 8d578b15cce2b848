// read AREA ADDRESS COUNT: the range joins the read list, and its values are
// printed as soon as every read frame that covers it has been answered or
// given up.
#include "tools/host/commands.h"

#include "tools/host/host_error.h"

#include <QVector>

namespace velmora_host {
namespace {

constexpr double kReadWaitSeconds = 10;

// Which points of the range a read frame has settled, answered or given up.
struct ReadProgress {
    explicit ReadProgress(const HostVariable &read) : range(read), settled(read.count, false) {}

    void Note(const ExchangeRecord &record) {
        if (record.request.direction != velmora::kDirectionRead || !IsSettled(record.resultCode)) return;
        const PointSpan overlap = OverlapOf(range, record.request);
        for (int point = overlap.first; point < overlap.end; ++point) {
            if (!settled[point]) ++settledPoints;
            settled[point] = true;
        }
    }
    bool Over() const { return settledPoints == range.count; }

    static bool IsSettled(int code) { return IsAccepted(code) || IsDrop(code); }

    const HostVariable range;
    QVector<bool> settled;
    int settledPoints = 0;
};

}  // namespace

int RunRead(Session &session) {
    const QStringList &arguments = session.options.arguments;
    if (arguments.size() != 3) Fail(kExitUsage, "usage: read AREA ADDRESS COUNT");
    const HostVariable range = session.RangeArgument(arguments, session.CountArgument(arguments[2]), "read");
    session.LoadVariablesAndOpenLink();
    session.StartReading({range});
    ReadProgress progress(range);
    session.loop->OnExchange([&progress](const ExchangeRecord &record) { progress.Note(record); });
    const Session::End end = session.Run([&] { return progress.Over(); }, kReadWaitSeconds);
    const QString what = "read " + Place(range);
    if (end != Session::End::kDone) return FinishUnended(session, end, what, {range});
    const RangeValues values = session.Values(range);
    if (values.NoneRead()) {
        return Finish(session, kExitCommFailed, what + ": every read frame was given up, nothing was read",
                      {range});
    }
    for (const QString &row : FormatRows(range, values, session.options.lines)) PrintLine(row);
    if (!values.AllRead()) {
        return Finish(session, kExitCommFailed, what + ": some read frames were given up; their values show as -",
                      {range});
    }
    return Finish(session, kExitOk, QString(), {range});
}

}  // namespace velmora_host
