// Ctrl-C ends velmora-host soon, also while it waits out a long reply
// timeout or waits for the line to fall quiet after a bad reply; it then
// prints its summary as at any other end.
#include "tests/tools/host/host_fixture.h"

#include <QElapsedTimer>

#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace host_test {
namespace {

constexpr int kLongTimeoutMs = 600000;  // the longest --timeout: ten minutes
constexpr int kWaitMs = 30000;          // far inside that timeout
constexpr int kBadReplyBytes = 64;      // longer than any reply to the frame, so some is left over

// A PLC that the test plays by hand on a pseudo-terminal: it sees the host's
// frame arrive and answers what the case wants, or nothing.
class HandPlc {
public:
    HandPlc() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        path = QString::fromLocal8Bit(ptsname(master));
        // Held open so that the master does not report a hang-up before the host opens the line.
        slave = open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    }
    ~HandPlc() {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
    HandPlc(const HandPlc &) = delete;
    HandPlc &operator=(const HandPlc &) = delete;

    bool Ready() const { return slave >= 0; }
    QString Path() const { return path; }

    // Waits for the host's first bytes and takes them.
    bool FrameArrives(int timeoutMs) {
        pollfd polled{master, POLLIN, 0};
        if (poll(&polled, 1, timeoutMs) != 1 || (polled.revents & POLLIN) == 0) return false;
        char bytes[256];
        return read(master, bytes, sizeof bytes) > 0;
    }

    bool Send(const QByteArray &bytes) {
        return write(master, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
    }

private:
    int master = -1;
    int slave = -1;
    QString path;
};

// Reads the process's stdout until a line that starts with `prefix`.
bool LineArrives(QProcess &process, const QString &prefix, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        while (process.canReadLine()) {
            if (QString::fromLocal8Bit(process.readLine()).startsWith(prefix)) return true;
        }
        process.waitForReadyRead(static_cast<int>(qMax<qint64>(1, timeoutMs - clock.elapsed())));
    }
    return false;
}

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
    ASSERT_TRUE(plc.FrameArrives(kWaitMs));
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
    const QStringList out = QString::fromLocal8Bit(host.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(out.isEmpty());
    EXPECT_TRUE(out.last().startsWith("summary ")) << out.last().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Waits, StopSignal,
                         testing::Values(StopCase{"WaitingForAReply", false},
                                         StopCase{"WaitingForAQuietLine", true}),
                         [](const testing::TestParamInfo<StopCase> &info) { return info.param.label; });

}  // namespace
}  // namespace host_test
