// Reports of the runs a commissioning day brings, over pseudo-terminals and
// rendered offline by headless Chromium: every subcommand's --report, with
// and without a variables file; a dead line; a report from a log alone;
// inputs that are cut off, garbled or given twice. A report never shows a
// count, a state or a value that its inputs do not hold.
#include "tests/tools/host/host_fixture.h"
#include "tests/tools/report/browser.h"
#include "tools/report/report_inputs.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRectF>
#include <QThread>

namespace host_test {
namespace {

using report_test::ChromiumPath;
using report_test::RenderedPage;
using report_test::RenderReport;
using report_test::ReportDataOf;

qint64 Count(const QJsonObject &object, const char *key) {
    return static_cast<qint64>(object.value(key).toDouble(-1));
}

class ReportOfARun : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        if (IsSkipped()) return;
        if (ChromiumPath().isEmpty()) GTEST_SKIP() << "Chromium is not installed (/usr/bin/chromium)";
    }

    // The report of `read 7 0 4` against a filled simulator; empty when the read failed.
    QString ReportOfARead() {
        Simulator plc(Dir(), "plc", {"--fill", QString::number(kFillSeed)});
        EXPECT_TRUE(plc.Ready());
        const QString page = Dir() + "/r.html";
        const HostRun run = RunHost(QStringList{"read", "7", "0", "4", "--report", page} + Line(plc));
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return run.exitCode == 0 ? page : QString();
    }

    // The page rendered; fails the test when it does not render.
    RenderedPage Rendered(const QString &page) {
        const RenderedPage rendered = RenderReport(page, Dir() + "/profile-" + QFileInfo(page).baseName());
        EXPECT_TRUE(rendered.ran);
        EXPECT_EQ(rendered.state, "rendered") << rendered.dom.left(2000).toStdString();
        return rendered;
    }
};

struct SubcommandCase {
    const char *label;
    QStringList arguments;  // before the line options
    bool withVariables;
};

void PrintTo(const SubcommandCase &c, std::ostream *out) { *out << c.label; }

class SubcommandReports : public ReportOfARun, public testing::WithParamInterface<SubcommandCase> {};

// Every subcommand that runs the loop writes its report, whether or not a
// variables file gives the run more variables than its own range.
TEST_P(SubcommandReports, AreWrittenWithTheRunsCounts) {
    Simulator plc(Dir(), "plc", {"--fill", QString::number(kFillSeed)});
    ASSERT_TRUE(plc.Ready());
    QStringList arguments = GetParam().arguments;
    if (GetParam().withVariables)
        arguments << "--vars" << WriteVariables(Dir(), "vars.json", {Entry("level", 0, 7, "20", 1)});
    const QString page = Dir() + "/r.html";
    const HostRun run = RunHost(arguments + QStringList{"-o", page} + Line(plc));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject data = ReportDataOf(page);
    ASSERT_FALSE(data.isEmpty()) << "no report written";
    EXPECT_EQ(Count(data.value("totals").toObject(), "frames"), run.summary.value("frames"));
    EXPECT_GE(Rendered(page).charts.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SubcommandReports,
    testing::Values(SubcommandCase{"Read", {"read", "7", "0", "4"}, false},
                    SubcommandCase{"ReadWithVariables", {"read", "7", "0", "4"}, true},
                    SubcommandCase{"Once", {"once", "7", "0", "4"}, false},
                    SubcommandCase{"Write", {"write", "7", "30", "5"}, false},
                    SubcommandCase{
                        "WatchOfTypedVariables", {"watch", "7:0:4", "2:0:3", "--cycles", "3"}, false}),
    [](const testing::TestParamInfo<SubcommandCase> &info) { return std::string(info.param.label); });

// The values that a read charts are the simulator's.
TEST_F(ReportOfARun, ChartsTheValuesThatTheReadRead) {
    const QString page = ReportOfARead();
    ASSERT_FALSE(page.isEmpty());
    const QJsonArray charts = ReportDataOf(page).value("values").toArray();
    ASSERT_EQ(charts.size(), 1);
    const QJsonObject chart = charts[0].toObject();
    EXPECT_EQ(chart.value("variable").toString(), "read");
    const QJsonArray series = chart.value("over").toObject().value("series").toArray();
    ASSERT_EQ(series.size(), 4);
    plcsim::Memory memory;
    memory.fill(kFillSeed);
    for (int i = 0; i < 4; ++i) {
        const QJsonArray column = series[i].toArray();
        ASSERT_FALSE(column.isEmpty());
        EXPECT_EQ(column.last().toDouble(), memory.word(7, i)) << "read[" << i << "]";
    }
}

// Four variables in four read blocks, so that a pass has four frames to settle.
QStringList FourBlocks(const QString &dir) {
    return {"--vars", WriteVariables(dir, "vars.json",
                                     {Entry("level", 0, 7, "0", 2), Entry("pumps", 0, 2, "0", 3),
                                      Entry("inputs", 0, 0, "0", 8), Entry("markers", 0, 8, "8000", 2)})};
}

QStringList SpanStates(const QJsonObject &data) {
    QStringList states;
    for (const QJsonValue &span : data.value("link").toObject().value("spans").toArray())
        states << span.toArray()[2].toString();
    return states;
}

QByteArray FileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString WriteBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    return path;
}

QJsonValue JsonAttribute(const report_test::Chart &chart, const char *name) {
    const QJsonDocument document = QJsonDocument::fromJson(chart.data.value(name).toUtf8());
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

const report_test::Chart *ChartNamed(const RenderedPage &page, const QString &name, int nth = 0) {
    for (const report_test::Chart &chart : page.charts)
        if (chart.name == name && nth-- == 0) return &chart;
    return nullptr;
}

// A time axis whose labels all stand inside the canvas, none on another.
void ExpectReadableTimeAxis(const report_test::Chart &chart) {
    SCOPED_TRACE(chart.name.toStdString() + " " + chart.data.value("xticks").toStdString());
    const QJsonArray ticks = JsonAttribute(chart, "xticks").toArray();
    const double width = chart.data.value("canvas").section(',', 2, 2).toDouble();
    EXPECT_GE(ticks.size(), 2) << "a time axis with fewer than two labels";
    for (int i = 0; i < ticks.size(); ++i) {
        const QJsonArray tick = ticks[i].toArray();
        EXPECT_GE(tick[1].toDouble(), 0) << tick[0].toString().toStdString() << " is cut on the left";
        EXPECT_LE(tick[2].toDouble(), width) << tick[0].toString().toStdString() << " is cut on the right";
        if (i > 0) {
            EXPECT_GT(tick[1].toDouble(), ticks[i - 1].toArray()[2].toDouble()) << "labels overlap";
        }
    }
}

QRectF RectOf(const QJsonValue &value) {
    const QJsonArray a = value.toArray();
    return {a[0].toDouble(), a[1].toDouble(), a[2].toDouble(), a[3].toDouble()};
}

// Mark labels that overlap neither each other nor any mark's line.
void ExpectLabelsClear(const report_test::Chart &chart) {
    SCOPED_TRACE(chart.name.toStdString() + " " + chart.data.value("drawn").toStdString());
    const QJsonObject drawn = JsonAttribute(chart, "drawn").toObject();
    const QJsonArray labels = drawn.value("labels").toArray(), lines = drawn.value("lines").toArray();
    ASSERT_FALSE(labels.isEmpty());
    for (int i = 0; i < labels.size(); ++i) {
        for (int j = i + 1; j < labels.size(); ++j)
            EXPECT_FALSE(RectOf(labels[i]).intersects(RectOf(labels[j]))) << "labels " << i << " and " << j;
        for (const QJsonValue &line : lines) {
            const QJsonArray l = line.toArray();
            const QRectF stroke =
                QRectF(QPointF(l[0].toDouble(), l[1].toDouble()), QPointF(l[2].toDouble(), l[3].toDouble()))
                    .normalized()
                    .adjusted(-1, -1, 1, 1);
            EXPECT_FALSE(stroke.intersects(RectOf(labels[i]))) << "a line runs through label " << i;
        }
    }
}

// The page's x pixel of a time (seconds on the report's clock) in a chart over time.
int PageX(const report_test::Chart &chart, double seconds) {
    const QJsonArray range = JsonAttribute(chart, "xrange").toArray();
    const double from = range[0].toDouble(), to = range[1].toDouble();
    return chart.box.x() + static_cast<int>((seconds - from) / (to - from) * chart.box.width());
}

// A report from the log alone sums the log's columns and says what a log
// does not hold, instead of zeros and a link drawn up.
TEST_F(ReportOfARun, FromALogAloneCountsTheLogsColumnsAndNamesWhatItLacks) {
    Simulator plc(Dir(), "plc",
                  {"--fill", QString::number(kFillSeed), "--seed", "3", "--drop", "0.15", "--late", "0.1",
                   "--late-ms", "60"});
    ASSERT_TRUE(plc.Ready());
    const QString log = Dir() + "/run.csv";
    const HostRun run = RunHost(
        FourBlocks(Dir()) +
        QStringList{"watch", "--cycles", "10", "--retry-limit", "1", "--interval", "60000", "--log", log} +
        Line(plc, 50));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_GE(run.summary.value("retries"), 1) << "the faults did not show";
    const QString page = Dir() + "/r.html";
    const HostRun report = RunHost({"report", log, "-o", page});
    ASSERT_EQ(report.exitCode, 0) << report.err.toStdString();
    const QJsonObject data = ReportDataOf(page);
    const QJsonObject totals = data.value("totals").toObject();
    for (const char *key : {"frames", "accepted", "retries", "drops", "late"})
        EXPECT_EQ(Count(totals, key), run.summary.value(key)) << key;
    EXPECT_EQ(Count(totals, "passes"), 10);
    EXPECT_TRUE(totals.value("linksLost").isNull());
    EXPECT_TRUE(data.value("response").toObject().value("count").isNull());
    EXPECT_FALSE(SpanStates(data).contains("up")) << "a log holds no link state";
    const RenderedPage rendered = Rendered(page);
    EXPECT_TRUE(rendered.text.contains("Link lost: not in the inputs")) << rendered.text.toStdString();
    EXPECT_TRUE(rendered.text.contains("Response times: not in the inputs"));
    EXPECT_FALSE(rendered.text.contains("0 drops, 0 late, 0 rejected"));
    EXPECT_TRUE(report.out.value(0).contains(QString("%1 frames").arg(run.summary.value("frames"))))
        << report.out.value(0).toStdString();
}

// A line on which nothing answers is drawn as such, and the report gives the
// hints that the terminal gave; from the running host and from its files.
TEST_F(ReportOfARun, OfADeadLineShowsNoReplyAndTheHostsHints) {
    Simulator plc(Dir(), "plc", {"--drop", "1"});
    ASSERT_TRUE(plc.Ready());
    const QString trace = Dir() + "/run.trace", log = Dir() + "/run.csv", live = Dir() + "/live.html";
    const HostRun run = RunHost(FourBlocks(Dir()) +
                                QStringList{"watch", "--frames", "10", "--interval", "60000", "--trace",
                                            trace, "--log", log, "--report", live} +
                                Line(plc, 50));
    ASSERT_EQ(run.exitCode, 1) << run.err.toStdString();
    ASSERT_TRUE(run.err.contains("no reply was accepted")) << run.err.toStdString();
    const QString files = Dir() + "/files.html";
    const HostRun report = RunHost({"report", trace, log, "-o", files});
    ASSERT_EQ(report.exitCode, 0) << report.err.toStdString();
    for (const QString &page : {live, files}) {
        SCOPED_TRACE(page.toStdString());
        const QJsonObject data = ReportDataOf(page);
        EXPECT_EQ(SpanStates(data), QStringList{"no-reply"});
        QStringList warnings;
        for (const QJsonValue &warning : data.value("warnings").toArray())
            warnings << warning.toArray()[1].toString();
        EXPECT_TRUE(warnings.join('\n').contains("no reply was accepted; check the frame family"))
            << warnings.join('\n').toStdString();
        const RenderedPage rendered = Rendered(page);
        EXPECT_FALSE(rendered.text.contains("no variables were logged")) << rendered.text.toStdString();
        EXPECT_TRUE(rendered.text.contains("no reply was accepted; check the frame family"));
        EXPECT_TRUE(rendered.text.contains("no read pass ended"));
    }
}

struct VerdictCase {
    const char *label;
    QStringList simulator;
    QStringList run;  // how long the watch runs
    int timeoutMs;    // far from the replies' times, so that load changes no verdict
    int exitCode;
    const char *level;
    const char *reason;  // in one of the verdict's reasons; empty: none
};

void PrintTo(const VerdictCase &c, std::ostream *out) { *out << c.label; }

class Verdicts : public ReportOfARun, public testing::WithParamInterface<VerdictCase> {};

// The page opens with its title, site and verdict, and tells the run's
// settings and variables in words, whether made by the running host or
// later from its trace and log.
TEST_P(Verdicts, LeadTheReportWithTitleSiteAndWhy) {
    const VerdictCase &c = GetParam();
    Simulator plc(Dir(), "plc", QStringList{"--fill", QString::number(kFillSeed)} + c.simulator);
    ASSERT_TRUE(plc.Ready());
    const QString trace = Dir() + "/run.trace", log = Dir() + "/run.csv", live = Dir() + "/live.html";
    const HostRun run =
        RunHost(FourBlocks(Dir()) +
                QStringList{"watch", "--interval", "60000", "--title", "Pump station 4", "--site",
                            "Hall 2, line 3", "--trace", trace, "--log", log, "--report", live} +
                c.run + Line(plc, c.timeoutMs));
    ASSERT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
    const QString files = Dir() + "/files.html";
    ASSERT_EQ(RunHost({"report", trace, log, "-o", files}).exitCode, 0);
    for (const QString &page : {live, files}) {
        SCOPED_TRACE(page.toStdString());
        const QJsonObject verdict = ReportDataOf(page).value("verdict").toObject();
        EXPECT_EQ(verdict.value("level").toString(), c.level);
        const QStringList reasons = verdict.value("reasons").toVariant().toStringList();
        if (*c.reason) {
            EXPECT_TRUE(reasons.join('\n').contains(c.reason)) << reasons.join('\n').toStdString();
        } else {
            EXPECT_TRUE(reasons.isEmpty()) << reasons.join('\n').toStdString();
        }
        const RenderedPage rendered = Rendered(page);
        EXPECT_TRUE(rendered.text.startsWith("Pump station 4 Hall 2, line 3"))
            << rendered.text.left(200).toStdString();
        EXPECT_TRUE(rendered.text.contains(QString("Link %1").arg(c.level)));
        for (const report_test::Chart &chart : rendered.charts)  // runs of one to a few seconds
            if (chart.data.contains("xrange")) ExpectReadableTimeAxis(chart);
        for (const char *words : {"PLC frames (no station in a frame)", "online: writes are sent to the PLC",
                                  "frames without an accepted reply (%)", "markers 0 8 (words) 0x8000 2 u16"})
            EXPECT_TRUE(rendered.text.contains(words)) << words;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Verdicts,
    testing::Values(
        VerdictCase{"Healthy", {}, {"--cycles", "5"}, 1000, 0, "healthy", ""},
        // Replies after 150 ms against a 300 ms timeout: all accepted, but half the timeout gone.
        VerdictCase{"Slow", {"--delay", "150"}, {"--cycles", "2"}, 300, 0, "degraded", "p99 response time"},
        VerdictCase{"Dead", {"--drop", "1"}, {"--frames", "8"}, 50, 1, "failing", "no reply was accepted"}),
    [](const testing::TestParamInfo<VerdictCase> &info) { return std::string(info.param.label); });

// The charts of a run whose link is lost while it runs: time axes readable,
// labels clear of each other and of the marks' lines, no empty histogram
// bin, bits ticked at 0 and 1, no line across the lost link in the pass
// chart, and the last value read held (dotted) up to its stale stretch.
TEST_F(ReportOfARun, ChartsOfALostLinkAreDrawnAsTheRunWent) {
    constexpr int kOutageMs = 1500;
    const QStringList line{"--baud", "9600"};
    auto first = std::make_unique<Simulator>(
        Dir(), "plc", QStringList{"--fill", QString::number(kFillSeed), "--max-frames", "103"} + line);
    ASSERT_TRUE(first->Ready());
    const QString live = Dir() + "/live.html";
    QProcess host;
    StartHost(host, FourBlocks(Dir()) +
                        QStringList{"watch", "--frames", "220", "--interval", "60000", "--report", live,
                                    "--port", first->Port(), "--timeout", "100"} +
                        line);
    first->WaitForEnd(kLongTimeoutMs);
    // The port stays away long enough for its stretch to be seen in every chart.
    ASSERT_TRUE(LineArrives(host, "link lost", kLongTimeoutMs, true));
    QThread::msleep(kOutageMs);
    Simulator second(Dir(), "plc", QStringList{"--fill", QString::number(kFillSeed)} + line);
    ASSERT_TRUE(second.Ready());
    ASSERT_TRUE(host.waitForFinished(kLongTimeoutMs));
    ASSERT_EQ(host.exitCode(), 7) << host.readAllStandardError().toStdString();
    const QString png = Dir() + "/live.png";
    const RenderedPage page = RenderReport(live, Dir() + "/profile", png);
    ASSERT_EQ(page.state, "rendered");
    ASSERT_TRUE(page.shot);
    const QJsonObject data = ReportDataOf(live);

    for (const report_test::Chart &chart : page.charts)
        if (chart.data.contains("xrange")) ExpectReadableTimeAxis(chart);
    for (const char *name : {"response", "distribution"}) {
        const report_test::Chart *chart = ChartNamed(page, name);
        ASSERT_NE(chart, nullptr) << name;
        ExpectLabelsClear(*chart);
    }
    int bins = 0;
    const QJsonObject histogram = data.value("response").toObject().value("histogram").toObject();
    for (const QJsonValue &n : histogram.value("counts").toArray()) bins += n.toInt() > 0 ? 1 : 0;
    EXPECT_EQ(ChartNamed(page, "distribution")->data.value("bars").toInt(), bins)
        << "bars of empty bins drawn";

    const QJsonArray charts = data.value("values").toArray();
    ASSERT_EQ(charts.size(), 4);
    for (int i = 0; i < charts.size(); ++i) {
        if (!charts[i].toObject().value("bits").toBool()) continue;
        EXPECT_EQ(JsonAttribute(*ChartNamed(page, "values", i), "yticks").toArray(), (QJsonArray{"0", "1"}));
    }

    double lostFrom = 0, lostTo = 0;
    for (const QJsonValue &span : data.value("link").toObject().value("spans").toArray()) {
        if (span.toArray()[2].toString() != "lost") continue;
        lostFrom = span.toArray()[0].toDouble();
        lostTo = span.toArray()[1].toDouble();
    }
    ASSERT_LT(lostFrom, lostTo) << "no lost stretch";
    const report_test::Chart &passes = *ChartNamed(page, "passes");
    const int left = PageX(passes, lostFrom) + 3, right = PageX(passes, lostTo) - 3;
    ASSERT_GT(right, left) << "the lost stretch is too short to see";
    EXPECT_EQ(report_test::PixelsOfColour(png, QRect(left, passes.box.y(), right - left, passes.box.height()),
                                          qRgb(0x2c, 0xa0, 0x2c), 60),
              0)
        << "the pass chart draws a line across the lost link";

    // The level's stale stretch from the loss, and its last value read before it.
    const QJsonObject level = charts[0].toObject();
    const QJsonArray times = level.value("over").toObject().value("t").toArray();
    for (const QJsonValue &stretch : level.value("stretches").toArray()) {
        const QJsonArray s = stretch.toArray();
        if (s[2].toString() != "stale") continue;
        const int at = times.toVariantList().indexOf(s[0].toDouble());
        ASSERT_GT(at, 0);
        const report_test::Chart &chart = *ChartNamed(page, "values", 0);
        const int from = PageX(chart, times[at - 1].toDouble()) + 3, to = PageX(chart, s[0].toDouble()) - 1;
        ASSERT_GE(to - from, 3) << "the last value read stands too close to its stale stretch to see";
        EXPECT_GT(report_test::PixelsOfColour(png, QRect(from, chart.box.y(), to - from, chart.box.height()),
                                              qRgb(0x1f, 0x77, 0xb4), 60),
                  0)
            << "nothing drawn between the last value read and its stale stretch";
    }
}

// Runs of a single pass get time axes that can be read, in every chart.
TEST_F(ReportOfARun, OfASinglePassHaveReadableTimeAxes) {
    const QString page = ReportOfARead();
    ASSERT_FALSE(page.isEmpty());
    const RenderedPage rendered = Rendered(page);
    int timed = 0;
    for (const report_test::Chart &chart : rendered.charts) {
        if (!chart.data.contains("xrange")) continue;
        ++timed;
        ExpectReadableTimeAxis(chart);
    }
    EXPECT_GE(timed, 3);
}

// A trace of a 13-hour run with thousands of retries and drops, too many to
// mark one by one: the marks become counts per time bucket, drawn in their
// lanes, and the time axis stays readable to its last label.
TEST_F(ReportOfARun, OfThirteenHoursMarksEventsAsADensity) {
    const qint64 startUs = velmora_host::TraceTimeUs("2026-12-30T00:00:00");
    const qint64 stepUs = 13LL * 3600 * 1000000 / 6000;
    QByteArray trace = "run t=2026-12-30T00:00:00.000000 command=watch baud=19200 timeout_ms=300\n";
    for (int i = 0; i < 6000; ++i) {
        const QByteArray t = QDateTime::fromMSecsSinceEpoch((startUs + i * stepUs) / 1000, Qt::UTC)
                                 .toString("yyyy-MM-ddTHH:mm:ss.zzz")
                                 .toLatin1();
        const int code = i % 3 == 0 ? 0 : i % 3 == 1 ? 41 : 1;  // rejected, dropped, accepted
        trace += "tx t=" + t + " station=0 dir=read area=7 address=0x0 count=1 len=13 7e\n";
        trace += "rx t=" + t + " code=" + QByteArray::number(code) +
                 " response_ms=" + (code == 1 ? "12.5" : "-") + " len=9 7e\n";
    }
    const QString page = Dir() + "/long.html";
    const HostRun report = RunHost({"report", WriteBytes(Dir() + "/long.trace", trace), "-o", page});
    ASSERT_EQ(report.exitCode, 0) << report.err.toStdString();
    const QJsonObject link = ReportDataOf(page).value("link").toObject();
    for (const char *kind : {"rejected", "drops"})
        EXPECT_TRUE(link.value(kind).toObject().value("aggregated").toBool()) << kind << " marked one by one";
    const QString png = Dir() + "/long.png";
    const RenderedPage rendered = RenderReport(page, Dir() + "/profile", png);
    ASSERT_TRUE(rendered.shot);
    const report_test::Chart *timeline = ChartNamed(rendered, "link");
    ASSERT_NE(timeline, nullptr);
    ExpectReadableTimeAxis(*timeline);
    EXPECT_GT(report_test::PixelsOfColour(png, timeline->box, qRgb(0x94, 0x67, 0xbd), 30), 1000)
        << "rejected";
    EXPECT_GT(report_test::PixelsOfColour(png, timeline->box, qRgb(0xd6, 0x27, 0x28), 30), 1000) << "drops";
}

class BadInputs : public ReportOfARun {
protected:
    void SetUp() override {
        ReportOfARun::SetUp();
        if (IsSkipped()) return;
        Simulator plc(Dir(), "plc", {"--fill", QString::number(kFillSeed)});
        ASSERT_TRUE(plc.Ready());
        trace = Dir() + "/run.trace";
        log = Dir() + "/run.csv";
        run = RunHost(
            FourBlocks(Dir()) +
            QStringList{"watch", "--cycles", "12", "--interval", "60000", "--trace", trace, "--log", log} +
            Line(plc));
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    }
    QString trace, log;
    HostRun run;
};

// A trace cut off in a line, with binary bytes after it: the lines that
// cannot be read are counted and named, on the terminal and in the report,
// and so is the missing summary.
TEST_F(BadInputs, UnreadableLinesAndACutOffTraceAreSaidSo) {
    const QByteArray whole = FileBytes(trace);
    QByteArray cut = whole.left(whole.size() * 2 / 3);
    for (int i = 0; i < 200; ++i) cut += static_cast<char>((i * 97 + 13) % 256);
    const QString page = Dir() + "/cut.html";
    const HostRun report = RunHost({"report", WriteBytes(Dir() + "/cut.trace", cut), "-o", page});
    ASSERT_EQ(report.exitCode, 0) << report.err.toStdString();
    EXPECT_TRUE(report.err.contains("unreadable line(s) skipped")) << report.err.toStdString();
    EXPECT_TRUE(report.err.contains("ends without the host's summary line")) << report.err.toStdString();
    const RenderedPage rendered = Rendered(page);
    EXPECT_TRUE(rendered.text.contains("unreadable line(s) skipped (line ")) << rendered.text.toStdString();
    EXPECT_TRUE(rendered.text.contains("ends without the host's summary line"));
}

// The same file given twice is read once; another file of the same time is
// refused, since every event would count twice.
TEST_F(BadInputs, InputsGivenTwiceAreReadOnceAndOverlapsRefused) {
    const QString page = Dir() + "/twice.html";
    const HostRun twice = RunHost({"report", trace, log, trace, "-o", page});
    ASSERT_EQ(twice.exitCode, 0) << twice.err.toStdString();
    EXPECT_TRUE(twice.err.contains("given more than once")) << twice.err.toStdString();
    const QJsonObject data = ReportDataOf(page);
    EXPECT_EQ(Count(data.value("totals").toObject(), "frames"), run.summary.value("frames"));
    for (const QJsonValue &span : data.value("link").toObject().value("spans").toArray())
        EXPECT_LE(span.toArray()[0].toDouble(), span.toArray()[1].toDouble()) << "a span runs backwards";
    EXPECT_TRUE(Rendered(page).text.contains("given more than once"));

    const QString copy = WriteBytes(Dir() + "/copy.trace", FileBytes(trace));
    const HostRun overlapping = RunHost({"report", trace, copy, "-o", Dir() + "/o.html"});
    EXPECT_EQ(overlapping.exitCode, 2);
    EXPECT_TRUE(overlapping.err.contains("overlap in time")) << overlapping.err.toStdString();
    const QString logCopy = WriteBytes(Dir() + "/copy.csv", FileBytes(log));
    const HostRun logs = RunHost({"report", log, logCopy, "-o", Dir() + "/o.html"});
    EXPECT_EQ(logs.exitCode, 2);
    EXPECT_TRUE(logs.err.contains("overlap in time")) << logs.err.toStdString();
    EXPECT_FALSE(QFile::exists(Dir() + "/o.html"));
}

}  // namespace
}  // namespace host_test
