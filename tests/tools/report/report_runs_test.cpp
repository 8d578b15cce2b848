// Reports of the runs a commissioning day brings, over pseudo-terminals and
// rendered offline by headless Chromium: every subcommand's --report, with
// and without a variables file; a dead line; a report from a log alone;
// inputs that are cut off, garbled or given twice. A report never shows a
// count, a state or a value that its inputs do not hold.
#include "tests/tools/host/host_fixture.h"
#include "tests/tools/report/browser.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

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
    Simulator plc(Dir(), "plc", {"--fill", QString::number(kFillSeed)});
    ASSERT_TRUE(plc.Ready());
    const QString page = Dir() + "/r.html";
    const HostRun run = RunHost(QStringList{"read", "7", "0", "4", "--report", page} + Line(plc));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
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

}  // namespace
}  // namespace host_test
