// The trace as a person reads it after a bad day on the line: why each
// rejected reply was rejected, link events timed like every other line, and a
// frame cut short by a signal accounted for, with no line lost to the signal.
#include "tests/tools/host/host_fixture.h"

#include <QRegularExpression>

#include <csignal>

namespace host_test {
namespace {

// A read of one word of area 7 at address 0, and the good reply to it.
const QByteArray kWordRead = QByteArray::fromHex("7e0b000000000c00000100e817");
constexpr int kWordReplyBytes = 11;
constexpr int kShortReplyBytes = 5;

QByteArray GoodReply() {
    plcsim::PlcModel model;
    return model.answer(kWordRead);
}

QByteArray WithBadCheckByte(QByteArray reply) {
    reply[reply.size() - 1] = static_cast<char>(reply.at(reply.size() - 1) ^ 0x01);
    return reply;
}

// The result named in each rx line, in order, joined by " | ".
std::string RxResults(const QStringList &trace) {
    static const QRegularExpression rx("^rx t=\\S+ code=\\d+ \\((.*)\\) response_ms=");
    QStringList results;
    for (const QString &line : trace)
        if (line.startsWith("rx ")) results << rx.match(line).captured(1);
    return results.join(" | ").toStdString();
}

struct RejectionCase {
    const char *label;
    QByteArray reply;  // what the hand-played PLC answers to the first frame
    QString named;     // the first rx line's result
};

void PrintTo(const RejectionCase &c, std::ostream *out) { *out << c.label; }

class RejectedReply : public HostTest, public testing::WithParamInterface<RejectionCase> {};

// The driver's code says only "rejected"; the trace says what was wrong
// with the reply, and the frame sent again is then given up for no reply.
TEST_P(RejectedReply, IsTracedWithItsCause) {
    HandPlc plc;
    ASSERT_TRUE(plc.Ready());
    const QString path = Dir() + "/trace.txt";
    QProcess host;
    StartHost(host, {"read", "7", "0", "1", "--retry-limit", "1", "--trace", path, "--port", plc.Path(),
                     "--baud", "115200", "--timeout", "300"});
    ASSERT_TRUE(plc.FrameArrives(kWaitMs));
    if (!GetParam().reply.isEmpty()) {
        ASSERT_TRUE(plc.Send(GetParam().reply));
    }
    ASSERT_TRUE(plc.FrameArrives(kWaitMs)) << "the rejected frame was not sent again";
    ASSERT_TRUE(host.waitForFinished(kWaitMs));
    EXPECT_EQ(RxResults(FileLines(path)), (GetParam().named + " | dropped: no reply").toStdString());
}

INSTANTIATE_TEST_SUITE_P(Causes, RejectedReply,
                         testing::Values(RejectionCase{"NoReply", {}, "rejected: no reply, resent"},
                                         RejectionCase{
                                             "ShortReply", GoodReply().left(kShortReplyBytes),
                                             QString("rejected: short reply, %1 of %2 bytes, resent")
                                                 .arg(kShortReplyBytes)
                                                 .arg(kWordReplyBytes)},
                                         RejectionCase{"BadCheckBytes", WithBadCheckByte(GoodReply()),
                                                       "rejected: bad check bytes, resent"}),
                         [](const testing::TestParamInfo<RejectionCase> &info) { return info.param.label; });

using LinkEvents = HostTest;

// The simulator goes away and comes back on the same path: both events
// stand in the trace with their time first, then what happened.
TEST_F(LinkEvents, CarryTheirTimeFirst) {
    auto simulator = std::make_unique<Simulator>(Dir(), "plc", QStringList{});
    ASSERT_TRUE(simulator->Ready());
    const QString port = simulator->Port();
    const QString path = Dir() + "/trace.txt";
    QProcess host;
    StartHost(host, QStringList{"trace", "7:0:1", "--trace", path} + Line(*simulator));
    ASSERT_TRUE(LineArrives(host, "driver ", kWaitMs, true));
    simulator->Stop();
    simulator.reset();
    ASSERT_TRUE(LineArrives(host, "link lost", kWaitMs, true));
    simulator = std::make_unique<Simulator>(Dir(), "plc", QStringList{});
    ASSERT_TRUE(simulator->Ready());
    ASSERT_EQ(simulator->Port(), port);
    ASSERT_TRUE(LineArrives(host, "link reopened", kWaitMs, true));
    ASSERT_TRUE(Interrupt(host));
    static const QRegularExpression event(
        "^link (lost|reopened) t=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6} \\S");
    QStringList kinds;
    for (const QString &line : FileLines(path)) {
        if (!line.startsWith("link ")) continue;
        const QRegularExpressionMatch match = event.match(line);
        EXPECT_TRUE(match.hasMatch()) << line.toStdString();
        kinds << match.captured(1);
    }
    EXPECT_EQ(kinds.join(' ').toStdString(), "lost reopened");
}

struct SignalCase {
    const char *label;
    int signal;
};

void PrintTo(const SignalCase &c, std::ostream *out) { *out << c.label; }

class SignalledTrace : public HostTest, public testing::WithParamInterface<SignalCase> {};

// One frame answered, the next left waiting, then the signal: every line
// reaches the file, and the frame in flight is told as not judged, so that
// the tx lines add up to the summary's frames.
TEST_P(SignalledTrace, KeepsEveryLineAndAccountsForTheFrameInFlight) {
    HandPlc plc;
    ASSERT_TRUE(plc.Ready());
    const QString path = Dir() + "/trace.txt";
    QProcess host;
    StartHost(host, {"trace", "7:0:1", "--trace", path, "--port", plc.Path(), "--baud", "115200", "--timeout",
                     QString::number(kLongTimeoutMs)});
    ASSERT_TRUE(plc.FrameArrives(kWaitMs));
    ASSERT_TRUE(plc.Send(GoodReply()));
    ASSERT_TRUE(plc.FrameArrives(kWaitMs));
    kill(static_cast<pid_t>(host.processId()), GetParam().signal);
    ASSERT_TRUE(host.waitForFinished(kWaitMs));
    const QStringList trace = FileLines(path);
    ASSERT_FALSE(trace.isEmpty());
    ASSERT_TRUE(trace.last().startsWith("summary ")) << trace.last().toStdString();
    const qint64 frames = Fields(trace.last()).value("frames", -1);
    EXPECT_EQ(frames, 1);
    int sent = 0;
    QStringList unjudged;
    for (const QString &line : trace) {
        if (line.startsWith("tx ")) ++sent;
        if (line.startsWith("stopped ")) unjudged << line;
    }
    EXPECT_EQ(RxResults(trace), "accepted");
    ASSERT_EQ(unjudged.size(), 1);
    EXPECT_EQ(Fields(unjudged.first()).value("frames_judged", -1), frames) << unjudged.first().toStdString();
    EXPECT_EQ(sent, frames + unjudged.size());
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalledTrace,
                         testing::Values(SignalCase{"Interrupt", SIGINT}, SignalCase{"Terminate", SIGTERM},
                                         SignalCase{"HangUp", SIGHUP}),
                         [](const testing::TestParamInfo<SignalCase> &info) { return info.param.label; });

}  // namespace
}  // namespace host_test
