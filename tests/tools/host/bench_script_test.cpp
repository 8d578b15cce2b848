// bench/paced_line.sh as a person runs it: with the trace, or with TRACE=0
// without it, so that the host's time per exchange can be had either way.
#include "tests/tools/host/host_fixture.h"

#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace host_test {
namespace {

struct BenchCase {
    const char *label;
    const char *traceSetting;  // TRACE=
    bool traced;
};

void PrintTo(const BenchCase &c, std::ostream *out) { *out << c.label; }

class PacedLineBench : public HostTest, public testing::WithParamInterface<BenchCase> {};

// Without the trace there is no pass time measured from it; with it, there is.
TEST_P(PacedLineBench, RunsWithTheTraceOnlyWhenAsked) {
    const QString script = QString(VELMORA_EXAMPLES_DIR) + "/../bench/paced_line.sh";
    if (!QFileInfo(script).isExecutable()) GTEST_SKIP() << "no bench/paced_line.sh beside the examples";
    QProcess bench;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TRACE", GetParam().traceSetting);
    environment.insert("TMPDIR", Dir());
    bench.setProcessEnvironment(environment);
    bench.start(script, {QFileInfo(VELMORA_LIBRARY_PATH).absolutePath(), "115200", "3"});
    ASSERT_TRUE(bench.waitForFinished(kWaitMs));
    const QString out = QString::fromLocal8Bit(bench.readAllStandardOutput());
    EXPECT_EQ(bench.exitCode(), 0) << QString::fromLocal8Bit(bench.readAllStandardError()).toStdString();
    EXPECT_TRUE(out.contains(GetParam().traced ? " trace=on " : " trace=off ")) << out.toStdString();
    const bool measured = QRegularExpression(" trace_pass_ms=\\d+\\.\\d+ ").match(out).hasMatch();
    EXPECT_EQ(measured, GetParam().traced) << out.toStdString();
    // A number, whatever its value: three passes are too few to measure the CPU.
    EXPECT_TRUE(QRegularExpression(" host_cpu_us=-?\\d+\\.\\d ").match(out).hasMatch()) << out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Traces, PacedLineBench,
                         testing::Values(BenchCase{"TraceOn", "1", true}, BenchCase{"TraceOff", "0", false}),
                         [](const testing::TestParamInfo<BenchCase> &info) { return info.param.label; });

}  // namespace
}  // namespace host_test
