// The report's data from a run record: the totals per station, the response
// times' quantiles and distribution, the link's spans, the value series with
// gaps (never zeros) where a value was not read, and the thinning of long
// runs into time buckets that still add up to every event.
#include "tools/report/report_build.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace velmora_host {
namespace {

// 2026-12-30T09:01:56 in microseconds since 1970; the LL keeps the product in 64 bits.
constexpr qint64 kStartUs = 1798621316LL * 1000000;
constexpr qint64 kMsUs = 1000;

// A key that is missing or holds no number gives -1, so an absent count cannot pass for a real
// zero.
qint64 Count(const QJsonObject &object, const char *key) {
    return static_cast<qint64>(object.value(key).toDouble(-1));
}

// The default of -1 ms stands for a frame without a response time, as rejected and dropped ones
// are here.
ExchangeEvent Exchange(qint64 atUs, Outcome outcome, float ms = -1, int station = 0) {
    ExchangeEvent event;
    event.atUs = atUs;
    event.outcome = outcome;
    event.responseMs = ms;
    event.station = static_cast<quint8>(station);
    return event;
}

// Nearest rank picks a value that is in the list: the median of 1 to 100 is 50, where
// interpolation would give 50.5. A single value is its own quantile at any rank.
TEST(Quantiles, AreTheNearestRankOfTheSortedValues) {
    QVector<float> values;
    for (int i = 1; i <= 100; ++i) values << static_cast<float>(i);
    EXPECT_EQ(Quantile(values, 0.5), 50);
    EXPECT_EQ(Quantile(values, 0.95), 95);
    EXPECT_EQ(Quantile(values, 0.99), 99);
    EXPECT_EQ(Quantile(values, 1.0), 100);
    EXPECT_EQ(Quantile({7.0f}, 0.99), 7);
}

TEST(ReportTotals, CountEachStationsFramesRetriesDropsAndLateReplies) {
    RunRecord record;
    // Station 1 gets one frame of each outcome and station 2 one accepted frame; the rejected
    // frame is what the totals call a retry.
    record.exchanges = {
        Exchange(kStartUs, Outcome::kAccepted, 10, 1), Exchange(kStartUs + 1, Outcome::kRejected, -1, 1),
        Exchange(kStartUs + 2, Outcome::kDropped, -1, 1), Exchange(kStartUs + 3, Outcome::kAccepted, 30, 2)};
    record.late = {{kStartUs + 2, 1}};
    record.Span(kStartUs);
    record.Span(kStartUs + 10);
    const QJsonObject data = ReportData(record);
    const QJsonObject totals = data.value("totals").toObject();
    EXPECT_EQ(Count(totals, "frames"), 4);
    EXPECT_EQ(Count(totals, "retries"), 1);
    EXPECT_EQ(Count(totals, "drops"), 1);
    EXPECT_EQ(Count(totals, "late"), 1);
    // Loss is retries and drops over frames: (1 + 1) / 4 is 50 percent. The late reply is not
    // added, or it would be 75.
    EXPECT_DOUBLE_EQ(totals.value("lossPercent").toDouble(), 50.0);
    const QJsonArray stations = data.value("stations").toArray();
    ASSERT_EQ(stations.size(), 2);
    EXPECT_EQ(Count(stations[0].toObject(), "station"), 1);
    EXPECT_EQ(Count(stations[0].toObject(), "frames"), 3);
    EXPECT_EQ(Count(stations[0].toObject(), "late"), 1);
    // Two of this station's three frames failed; 66.666... is expected rounded to two decimals.
    EXPECT_DOUBLE_EQ(stations[0].toObject().value("lossPercent").toDouble(), 66.67);
    EXPECT_EQ(Count(stations[1].toObject(), "drops"), 0);
    const QJsonObject response = data.value("response").toObject();
    EXPECT_EQ(Count(response, "count"), 2) << "accepted replies only";
    EXPECT_EQ(response.value("max").toDouble(), 30);
}

TEST(ReportLink, SpansRunFromTheStartThroughEachLossAndReopening) {
    RunRecord record;
    record.Span(kStartUs);
    record.Span(kStartUs + 10000 * kMsUs);
    record.links = {{kStartUs + 2000 * kMsUs, true, "link lost: gone"},
                    {kStartUs + 5000 * kMsUs, false, "link reopened"}};
    // Replies accepted as the run starts and as soon as the port is back.
    record.exchanges = {Exchange(kStartUs, Outcome::kAccepted, 10),
                        Exchange(kStartUs + 5000 * kMsUs, Outcome::kAccepted, 10)};
    // Each span is an array of start, end and state, with the times in seconds.
    const QJsonArray spans = ReportData(record).value("link").toObject().value("spans").toArray();
    ASSERT_EQ(spans.size(), 3);
    EXPECT_EQ(spans[0].toArray()[2].toString(), "up");
    EXPECT_EQ(spans[1].toArray()[2].toString(), "lost");
    // Lost at 2 s and reopened at 5 s, so the span is 3 seconds long.
    EXPECT_DOUBLE_EQ(spans[1].toArray()[1].toDouble() - spans[1].toArray()[0].toDouble(), 3.0);
    EXPECT_EQ(spans[2].toArray()[2].toString(), "up");
}

struct LinkCase {
    const char *label;
    QVector<Outcome> outcomes;  // one frame a second from the start
    QStringList states;         // the spans' states in order
};

class LinkStates : public testing::TestWithParam<LinkCase> {};

// The port open is no link up: until a reply is accepted, and from the first
// failed frame of a stretch that ends in a frame given up, no reply came.
TEST_P(LinkStates, AreUpOnlyWhileRepliesAreAccepted) {
    RunRecord record;
    record.Span(kStartUs);
    // Frame i falls at second i + 1, so the first second has no reply yet and each case begins
    // with "no-reply", even the healthy one. The run ends a second after the last frame, which
    // leaves that frame's state a span of its own.
    for (int i = 0; i < GetParam().outcomes.size(); ++i)
        record.exchanges << Exchange(kStartUs + (i + 1) * 1000 * kMsUs, GetParam().outcomes[i]);
    record.Span(kStartUs + (GetParam().outcomes.size() + 1) * 1000 * kMsUs);
    QStringList states;
    for (const QJsonValue &span : ReportData(record).value("link").toObject().value("spans").toArray())
        states << span.toArray()[2].toString();
    EXPECT_EQ(states, GetParam().states);
}

// Short names keep the outcome lists below readable as sequences.
constexpr Outcome kA = Outcome::kAccepted, kR = Outcome::kRejected, kD = Outcome::kDropped;

// GivenUpThenBack accepts at 1 s, is rejected at 2 s, drops at 3 s and accepts at 4 s: no reply
// from 0 to 1, up to 2, no reply to 4, then up. The gap starts at the rejected frame, not at the
// drop. In RetriesOnly the rejected frames lead to an accepted one, so the link stays up, and
// DeadLine's failures join into one span.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkStates,
    testing::Values(LinkCase{"DeadLine", {kR, kR, kD, kR, kR, kD}, {"no-reply"}},
                    LinkCase{"Healthy", {kA, kA, kA}, {"no-reply", "up"}},
                    LinkCase{"RetriesOnly", {kA, kR, kA, kR, kR, kA}, {"no-reply", "up"}},
                    LinkCase{"GivenUpThenBack", {kA, kR, kD, kA}, {"no-reply", "up", "no-reply", "up"}}),
    [](const testing::TestParamInfo<LinkCase> &info) { return std::string(info.param.label); });

TEST(ReportValues, AreGapsWhereNeverReadOrStaleNeverZeros) {
    RunRecord record;
    ValueColumn column;
    column.name = column.variable = "level";
    const QVector<ValueState> states{ValueState::kNotRead, ValueState::kRead, ValueState::kStale,
                                     ValueState::kStale, ValueState::kRead};
    for (int i = 0; i < states.size(); ++i) {
        record.rowTimes << kStartUs + i * 1000 * kMsUs;
        record.Span(record.rowTimes.last());
        // Stale rows carry real numbers, 42 and 43, and the unread row a 0, so a series that went
        // by the value instead of the state would draw them and fail.
        column.values << (states[i] == ValueState::kNotRead ? 0 : 40 + i);
        column.states << states[i];
    }
    record.columns << column;
    const QJsonObject chart = ReportData(record).value("values").toArray()[0].toObject();
    const QJsonArray series = chart.value("over").toObject().value("series").toArray()[0].toArray();
    EXPECT_TRUE(series[0].isNull());
    EXPECT_EQ(series[1].toDouble(), 41);
    EXPECT_TRUE(series[2].isNull());
    EXPECT_TRUE(series[3].isNull());
    EXPECT_EQ(series[4].toDouble(), 44);
    const QJsonArray stretches = chart.value("stretches").toArray();
    ASSERT_EQ(stretches.size(), 2);
    EXPECT_EQ(stretches[0].toArray()[2].toString(), "not-read");
    EXPECT_EQ(stretches[1].toArray()[2].toString(), "stale");
    // Stale from row 2 until row 4 is read again: 2 seconds. A stretch reaches to the next fresh
    // row; ending at the last stale one would give 1.
    EXPECT_DOUBLE_EQ(stretches[1].toArray()[1].toDouble() - stretches[1].toArray()[0].toDouble(), 2.0);
}

// A long run: the series are thinned into buckets, and the buckets still
// hold every reply, and the distribution every reply too.
TEST(ReportThinning, BucketsOfALongRunAddUpToEveryEvent) {
    RunRecord record;
    // Three times the limit on points, so the series has to be thinned.
    const int replies = kMaxPointsPerSeries * 3;
    for (int i = 0; i < replies; ++i) {
        const qint64 at = kStartUs + i * 33 * kMsUs;
        // Every 50th frame is dropped, beginning with the first; the others take 5 to 21 ms, as i
        // % 17 runs from 0 to 16.
        record.exchanges << Exchange(at, i % 50 == 0 ? Outcome::kDropped : Outcome::kAccepted, 5 + i % 17);
        record.Span(at);
    }
    const QJsonObject data = ReportData(record);
    const QJsonObject response = data.value("response").toObject();
    const QJsonObject over = response.value("over").toObject();
    ASSERT_TRUE(over.value("aggregated").toBool());
    // One time more than kBucketsPerRun is tolerated.
    EXPECT_LE(over.value("t").toArray().size(), kBucketsPerRun + 1);
    qint64 inBuckets = 0;
    for (const QJsonValue &n : over.value("n").toArray()) inBuckets += static_cast<qint64>(n.toDouble());
    // Dropped frames have no response time, so the buckets add up to the accepted replies, not to
    // all frames.
    EXPECT_EQ(inBuckets, Count(response, "count"));
    qint64 inBins = 0;
    for (const QJsonValue &n : response.value("histogram").toObject().value("counts").toArray())
        inBins += static_cast<qint64>(n.toDouble());
    EXPECT_EQ(inBins, Count(response, "count"));
    // The extremes must survive the thinning: they are those of the single replies, not of bucket
    // averages.
    EXPECT_EQ(response.value("min").toDouble(), 5);
    EXPECT_EQ(response.value("max").toDouble(), 21);
    const QJsonObject drops = data.value("link").toObject().value("drops").toObject();
    EXPECT_FALSE(drops.value("aggregated").toBool()) << "1,200 drops are shown one by one";
    // Drops fall at i = 0, 50, 100 and so on, so this division is exact only while `replies` is a
    // multiple of 50.
    EXPECT_EQ(Count(drops, "count"), replies / 50);
}

}  // namespace
}  // namespace velmora_host
