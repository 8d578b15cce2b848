// The suite's waiting helpers return when the process they wait on, or the
// host beside it, has ended, instead of sitting out their whole time: each
// wait here is far longer than the test's CTest timeout, so a helper that
// waits for nothing fails the test instead of only slowing it down.
#include "tests/tools/host/host_fixture.h"

#include <QProcess>

namespace host_test {
namespace {

constexpr int kNeverMs = 100 * kLongTimeoutMs;

using Waiting = HostTest;

// A host that ends at once: nothing will end the simulator it was to read,
// nor send the hand-played PLC a frame.
TEST_F(Waiting, EndsWithTheHost) {
    Simulator simulator(Dir(), "plc", {});
    ASSERT_TRUE(simulator.Ready());
    QProcess host;
    StartHost(host, {"read", "7", "0", "1", "--port", Dir() + "/none"});
    EXPECT_TRUE(simulator.WaitForEnd(kNeverMs, &host).isEmpty()) << "the simulator ended with stats";
    EXPECT_EQ(host.state(), QProcess::NotRunning);
    HandPlc plc;
    ASSERT_TRUE(plc.Ready());
    QProcess other;
    StartHost(other, {"read", "7", "0", "1", "--port", Dir() + "/none"});
    EXPECT_FALSE(plc.FrameArrives(kNeverMs, &other));
}

}  // namespace
}  // namespace host_test
