// A link path that a live simulator serves is refused by a second one, and
// the second never removes what it did not make.
#include "tests/tools/host/host_fixture.h"

#include <QFileInfo>

namespace host_test {
namespace {

using LinkLock = HostTest;

TEST_F(LinkLock, KeepsASecondSimulatorOffAServedPath) {
    Simulator first(Dir(), "plc", {});
    ASSERT_TRUE(first.Ready());
    Simulator second(Dir(), "plc", {});
    EXPECT_FALSE(second.Ready()) << "a second simulator took over " << first.Port().toStdString();
    second.Stop();
    EXPECT_TRUE(second.Errors().contains("is served by another velmora-plcsim"))
        << second.Errors().toStdString();
    EXPECT_TRUE(QFileInfo::exists(first.Port()));
    const HostRun run = RunHost(QStringList{"read", "7", "0", "1"} + Line(first));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
}

// A path left by a simulator that was killed is taken over.
TEST_F(LinkLock, TakesOverAPathLeftBehind) {
    {
        Simulator killed(Dir(), "plc", {});  // its destructor kills it: no clean-up
        ASSERT_TRUE(killed.Ready());
    }
    Simulator next(Dir(), "plc", {});
    ASSERT_TRUE(next.Ready()) << next.Errors().toStdString();
    EXPECT_EQ(RunHost(QStringList{"read", "7", "0", "1"} + Line(next)).exitCode, 0);
}

}  // namespace
}  // namespace host_test
