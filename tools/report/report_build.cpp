// The report's data: counts, statistics and chart series from a run record.
#include "tools/report/report_build.h"

#include <QDateTime>
#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace velmora_host {
namespace {

// Turns a RunRecord into the one JSON object that a report draws from. ReportData, at the end,
// calls a builder per section and puts the results together; the builders read the record and
// leave it unchanged. Short series go out point by point, long ones through Buckets, and an
// "aggregated" flag tells the two apart. A count that the inputs cannot supply travels as JSON
// null, made by OrNull, and the Judge functions test isDouble to tell it from a real zero. The
// verdict is judged from the finished totals and response sections, so these must be complete
// before Verdict runs.
constexpr double kMicrosecondsPerSecond = 1e6;
constexpr double kPercent = 100.0;
constexpr int kHistogramBins = 60;
constexpr double kLogBinsFromRatio = 4.0;  // log-spaced bins once max/min is at least this
// This floor also keeps the width positive for a run of zero length, which BucketUs needs for its
// logarithm and Buckets for its division.
constexpr qint64 kMinBucketUs = 1000;
// The verdict's bounds: the share of frames without an accepted reply that
// makes a link failing or degraded, and the share of the reply timeout that
// a p99 response time may take before the link counts as degraded.
constexpr double kFailingLossPercent = 10.0;
constexpr double kDegradedLossPercent = 1.0;
constexpr double kP99ShareOfTimeout = 0.5;

// Scales, rounds half away from zero and scales back: 12.3456 with 3 decimals becomes 12346 / 1000
// = 12.346.
double Rounded(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// Seconds on the report's clock (wall-clock time read as UTC), to the microsecond.
double Seconds(qint64 us) { return Rounded(us / kMicrosecondsPerSecond, 6); }
double Ms(double ms) { return Rounded(ms, 3); }

// A bucket width of 1, 2 or 5 times a power of ten microseconds that cuts
// the run into at most kBucketsPerRun buckets.
qint64 BucketUs(qint64 spanUs) {
    // The narrowest width that would do, before it is raised to a round one. A wanted width of
    // 3400 us gives step 1000; factors 1 and 2 fall short, and 5 gives 5000 us.
    const double wanted = qMax<double>(kMinBucketUs, static_cast<double>(spanUs) / kBucketsPerRun);
    double step = std::pow(10.0, std::floor(std::log10(wanted)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (step * factor >= wanted) return static_cast<qint64>(step * factor);
    }
    // Step is the power of ten just below the wanted width, so factor 10 already covers it; this
    // return only answers a shortfall from floating-point rounding.
    return static_cast<qint64>(step * 10);
}

// Events that fall into the run's time buckets, by bucket.
struct Buckets {
    // The start and width come straight from the record; the count needs the finished width and is
    // therefore set in the body.
    explicit Buckets(const RunRecord &record)
        : startUs(record.startUs), widthUs(BucketUs(record.endUs - record.startUs)) {
        // The extra bucket takes an event at exactly endUs: a span of 3000 us at width 1000 gives
        // 4 buckets, and an event at 3000 lands in bucket 3.
        count = static_cast<int>((record.endUs - record.startUs) / widthUs) + 1;
    }
    // Clamps to the first or last bucket, so an event stamped outside the run is still counted and
    // the result can index an array of count elements.
    int Of(qint64 us) const {
        return static_cast<int>(qBound<qint64>(0, (us - startUs) / widthUs, count - 1));
    }
    // The point on the time axis that stands for a bucket: with start 0 and width 1000 us, bucket
    // 2 is drawn at 2500 us, or 0.0025 s.
    double Middle(int bucket) const { return Seconds(startUs + bucket * widthUs + widthUs / 2); }
    // A thinned series: its bucket width and its arrays.
    QJsonObject Describe(std::initializer_list<QPair<QString, QJsonValue>> arrays) const {
        // The entries need not be arrays: Marks also hands its plain total through here.
        QJsonObject series{{"aggregated", true}, {"bucketSeconds", widthUs / kMicrosecondsPerSecond}};
        for (const auto &[key, value] : arrays) series[key] = value;
        return series;
    }

    qint64 startUs;
    qint64 widthUs;
    int count;
};

// A default QJsonValue is null. The value is computed by the caller even when it is not known, so
// callers must guard their own divisions.
QJsonValue OrNull(double value, bool known) { return known ? QJsonValue(value) : QJsonValue(); }

// A negative station counts the exchanges of the whole run and leaves out the "station" key. Late
// replies are kept apart from the exchanges in the record, so the caller counts them and passes
// the number in.
QJsonObject StationTotals(int station, const QVector<ExchangeEvent> &exchanges, qint64 late) {
    qint64 frames = 0, accepted = 0, retries = 0, drops = 0;
    for (const ExchangeEvent &event : exchanges) {
        if (station >= 0 && event.station != station) continue;
        ++frames;
        accepted += event.outcome == Outcome::kAccepted ? 1 : 0;
        retries += event.outcome == Outcome::kRejected ? 1 : 0;
        drops += event.outcome == Outcome::kDropped ? 1 : 0;
    }
    // Loss covers resent frames as well as those given up: 200 frames with 3 rejected and 1
    // dropped leave 196 accepted and a loss of 2.00 %. With no frames it is 0 to avoid the
    // division; JudgeFrames looks at the frame count first, so that 0 is not taken for a good
    // link.
    QJsonObject totals{{"frames", frames},
                       {"accepted", accepted},
                       {"retries", retries},
                       {"drops", drops},
                       {"late", late},
                       {"lossPercent", frames ? Rounded((frames - accepted) * kPercent / frames, 2) : 0.0}};
    if (station >= 0) totals["station"] = station;
    return totals;
}

// The counts that the log's rows add up to; null for a column the log lacks.
QJsonObject LogTotals(const RunRecord &record) {
    qint64 frames = 0, retries = 0, drops = 0, late = 0;
    bool hasFrames = true, hasRetries = true, hasDrops = true, hasLate = true;
    // A negative count marks a column as missing. One such row makes the whole total null, since a
    // sum over the other rows would pass for the full count.
    const auto add = [](qint64 count, qint64 &sum, bool &has) {
        if (count < 0) has = false;
        sum += qMax<qint64>(0, count);
    };
    for (const LogRow &row : record.logRows) {
        add(row.frames, frames, hasFrames);
        add(row.retries, retries, hasRetries);
        add(row.drops, drops, hasDrops);
        add(row.late, late, hasLate);
    }
    const bool hasAccepted = hasFrames && hasRetries && hasDrops;
    // With 100 frames, 4 retries and 1 drop, 95 were accepted and the loss is 5 %. The subtraction
    // needs all three columns, hence hasAccepted.
    const qint64 accepted = frames - retries - drops;  // each frame is accepted, resent or given up
    return {{"frames", OrNull(frames, hasFrames)},
            {"accepted", OrNull(accepted, hasAccepted)},
            {"retries", OrNull(retries, hasRetries)},
            {"drops", OrNull(drops, hasDrops)},
            {"late", OrNull(late, hasLate)},
            {"lossPercent", OrNull(frames ? Rounded((frames - accepted) * kPercent / frames, 2) : 0.0,
                                   hasAccepted && frames > 0)},
            {"source", "log"}};
}

// A station that shows up only in late replies still gets a row, with zero frames. The set has no
// order of its own, so the numbers are sorted to keep the rows in a fixed order.
QJsonArray Stations(const RunRecord &record) {
    QMap<int, qint64> late;
    QSet<int> stations;
    for (const ExchangeEvent &event : record.exchanges) stations << event.station;
    for (const LateEvent &event : record.late) {
        ++late[event.station];
        stations << event.station;
    }
    QList<int> sorted = stations.values();
    std::sort(sorted.begin(), sorted.end());
    QJsonArray rows;
    for (int station : sorted) rows << StationTotals(station, record.exchanges, late.value(station));
    return rows;
}

// Needs at least one value, in ascending order: the ends are read without a check, and the bins
// are filled in a single walk. ResponseTimes returns before this call when it has no times.
QJsonObject Histogram(const QVector<float> &sorted) {
    const double low = sorted.first(), high = sorted.last();
    // Testing low first keeps a zero out of the ratio and the power below. For 2 to 32 ms the
    // ratio is 16, so bins are log-spaced and edge 30 of 60 is 2 * 16^0.5 = 8 ms; even spacing
    // would put it at 17.
    const bool logBins = low > 0 && high / low >= kLogBinsFromRatio;
    QJsonArray edges, counts;
    QVector<double> edge;
    for (int i = 0; i <= kHistogramBins; ++i) {
        const double f = static_cast<double>(i) / kHistogramBins;
        edge << (logBins ? low * std::pow(high / low, f) : low + (high - low) * f);
    }
    int at = 0;
    for (int bin = 0; bin < kHistogramBins; ++bin) {
        int n = 0;
        const bool last = bin == kHistogramBins - 1;
        // A bin holds its lower edge but not its upper one. The last bin takes all that is left,
        // or the maximum, which equals the final edge, would be lost. When all values are equal,
        // they all land in that last bin.
        while (at < sorted.size() && (last || sorted[at] < edge[bin + 1])) {
            ++at;
            ++n;
        }
        edges << Ms(edge[bin]);
        counts << n;
    }
    // The closing edge: there is one more edge than there are counts.
    edges << Ms(edge.last());
    return {{"edges", edges}, {"counts", counts}, {"logBins", logBins}};
}

// Times and ms grow in step, so index i in both is the same exchange. An accepted exchange with a
// negative response time is skipped, and the count can then be below the accepted total.
QJsonObject ResponseTimes(const RunRecord &record) {
    QVector<qint64> times;
    QVector<float> ms;
    for (const ExchangeEvent &event : record.exchanges) {
        if (event.outcome != Outcome::kAccepted || event.responseMs < 0) continue;
        times << event.atUs;
        ms << event.responseMs;
    }
    QJsonObject result{{"count", ms.size()}};
    // A result with a count and no statistics is valid; JudgeResponses checks for "p99" before it
    // uses it.
    if (ms.isEmpty()) return result;
    // Sorts a copy, because ms has to keep its pairing with times for the series below.
    QVector<float> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (float value : sorted) sum += value;
    result["min"] = Ms(sorted.first());
    result["median"] = Ms(Quantile(sorted, 0.5));
    result["p95"] = Ms(Quantile(sorted, 0.95));
    result["p99"] = Ms(Quantile(sorted, 0.99));
    result["max"] = Ms(sorted.last());
    result["mean"] = Ms(sum / sorted.size());
    result["histogram"] = Histogram(sorted);
    if (ms.size() <= kMaxPointsPerSeries) {
        QJsonArray t, values;
        for (int i = 0; i < ms.size(); ++i) {
            t << Seconds(times[i]);
            values << Ms(ms[i]);
        }
        result["over"] = QJsonObject{{"aggregated", false}, {"t", t}, {"ms", values}};
        return result;
    }
    const Buckets buckets(record);
    QVector<QVector<float>> perBucket(buckets.count);
    for (int i = 0; i < ms.size(); ++i) perBucket[buckets.Of(times[i])] << ms[i];
    QJsonArray t, low, middle, high, n;
    for (int b = 0; b < buckets.count; ++b) {
        QVector<float> &values = perBucket[b];
        // Empty buckets are left out of all five arrays at once, so that they stay equally long
        // and a position means the same bucket in each.
        if (values.isEmpty()) continue;
        std::sort(values.begin(), values.end());
        t << buckets.Middle(b);
        low << Ms(values.first());
        middle << Ms(Quantile(values, 0.5));
        high << Ms(values.last());
        n << values.size();
    }
    result["over"] = buckets.Describe({{"t", t}, {"min", low}, {"median", middle}, {"max", high}, {"n", n}});
    return result;
}

// When the link was lost: a chart over time draws no line across these.
QJsonArray LossTimes(const RunRecord &record) {
    QJsonArray times;
    for (const LinkEvent &event : record.links)
        if (event.lost) times << Seconds(event.atUs);
    return times;
}

// Passes from the trace, or from the log's rows (their pass_ms, or their times
// apart in a log without it) when it has none.
QVector<PassEvent> PassesOf(const RunRecord &record) {
    if (!record.passes.isEmpty()) return record.passes;
    QVector<PassEvent> passes;
    const QVector<LogRow> &rows = record.logRows;
    for (int i = 0; i < rows.size(); ++i) {
        PassEvent pass;
        pass.atUs = rows[i].atUs;
        pass.ms = rows[i].passMs;
        // A log without pass_ms gives no length for its first row, which has no row before it.
        // Rows at 0, 1.2 and 2.5 s yield two passes, of 1200 and 1300 ms.
        if (pass.ms < 0 && i > 0) pass.ms = static_cast<float>((rows[i].atUs - rows[i - 1].atUs) / 1000.0);
        if (pass.ms >= 0) passes << pass;
    }
    return passes;
}

QJsonObject Passes(const RunRecord &record) {
    const QVector<PassEvent> passes = PassesOf(record);
    // Counts log rows rather than the passes derived from them, so a first row without a length is
    // still counted although it has no point in the series.
    const int count = record.passes.isEmpty() ? record.logRows.size() : record.passes.size();
    QJsonObject result{{"count", count}, {"fromLog", record.passes.isEmpty()}};
    if (passes.isEmpty()) return result;
    QJsonArray t, ms, line;
    if (passes.size() <= kMaxPointsPerSeries) {
        for (const PassEvent &pass : passes) {
            t << Seconds(pass.atUs);
            ms << Ms(pass.ms);
            // A null holds the place of an unknown line time and keeps this array aligned with t.
            line << OrNull(Ms(pass.lineMs), pass.lineMs >= 0);
        }
        result["over"] = QJsonObject{{"aggregated", false}, {"t", t}, {"ms", ms}, {"lineMs", line}};
        result["breaks"] = LossTimes(record);
        return result;
    }
    const Buckets buckets(record);
    struct Sums {
        // Passes with a line time are counted apart from all passes, as the line mean must be
        // divided by their own number.
        int n = 0, lines = 0;
        double min = 0, max = 0, sum = 0, lineSum = 0;
    };
    QVector<Sums> sums(buckets.count);
    for (const PassEvent &pass : passes) {
        Sums &s = sums[buckets.Of(pass.atUs)];
        // While n is 0 the bucket has no extremes yet and takes the first value as it is; n must
        // therefore be raised after both lines.
        s.min = s.n ? qMin<double>(s.min, pass.ms) : pass.ms;
        s.max = s.n ? qMax<double>(s.max, pass.ms) : pass.ms;
        s.sum += pass.ms;
        ++s.n;
        if (pass.lineMs < 0) continue;
        s.lineSum += pass.lineMs;
        ++s.lines;
    }
    QJsonArray low, high;
    for (int b = 0; b < buckets.count; ++b) {
        const Sums &s = sums[b];
        if (!s.n) continue;
        t << buckets.Middle(b);
        low << Ms(s.min);
        ms << Ms(s.sum / s.n);
        high << Ms(s.max);
        // The inner test avoids a division by zero, since the argument is evaluated before OrNull
        // can turn it into null.
        line << OrNull(Ms(s.lines ? s.lineSum / s.lines : 0), s.lines > 0);
    }
    result["over"] = buckets.Describe({{"t", t}, {"min", low}, {"ms", ms}, {"max", high}, {"lineMs", line}});
    result["breaks"] = LossTimes(record);
    return result;
}

// Marks of one kind: a time each, or the count per bucket when there are
// more than buckets (more marks than that would only smear into a bar).
QJsonObject Marks(const RunRecord &record, const QVector<qint64> &times) {
    QJsonArray t, n;
    if (times.size() <= kBucketsPerRun) {
        for (qint64 us : times) t << Seconds(us);
        return {{"aggregated", false}, {"t", t}, {"count", times.size()}};
    }
    const Buckets buckets(record);
    QVector<int> counts(buckets.count);
    for (qint64 us : times) ++counts[buckets.Of(us)];
    for (int b = 0; b < buckets.count; ++b) {
        if (!counts[b]) continue;
        t << buckets.Middle(b);
        n << counts[b];
    }
    // Here n holds the marks per bucket and count their total over the run.
    return buckets.Describe({{"t", t}, {"n", n}, {"count", times.size()}});
}

// The log's counts of one kind, a mark per pass that had any, at the pass's end.
QJsonObject LogMarks(const RunRecord &record, qint64 LogRow::*count) {
    // The member pointer picks the column, so Link can use the same loop for drops, late replies
    // and retries.
    QJsonArray t, n;
    qint64 total = 0;
    bool known = !record.logRows.isEmpty();
    for (const LogRow &row : record.logRows) {
        // One row without the column makes the total null, as does an empty log, while rows that
        // do have a positive count still give their marks.
        known = known && row.*count >= 0;
        if (row.*count <= 0) continue;
        t << Seconds(row.atUs);
        n << row.*count;
        total += row.*count;
    }
    return {{"aggregated", false}, {"perPass", true}, {"t", t}, {"n", n}, {"count", OrNull(total, known)}};
}

enum class LinkState { kNoReply, kUp, kLost };

struct LinkChange {
    qint64 atUs;
    LinkState state;
};

const char *LinkStateName(LinkState state) {
    switch (state) {
        case LinkState::kUp:
            return "up";
        case LinkState::kLost:
            return "lost";
        case LinkState::kNoReply:
            break;
    }
    return "no-reply";
}

// The spans between the changes. In a long run, a stretch without reply
// shorter than a time bucket joins the span before it: it could not be seen,
// and its frames given up are in the drop marks.
QJsonArray SpansOf(const RunRecord &record, const QVector<LinkChange> &changes) {
    // A short run gets the limit 0, which no stretch in time order can be below, so nothing is
    // hidden.
    const qint64 shortestUs = record.exchanges.size() > kMaxPointsPerSeries ? Buckets(record).widthUs : 0;
    QVector<LinkChange> kept;
    for (int i = 0; i < changes.size(); ++i) {
        const qint64 toUs = i + 1 < changes.size() ? changes[i + 1].atUs : record.endUs;
        const bool hidden = changes[i].state == LinkState::kNoReply && toUs - changes[i].atUs < shortestUs;
        // A hidden stretch at the very start is kept, as there is no span before it to join.
        if (hidden && !kept.isEmpty()) continue;
        // Joins the two sides of a hidden stretch. With 1 s buckets, up at 0 s, no reply at 10.0 s
        // and up again at 10.2 s, the second change is hidden and the third repeats the state kept
        // last, which leaves one span "up".
        if (!kept.isEmpty() && kept.last().state == changes[i].state) continue;
        kept << changes[i];
    }
    QJsonArray spans;
    for (int i = 0; i < kept.size(); ++i) {
        // Ends are taken from the kept changes, so each span runs to the next one and hidden
        // stretches leave no gap.
        const qint64 toUs = i + 1 < kept.size() ? kept[i + 1].atUs : record.endUs;
        spans << QJsonArray{Seconds(kept[i].atUs), Seconds(toUs), LinkStateName(kept[i].state)};
    }
    return spans;
}

// The link's states over the run: "no-reply" while the port is open and no
// reply is accepted (from the start, after a reopening, and from the first
// failed frame of a stretch in which a frame was given up), "up" from an
// accepted reply on, "lost" while the port is gone.
QJsonArray LinkSpans(const RunRecord &record) {
    using Change = LinkChange;
    // The opening entry means that the list is not empty when change() looks at its last element.
    QVector<Change> changes{{record.startUs, LinkState::kNoReply}};
    int link = 0;
    // Time of the first failed frame since the last accepted reply or link event; -1 when there is
    // none.
    qint64 failingSinceUs = -1;
    const auto change = [&changes](qint64 atUs, LinkState state) {
        if (changes.last().state == state) return;
        // A change at the same time as the last one replaces it instead of leaving a span of no
        // length. The entry before may already have the new state, so the state is compared again
        // before appending. A reply accepted at startUs thus makes "up" the first span.
        if (changes.last().atUs >= atUs) changes.removeLast();
        if (changes.isEmpty() || changes.last().state != state) changes << Change{atUs, state};
    };
    for (const ExchangeEvent &event : record.exchanges) {
        // Merges two lists that must both be in time order. A link event goes before an exchange
        // of the same time, so a reply then counts for the reopened link.
        for (; link < record.links.size() && record.links[link].atUs <= event.atUs; ++link) {
            change(record.links[link].atUs, record.links[link].lost ? LinkState::kLost : LinkState::kNoReply);
            // Failures from before a link event must not date a later stretch back across it.
            failingSinceUs = -1;
        }
        if (event.outcome == Outcome::kAccepted) {
            change(event.atUs, LinkState::kUp);
            failingSinceUs = -1;
            continue;
        }
        if (failingSinceUs < 0) failingSinceUs = event.atUs;
        // A rejected frame alone does not end "up". Rejected at 5.0 s and accepted at 5.2 s stays
        // up; rejected at 5.0 s and dropped at 5.4 s is without reply from 5.0 s on. Asking for
        // "up" also keeps a drop from overwriting "lost".
        if (event.outcome == Outcome::kDropped && changes.last().state == LinkState::kUp)
            change(failingSinceUs, LinkState::kNoReply);
    }
    // Link events after the last exchange still have to change the state.
    for (; link < record.links.size(); ++link)
        change(record.links[link].atUs, record.links[link].lost ? LinkState::kLost : LinkState::kNoReply);
    return SpansOf(record, changes);
}

QJsonObject Link(const RunRecord &record) {
    QJsonArray events;
    for (const LinkEvent &event : record.links)
        events << QJsonArray{Seconds(event.atUs), event.lost ? "lost" : "reopened", event.text};
    // Without single events the marks come from the log's counts per pass, and there are no spans,
    // since LinkSpans builds them from exchanges.
    if (!record.eventsKnown) {
        return {{"known", false},
                {"spans", QJsonArray()},
                {"events", events},
                {"drops", LogMarks(record, &LogRow::drops)},
                {"late", LogMarks(record, &LogRow::late)},
                {"rejected", LogMarks(record, &LogRow::retries)}};
    }
    QVector<qint64> drops, rejected, late;
    for (const ExchangeEvent &event : record.exchanges) {
        if (event.outcome == Outcome::kDropped) drops << event.atUs;
        if (event.outcome == Outcome::kRejected) rejected << event.atUs;
    }
    for (const LateEvent &event : record.late) late << event.atUs;
    // Marks writes times in the order it gets them, so the late replies are put in time order
    // first.
    std::sort(late.begin(), late.end());
    return {{"known", true},
            {"spans", LinkSpans(record)},
            {"events", events},
            {"drops", Marks(record, drops)},
            {"late", Marks(record, late)},
            {"rejected", Marks(record, rejected)}};
}

// Stretches of rows in which a column was never read or stale, as [from, to,
// state, the column's index in its chart]; stretches of a state closer than
// mergeUs join into one, so that a long run keeps a stretch per bucket at most.
QJsonArray Stretches(const RunRecord &record, const ValueColumn &column, int index, qint64 mergeUs) {
    struct Stretch {
        qint64 fromUs, toUs;
        ValueState state;
    };
    QVector<Stretch> found;
    int from = -1;
    // Runs one step past the last row to close a stretch that is still open there.
    for (int i = 0; i <= column.states.size(); ++i) {
        const bool open = from >= 0;
        const bool same = open && i < column.states.size() && column.states[i] == column.states[from];
        if (open && !same) {
            // A stretch ends at the first row with another state, or at the end of the run when no
            // row follows.
            const qint64 endUs = i < record.rowTimes.size() ? record.rowTimes[i] : record.endUs;
            const ValueState state = column.states[from];
            // Looks at the last stretch found, so one of the other state in between prevents
            // joining. With rows 1 s apart, mergeUs at 2 s and rows 3, 4 and 6 unread, 3 to 5 s
            // and 6 to 7 s become 3 to 7 s. A mergeUs of 0 joins nothing.
            if (!found.isEmpty() && found.last().state == state &&
                record.rowTimes[from] - found.last().toUs < mergeUs) {
                found.last().toUs = endUs;
            } else {
                found << Stretch{record.rowTimes[from], endUs, state};
            }
            from = -1;
        }
        // Comes after the closing step, so that the row which ends a stale stretch can open a
        // never-read one.
        if (from < 0 && i < column.states.size() && column.states[i] != ValueState::kRead) from = i;
    }
    QJsonArray stretches;
    for (const Stretch &s : found)
        stretches << QJsonArray{Seconds(s.fromUs), Seconds(s.toUs),
                                s.state == ValueState::kStale ? "stale" : "not-read", index};
    return stretches;
}

// Needs at least one column; the variable's name and the bits flag are taken from the first and
// stand for all of them.
QJsonObject ValueChart(const RunRecord &record, const QList<const ValueColumn *> &columns) {
    QJsonArray names, stretches, series;
    for (const ValueColumn *column : columns) names << column->name;
    const ValueColumn &first = *columns.first();
    QJsonObject chart{{"variable", first.variable}, {"columns", names}, {"bits", first.bits}};
    const int rows = record.rowTimes.size();
    const qint64 mergeUs = rows <= kMaxPointsPerSeries ? 0 : Buckets(record).widthUs;
    for (int i = 0; i < columns.size(); ++i)
        for (const QJsonValue &stretch : Stretches(record, *columns[i], i, mergeUs)) stretches << stretch;
    chart["stretches"] = stretches;
    if (rows <= kMaxPointsPerSeries) {
        QJsonArray t;
        for (qint64 us : record.rowTimes) t << Seconds(us);
        for (const ValueColumn *column : columns) {
            QJsonArray values;
            for (int i = 0; i < rows; ++i)
                values << OrNull(column->values[i], column->states[i] == ValueState::kRead);
            series << values;
        }
        chart["over"] = QJsonObject{{"aggregated", false}, {"t", t}, {"series", series}};
        return chart;
    }
    const Buckets buckets(record);
    QJsonArray t;
    QVector<int> used;
    // All columns share one time axis: each bucket with a row gets a place, and a column that read
    // nothing in it gets null there.
    QVector<bool> any(buckets.count, false);
    for (int i = 0; i < rows; ++i) any[buckets.Of(record.rowTimes[i])] = true;
    for (int b = 0; b < buckets.count; ++b) {
        if (!any[b]) continue;
        t << buckets.Middle(b);
        used << b;
    }
    QJsonArray lows, highs;
    for (const ValueColumn *column : columns) {
        QVector<double> low(buckets.count), high(buckets.count);
        QVector<bool> read(buckets.count, false);
        for (int i = 0; i < rows; ++i) {
            if (column->states[i] != ValueState::kRead) continue;
            const int b = buckets.Of(record.rowTimes[i]);
            const double v = column->values[i];
            // The read flag tells whether low and high already hold a value, so it is set after
            // both.
            low[b] = read[b] ? qMin(low[b], v) : v;
            high[b] = read[b] ? qMax(high[b], v) : v;
            read[b] = true;
        }
        QJsonArray l, h;
        for (int b : used) {
            l << OrNull(low[b], read[b]);
            h << OrNull(high[b], read[b]);
        }
        lows << l;
        highs << h;
    }
    chart["over"] = buckets.Describe({{"t", t}, {"min", lows}, {"max", highs}});
    return chart;
}

QJsonArray Values(const RunRecord &record, QJsonArray *skipped) {
    QJsonArray charts;
    if (record.rowTimes.isEmpty()) return charts;  // no read pass ended: nothing to draw
    // Keeps the variables in the order of the record's columns, which the map, sorted by name,
    // would lose.
    QStringList order;
    QMap<QString, QList<const ValueColumn *>> byVariable;
    for (const ValueColumn &column : record.columns) {
        if (!column.numeric) {
            if (!skipped->contains(column.variable)) *skipped << column.variable;
            continue;
        }
        if (!order.contains(column.variable)) order << column.variable;
        // Stores pointers into the record's own columns, which stay valid because the record is
        // not changed while the charts are built.
        byVariable[column.variable] << &column;
    }
    for (const QString &variable : order) charts << ValueChart(record, byVariable[variable]);
    return charts;
}

QJsonArray Variables(const RunRecord &record) {
    QJsonArray variables;
    for (const VariableNote &v : record.variables) {
        variables << QJsonObject{
            {"name", v.name},       {"station", v.station}, {"area", OrNull(v.area, v.area >= 0)},
            {"address", v.address}, {"count", v.count},     {"format", v.format}};
    }
    return variables;
}

// The run's warnings, each text once, at the time it was first given.
QJsonArray Warnings(const RunRecord &record) {
    QList<WarningNote> sorted = record.warnings;
    // A stable sort keeps warnings of the same time in the order given; the first of each text
    // then supplies the time shown.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const WarningNote &a, const WarningNote &b) { return a.atUs < b.atUs; });
    QJsonArray warnings;
    QSet<QString> seen;
    for (const WarningNote &warning : sorted) {
        if (seen.contains(warning.text)) continue;
        seen << warning.text;
        warnings << QJsonArray{Seconds(warning.atUs), warning.text};
    }
    return warnings;
}

QJsonArray Settings(const RunRecord &record) {
    QJsonArray settings;
    // Pairs in an array keep the order of the settings, while a QJsonObject would sort them by
    // key.
    for (const auto &[key, value] : record.settings) settings << QJsonArray{key, value};
    return settings;
}

// The reasons behind a verdict, by how bad each is.
struct Findings {
    // Entries in unknown are listed in the report but do not affect the level.
    QStringList failing, degraded, fine, unknown;
};

void JudgeFrames(const QJsonObject &totals, Findings &f) {
    const QJsonValue frames = totals.value("frames"), accepted = totals.value("accepted");
    const QJsonValue loss = totals.value("lossPercent");
    if (!frames.isDouble()) {
        f.unknown << "the frames sent";
        return;
    }
    // Must come before the test for accepted replies, because a run without frames has none of
    // those either and would get the wrong reason.
    if (frames.toDouble() == 0) {
        f.failing << "no frame was sent";
        return;
    }
    if (accepted.isDouble() && accepted.toDouble() == 0) {
        f.failing << QString("no reply was accepted (%1 frames sent)").arg(frames.toDouble());
        return;
    }
    if (!loss.isDouble()) {
        f.unknown << "the loss";
        return;
    }
    // Judges the rounded loss that the text shows, with the bounds included: 0.996 % was rounded
    // to 1.00 and counts as degraded.
    const QString text = QString("%1 % of the frames got no accepted reply").arg(loss.toDouble(), 0, 'f', 2);
    (loss.toDouble() >= kFailingLossPercent    ? f.failing
     : loss.toDouble() >= kDegradedLossPercent ? f.degraded
                                               : f.fine)
        << text;
}

void JudgeResponses(const RunRecord &record, const QJsonObject &response, Findings &f) {
    if (!response.value("count").isDouble()) {
        f.unknown << "the response times";
        return;
    }
    bool told = false;
    const double timeoutMs = record.Setting("timeout_ms").toDouble(&told);
    // Without a p99 or a numeric timeout setting there is nothing to compare, and no finding is
    // added.
    if (!response.contains("p99") || !told) return;
    // With a timeout of 200 ms the bound is 100 ms: a p99 of 100 ms is degraded, 99.9 ms is fine.
    const double p99 = response.value("p99").toDouble();
    const QString text = QString("p99 response time %1 ms against a reply timeout of %2 ms")
                             .arg(p99, 0, 'f', 2)
                             .arg(timeoutMs);
    (p99 >= kP99ShareOfTimeout * timeoutMs ? f.degraded : f.fine) << text;
}

void JudgeLinkAndValues(const RunRecord &record, const QJsonObject &totals, Findings &f) {
    const QJsonValue lost = totals.value("linksLost");
    if (!lost.isDouble()) {
        f.unknown << "lost links";
    } else if (lost.toDouble() > 0) {
        f.degraded << QString("the link was lost %1 time(s)").arg(lost.toDouble());
    } else {
        f.fine << "the link was never lost";
    }
    const QJsonValue late = totals.value("late");
    if (late.isDouble() && late.toDouble() > 0)
        f.degraded << QString("%1 late replies (after the reply timeout)").arg(late.toDouble());
    if (!record.unreadKnown) {
        f.unknown << "which values were read";
    } else if (!record.unread.isEmpty()) {
        f.failing << QString("never read: %1").arg(record.unread.join(", "));
    } else if (!record.variables.isEmpty() || !record.columns.isEmpty()) {
        // A record that names no variables and has no columns gets no statement about its values.
        f.fine << "every value was read";
    }
}

// Healthy, degraded or failing, and why.
QJsonObject Verdict(const RunRecord &record, const QJsonObject &totals, const QJsonObject &response) {
    Findings f;
    JudgeFrames(totals, f);
    JudgeResponses(record, response, f);
    JudgeLinkAndValues(record, totals, f);
    // The worst finding decides: a single failing one outweighs any number of others.
    const QString level = !f.failing.isEmpty() ? "failing" : !f.degraded.isEmpty() ? "degraded" : "healthy";
    return {{"level", level},
            {"reasons", QJsonArray::fromStringList(f.failing + f.degraded)},
            {"fine", QJsonArray::fromStringList(f.fine)},
            {"unknown", QJsonArray::fromStringList(f.unknown)}};
}

}  // namespace

// Nearest rank, so the result is a value that occurred and not a mean of two. Of 10 sorted values,
// 0.95 gives ceil(9.5) = 10, the last one, and 0.5 gives the fifth. The bounds keep q = 0 on the
// first value. The caller must have sorted the input.
double Quantile(const QVector<float> &sorted, double q) {
    if (sorted.isEmpty()) return 0;
    const int rank = static_cast<int>(std::ceil(q * sorted.size()));
    return sorted[qBound(0, rank - 1, sorted.size() - 1)];
}

QJsonObject ReportData(const RunRecord &record) {
    // Log rows replace the exchanges as the source of the totals only when single events are not
    // known; the list of stations is then left empty.
    const bool fromLog = !record.eventsKnown && !record.logRows.isEmpty();
    QJsonObject totals =
        fromLog ? LogTotals(record) : StationTotals(-1, record.exchanges, record.late.size());
    const QJsonObject passes = Passes(record);
    totals["passes"] = passes.value("count");
    qint64 losses = 0;
    for (const LinkEvent &event : record.links) losses += event.lost ? 1 : 0;
    // Must be set before totals is copied into data and handed to Verdict, which reads it for the
    // link's finding.
    totals["linksLost"] = OrNull(losses, record.eventsKnown);
    QJsonObject summary;
    for (auto it = record.summary.cbegin(); it != record.summary.cend(); ++it) summary[it.key()] = it.value();
    QJsonArray skipped;
    QJsonObject data{
        {"generated", QDateTime::currentDateTime().toString(Qt::ISODate)},
        {"inputs", QJsonArray::fromStringList(record.inputs)},
        {"notes", QJsonArray::fromStringList(record.notes)},
        {"settings", Settings(record)},
        {"run",
         QJsonObject{{"start", Seconds(record.startUs)},
                     {"end", Seconds(record.endUs)},
                     {"seconds", Rounded((record.endUs - record.startUs) / kMicrosecondsPerSecond, 3)}}},
        {"totals", totals},
        {"stations", fromLog ? QJsonArray() : Stations(record)},
        {"hostSummary", summary},
        {"response", record.eventsKnown ? ResponseTimes(record) : QJsonObject{{"count", QJsonValue()}}},
        {"passes", passes},
        {"link", Link(record)}};
    data["variables"] = Variables(record);
    // A title or site given in the record itself goes before the one in the run's settings.
    data["title"] = record.title.isEmpty() ? record.Setting("title") : record.title;
    data["site"] = record.site.isEmpty() ? record.Setting("site") : record.site;
    data["verdict"] = Verdict(record, totals, data.value("response").toObject());
    data["warnings"] = Warnings(record);
    // Null says that it is not known what was read, an empty array that nothing was left unread.
    data["unread"] =
        record.unreadKnown ? QJsonValue(QJsonArray::fromStringList(record.unread)) : QJsonValue();
    // Fills skipped as a side effect, so it has to run before the next line stores that list.
    data["values"] = Values(record, &skipped);
    data["valuesNotCharted"] = skipped;
    return data;
}

}  // namespace velmora_host
