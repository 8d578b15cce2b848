// --seconds ends a run on time whatever else keeps the host waiting: a
// --poll period far longer than the run is cut short at the limit.
#include "tests/tools/host/host_fixture.h"

namespace host_test {
namespace {

constexpr const char *kLongestPollMs = "600000";  // ten minutes between passes

struct LimitCase {
    const char *label;
    QStringList arguments;  // the subcommand and its own arguments
};

void PrintTo(const LimitCase &limit, std::ostream *out) { *out << limit.label; }

class RunLimit : public HostTest, public testing::WithParamInterface<LimitCase> {};

// The first pass goes at once, then the host would wait ten minutes for the
// next; a run of 1.5 s ends at the limit, long before this test gives up.
TEST_P(RunLimit, EndsAtTheSecondsDespiteALongPoll) {
    Simulator simulator(Dir(), "plc", {});
    ASSERT_TRUE(simulator.Ready());
    const QString vars = WriteVariables(Dir(), "v.json", {Entry("word", 0, 7, "0", 1)});
    const HostRun run = RunHost(
        GetParam().arguments + QStringList{"--vars", vars, "--poll", kLongestPollMs, "--seconds", "1.5"} +
            Line(simulator),
        kWaitMs);
    ASSERT_TRUE(run.finished) << "the host waited out its poll period past --seconds";
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.summary.value("cycles"), 1);
}

INSTANTIATE_TEST_SUITE_P(Subcommands, RunLimit,
                         testing::Values(LimitCase{"Watch", {"watch"}}, LimitCase{"Trace", {"trace"}}),
                         [](const testing::TestParamInfo<LimitCase> &info) { return info.param.label; });

}  // namespace
}  // namespace host_test
