// The commissioning report end to end: `watch --report` over a faulty
// simulator (drops, late replies, changing values) that is stopped and
// started again under the running host, so that the link is lost once. The
// report's counts are the host's own summary, from the running host and
// from its trace and log alike; values are never drawn where they were not
// read; and headless Chromium renders the page offline with every chart
// drawn, judged by the coloured pixels of its screenshot.
#include "tests/tools/host/host_fixture.h"
#include "tests/tools/report/browser.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

namespace host_test {
namespace {

using report_test::ChartsOfDom;
using report_test::ChromiumPath;
using report_test::ColouredPixels;
using report_test::ReportDataOf;
using report_test::RunChromium;

constexpr int kRunWaitMs = 180000;
constexpr int kFirstSimulatorFrames = 300;
constexpr int kHostFrames = 700;
// A value chart's line or a scatter of a few hundred points covers far more.
constexpr int kMinColouredPixels = 200;
constexpr int kMinCharts = 6;  // response, distribution, passes, link and values

const QStringList kFaults = {
    "--fill", QString::number(kFillSeed), "--churn", "0.5", "--drop", "0.05", "--late", "0.05", "--late-ms",
    "100"};

QByteArray FileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qint64 Count(const QJsonObject &object, const char *key) {
    return static_cast<qint64>(object.value(key).toDouble(-1));
}

void ExpectTheHostsCounts(const QJsonObject &data, const QMap<QString, qint64> &summary, const char *which) {
    SCOPED_TRACE(which);
    const QJsonObject totals = data.value("totals").toObject();
    EXPECT_EQ(Count(totals, "frames"), summary.value("frames"));
    EXPECT_EQ(Count(totals, "accepted"), summary.value("accepted"));
    EXPECT_EQ(Count(totals, "retries"), summary.value("retries"));
    EXPECT_EQ(Count(totals, "drops"), summary.value("drops"));
    EXPECT_EQ(Count(totals, "late"), summary.value("late"));
    EXPECT_EQ(Count(totals, "passes"), summary.value("cycles"));
    EXPECT_EQ(Count(totals, "linksLost"), summary.value("links_lost"));
    EXPECT_EQ(Count(data.value("response").toObject(), "count"), summary.value("accepted"));
}

// Within a column's stretch of never-read or stale rows no value is drawn,
// and every gap in its series lies in such a stretch. Returns the stale stretches seen.
int ExpectNoValueWhereNotRead(const QJsonObject &data) {
    int stale = 0;
    for (const QJsonValue &chartValue : data.value("values").toArray()) {
        const QJsonObject chart = chartValue.toObject();
        const QJsonObject over = chart.value("over").toObject();
        const QJsonArray times = over.value("t").toArray();
        const QJsonArray series = over.value("series").toArray();
        const QJsonArray stretches = chart.value("stretches").toArray();
        for (int column = 0; column < series.size(); ++column) {
            const QJsonArray values = series[column].toArray();
            for (int row = 0; row < times.size(); ++row) {
                const double t = times[row].toDouble();
                bool inStretch = false;
                for (const QJsonValue &stretch : stretches) {
                    const QJsonArray s = stretch.toArray();
                    inStretch =
                        inStretch || (s[3].toInt() == column && s[0].toDouble() <= t && t < s[1].toDouble());
                }
                EXPECT_EQ(values[row].isNull(), inStretch) << chart.value("variable").toString().toStdString()
                                                           << " column " << column << " row " << row;
            }
        }
        for (const QJsonValue &stretch : stretches)
            stale += stretch.toArray()[2].toString() == "stale" ? 1 : 0;
    }
    return stale;
}

using ReportEndToEnd = HostTest;

TEST_F(ReportEndToEnd, WatchReportHoldsTheRunsCountsAndDrawsEveryChart) {
    if (ChromiumPath().isEmpty()) GTEST_SKIP() << "Chromium is not installed (/usr/bin/chromium)";
    auto first = std::make_unique<Simulator>(
        Dir(), "plc",
        kFaults + QStringList{"--seed", "5", "--max-frames", QString::number(kFirstSimulatorFrames)});
    ASSERT_TRUE(first->Ready());
    const QString vars = WriteVariables(Dir(), "report.json",
                                        {Entry("level", 0, 7, "0", 1), Entry("recipe", 0, 7, "10", 4),
                                         Entry("pumps", 0, 2, "0", 3), Entry("history", 0, 7, "100", 120)});
    const QString trace = Dir() + "/run.trace", log = Dir() + "/run.csv";
    const QString live = Dir() + "/live.html", fromFiles = Dir() + "/files.html";
    QProcess host;
    StartHost(host, QStringList{"watch", "--vars", vars, "--retry-limit", "1", "--block-limit", "32",
                                "--frames", QString::number(kHostFrames), "--interval", "60000", "--trace",
                                trace, "--log", log, "--report", live} +
                        Line(*first, 100));

    // When the first simulator has served its frames, a second one takes the line.
    first->WaitForEnd(kRunWaitMs);
    Simulator second(Dir(), "plc", kFaults + QStringList{"--seed", "6"});
    ASSERT_TRUE(second.Ready());
    ASSERT_TRUE(host.waitForFinished(kRunWaitMs));
    second.Stop();
    const QString err = QString::fromLocal8Bit(host.readAllStandardError());
    ASSERT_EQ(host.exitCode(), 7) << err.toStdString();
    const QStringList out =
        QString::fromLocal8Bit(host.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(out.isEmpty());
    const QMap<QString, qint64> summary = Fields(out.last());
    ASSERT_EQ(summary.value("frames"), kHostFrames) << out.last().toStdString();
    // The run had what the report must show.
    EXPECT_GE(summary.value("drops"), 1);
    EXPECT_GE(summary.value("late"), 1);
    EXPECT_GE(summary.value("retries"), 1);
    EXPECT_EQ(summary.value("links_lost"), 1);

    const QJsonObject liveData = ReportDataOf(live);
    ASSERT_FALSE(liveData.isEmpty());
    ExpectTheHostsCounts(liveData, summary, "the running host's report");
    const HostRun files = RunHost({"report", trace, log, "-o", fromFiles});
    ASSERT_EQ(files.exitCode, 0) << files.err.toStdString();
    const QJsonObject filesData = ReportDataOf(fromFiles);
    ExpectTheHostsCounts(filesData, summary, "the report from the trace and log");
    EXPECT_EQ(filesData.value("stations"), liveData.value("stations"));
    EXPECT_GE(ExpectNoValueWhereNotRead(liveData), 1) << "the lost link left no stale stretch";
    EXPECT_GE(ExpectNoValueWhereNotRead(filesData), 1);

    // Nothing in the page refers to anything outside it.
    const QByteArray page = FileBytes(live);
    EXPECT_FALSE(page.contains("<link")) << "a stylesheet link";
    EXPECT_FALSE(page.contains(" src=")) << "a script or image from elsewhere";

    bool ok = false;
    const QString dom = RunChromium(live, {"--dump-dom"}, Dir() + "/profile-dom", &ok);
    ASSERT_TRUE(ok);
    const QRegularExpression body("<body[^>]* data-state=\"([^\"]*)\"");
    EXPECT_EQ(body.match(dom).captured(1), "rendered") << dom.left(2000).toStdString();
    const QString png = Dir() + "/live.png";
    RunChromium(live, {"--screenshot=" + png}, Dir() + "/profile-shot", &ok);
    ASSERT_TRUE(ok && QFile::exists(png));
    const QList<report_test::Chart> charts = ChartsOfDom(dom);
    ASSERT_GE(charts.size(), kMinCharts);
    for (const report_test::Chart &chart : charts) {
        EXPECT_GE(ColouredPixels(png, chart.box), kMinColouredPixels)
            << chart.name.toStdString() << " at " << chart.box.x() << "," << chart.box.y();
    }
}

}  // namespace
}  // namespace host_test
