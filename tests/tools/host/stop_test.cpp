// Ctrl-C ends velmora-host soon, also while it waits out a long reply
// timeout or waits for the line to fall quiet after a bad reply; it then
// prints its summary as at any other end.
#include "tests/tools/host/host_fixture.h"

#include <csignal>

namespace host_test {
namespace {

constexpr int kBadReplyBytes = 64;  // longer than any reply to the frame, so some is left over

struct StopCase {
    const char *label;
    bool badReply;  // false: no reply at all, the host waits out its timeout
};

void PrintTo(const StopCase &stop, std::ostream *out) { *out << stop.label; }

class StopSignal : public HostTest, public testing::WithParamInterface<StopCase> {};

TEST_P(StopSignal, EndsTheHostSoonWithItsSummary) {
    HandPlc plc;
    ASSERT_TRUE(plc.Ready());
    const QString vars = WriteVariables(Dir(), "stop.json", {Entry("word", 0, 7, "0", 1)});
    QProcess host;
    host.setProgram(VELMORA_HOST_PATH);
    host.setArguments({"trace", "--lib", VELMORA_LIBRARY_PATH, "--vars", vars, "--port", plc.Path(), "--baud",
                       "115200", "--timeout", QString::number(kLongTimeoutMs)});
    host.start();
    ASSERT_TRUE(host.waitForStarted());
    ASSERT_TRUE(plc.FrameArrives(kWaitMs, &host));
    if (GetParam().badReply) {
        ASSERT_TRUE(plc.Send(QByteArray(kBadReplyBytes, '\x55')));
        // The host has judged the reply: it now waits for a quiet line as long as its timeout.
        ASSERT_TRUE(LineArrives(host, "rx ", kWaitMs));
    }

    kill(static_cast<pid_t>(host.processId()), SIGINT);
    const bool stopped = host.waitForFinished(kWaitMs);
    if (!stopped) {
        host.kill();
        host.waitForFinished();
    }
    ASSERT_TRUE(stopped) << "Ctrl-C did not end the host";
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    const QStringList out =
        QString::fromLocal8Bit(host.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(out.isEmpty());
    EXPECT_TRUE(out.last().startsWith("summary ")) << out.last().toStdString();
}

using FrameInFlight = HostTest;

// While the PLC keeps the host waiting, the trace already shows the frame;
// Ctrl-C then says that a reply was awaited, not that no frame was sent.
TEST_F(FrameInFlight, IsTracedAndNamedWhenInterrupted) {
    HandPlc plc;
    ASSERT_TRUE(plc.Ready());
    const QString vars = WriteVariables(Dir(), "stop.json", {Entry("word", 0, 7, "0", 1)});
    QProcess host;
    StartHost(host, {"trace", "--vars", vars, "--port", plc.Path(), "--baud", "115200", "--timeout",
                     QString::number(kLongTimeoutMs)});
    ASSERT_TRUE(plc.FrameArrives(kWaitMs, &host));
    EXPECT_TRUE(LineArrives(host, "tx ", kWaitMs)) << "no tx line while the reply is awaited";
    ASSERT_TRUE(Interrupt(host));
    const QString errors = QString::fromLocal8Bit(host.readAllStandardError());
    EXPECT_TRUE(errors.contains("interrupted while waiting for a reply")) << errors.toStdString();
    EXPECT_FALSE(errors.contains("sent no frame")) << errors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Waits, StopSignal,
                         testing::Values(StopCase{"WaitingForAReply", false},
                                         StopCase{"WaitingForAQuietLine", true}),
                         [](const testing::TestParamInfo<StopCase> &info) { return info.param.label; });

}  // namespace
}  // namespace host_test
