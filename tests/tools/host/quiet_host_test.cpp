// A quiet host on a paced line: it sleeps while a reply crosses the line and
// wakes about once for it, instead of at every few bytes that the line
// delivers. Counted as the host's voluntary context switches per exchange.
#include "tests/tools/host/host_fixture.h"

#include <sys/resource.h>

namespace host_test {
namespace {

// Voluntary context switches of the children that have ended and been waited for.
long EndedChildrensWaits() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_nvcsw;
}

struct PaceCase {
    const char *label;
    const char *baud;
};

void PrintTo(const PaceCase &c, std::ostream *out) { *out << c.label; }

class PacedReply : public HostTest, public testing::WithParamInterface<PaceCase> {};

// Replies of 137 bytes, which the simulator sends a byte at a time at the
// baud: a host that waited on the line as they came would wake for most of
// them. A few wakeups an exchange (the sleep, the line's last bytes, the
// display) are all that a quiet host needs, on a busy machine too: there a
// late wakeup finds more of the reply at once, never less.
TEST_P(PacedReply, WakesTheHostAFewTimesAnExchange) {
    constexpr long kMostWaitsPerExchange = 8;
    Simulator simulator(Dir(), "plc", {"--baud", GetParam().baud});
    ASSERT_TRUE(simulator.Ready());
    const QString vars = WriteVariables(Dir(), "v.json", {Entry("words", 0, 7, "0", 64)});
    const long before = EndedChildrensWaits();
    const HostRun run =
        RunHost({"watch", "--vars", vars, "--frames", "12", "--port", simulator.Port(), "--baud",
                 GetParam().baud, "--timeout", "1000", "--trace", Dir() + "/trace.txt"});
    const long waits = EndedChildrensWaits() - before;
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(run.summary.value("accepted"), 12);
    EXPECT_LE(waits, kMostWaitsPerExchange * run.summary.value("frames")) << waits << " waits";
}

INSTANTIATE_TEST_SUITE_P(Bauds, PacedReply,
                         testing::Values(PaceCase{"At38400", "38400"}, PaceCase{"At115200", "115200"}),
                         [](const testing::TestParamInfo<PaceCase> &info) { return info.param.label; });

}  // namespace
}  // namespace host_test
