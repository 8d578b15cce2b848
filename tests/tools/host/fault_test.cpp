// A faulty link: drops, corruption, truncation and noise at a few percent
// each for a thousand frames. No bad reply is accepted, every rejection that
// the host counts is one that the simulator injected, and once the faults
// stop (a clean simulator takes over the line) every frame is answered.
// A PLC slower than the reply timeout: its late replies are thrown away and
// counted, never taken for the next request.
#include "tests/tools/host/host_fixture.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace host_test {
namespace {

constexpr int kFaultyFrames = 1000;
constexpr int kAllFrames = 1400;
constexpr int kMinCleanFrames = 300;
constexpr int kRunWaitMs = 150000;
const QStringList kFaults = {"--drop", "0.02", "--truncate", "0.02", "--corrupt", "0.03", "--noise", "0.03"};

struct Exchange {
    QByteArray frame;
    QByteArray reply;
    int code = 0;
};

// The trace: "tx ... len=N HEX" and "rx ... code=C len=N HEX" per exchange,
// and "link ..." lines where the port was lost and reopened.
struct Trace {
    QList<Exchange> exchanges;
    int reopenedBefore = -1;   // index of the first exchange after the link came back
    int lateBeforeReopen = 0;  // replies that came after the timeout, before the link came back
};

QByteArray HexAfterLength(const QString &line) {
    const int at = line.indexOf(QRegularExpression("len=\\d+ "));
    const QString hex = line.mid(line.indexOf(' ', at) + 1);
    return hex == "-" ? QByteArray() : QByteArray::fromHex(hex.toLatin1());
}

Trace ParseTrace(const QStringList &lines) {
    static const QRegularExpression codeField(" code=(\\d+) ");
    Trace trace;
    for (const QString &line : lines) {
        if (line.startsWith("tx ")) {
            trace.exchanges.append(Exchange{HexAfterLength(line), {}, 0});
        } else if (line.startsWith("rx ") && !trace.exchanges.isEmpty()) {
            trace.exchanges.last().reply = HexAfterLength(line);
            trace.exchanges.last().code = codeField.match(line).captured(1).toInt();
        } else if (line.startsWith("link reopened")) {
            trace.reopenedBefore = trace.exchanges.size();
        } else if (line.startsWith("late ") && trace.reopenedBefore < 0) {
            ++trace.lateBeforeReopen;
        }
    }
    return trace;
}

Trace ReadTrace(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return ParseTrace(QString::fromLocal8Bit(file.readAll()).split('\n'));
}

bool Accepted(const Exchange &exchange) { return exchange.code == 1; }

QStringList FaultVariables() {
    return {Entry("words", 0, 7, "0", 200), Entry("bits", 0, 2, "5", 300), Entry("high", 0, 8, "8100", 40),
            Entry("markers", 0, 3, "8010", 100), Entry("inputs", 0, 0, "0", 64)};
}

qint64 InjectedFaults(const QMap<QString, qint64> &stats) {
    return stats.value("dropped") + stats.value("corrupted") + stats.value("truncated") +
           stats.value("noise");
}

// Every accepted reply is exactly what a fault-free PLC answers.
void ExpectOnlyGoodRepliesAccepted(const Trace &trace) {
    plcsim::PlcModel truth;
    truth.setFillSeed(kFillSeed);
    for (int i = 0; i < trace.exchanges.size(); ++i) {
        const Exchange &exchange = trace.exchanges[i];
        if (!Accepted(exchange)) continue;
        ASSERT_EQ(exchange.reply.toHex().toStdString(), truth.answer(exchange.frame).toHex().toStdString())
            << "exchange " << i;
    }
}

// The host's retries and drops over the faulty frames are the simulator's
// faults, every one of them; beyond those only replies that came after the
// timeout on a loaded machine (each counted late), and the last faulty reply
// when it is lost in the pty's hang-up as that simulator exits.
void ExpectRejectionsMatchFaults(const Trace &trace, const QMap<QString, qint64> &faultyStats) {
    int rejected = 0;
    for (int i = 0; i < kFaultyFrames; ++i) rejected += Accepted(trace.exchanges[i]) ? 0 : 1;
    const Exchange &last = trace.exchanges[kFaultyFrames - 1];
    const int lostInHangUp = !Accepted(last) && last.reply.isEmpty() ? 1 : 0;
    EXPECT_GE(rejected, InjectedFaults(faultyStats));
    EXPECT_LE(rejected, InjectedFaults(faultyStats) + trace.lateBeforeReopen + lostInHangUp);
}

// From the reopened link on, every reply that came whole is accepted; one
// not accepted is one that had not come (whole) when the timeout ran out on
// a loaded machine: a part of the right reply, or nothing.
void ExpectRecoveredAfterReopen(const Trace &trace, const QMap<QString, qint64> &cleanStats) {
    ASSERT_GE(trace.reopenedBefore, kFaultyFrames);
    ASSERT_GE(kAllFrames - trace.reopenedBefore, kMinCleanFrames);
    plcsim::PlcModel truth;
    truth.setFillSeed(kFillSeed);
    for (int i = trace.reopenedBefore; i < trace.exchanges.size(); ++i) {
        const Exchange &exchange = trace.exchanges[i];
        if (Accepted(exchange)) continue;
        const QByteArray whole = truth.answer(exchange.frame);
        ASSERT_TRUE(exchange.reply.size() < whole.size() && whole.startsWith(exchange.reply))
            << "exchange " << i << " code " << exchange.code << " reply "
            << exchange.reply.toHex().toStdString();
    }
    EXPECT_EQ(cleanStats.value("received"), kAllFrames - trace.reopenedBefore);
    EXPECT_EQ(InjectedFaults(cleanStats) + cleanStats.value("bad"), 0);
}

void ExpectHostHoldsTheMemory(const QString &dumpPath) {
    plcsim::Memory memory;
    memory.fill(kFillSeed);
    const QMap<QString, QString> dump = ReadHostDump(dumpPath);
    EXPECT_EQ(dump.value(DumpKey(0, 7, "0")), ExpectedDigits(memory, 7, 0, 200));
    EXPECT_EQ(dump.value(DumpKey(0, 2, "5")), ExpectedDigits(memory, 2, 5, 300));
    EXPECT_EQ(dump.value(DumpKey(0, 8, "8100")), ExpectedDigits(memory, 8, 0x100, 40));
    EXPECT_EQ(dump.value(DumpKey(0, 3, "8010")), ExpectedDigits(memory, 3, 0x10, 100));
    EXPECT_EQ(dump.value(DumpKey(0, 0, "0")), ExpectedDigits(memory, 0, 0, 64));
}

using FaultyLink = HostTest;

TEST_F(FaultyLink, RejectsEveryInjectedFaultAndRecoversWhenTheyStop) {
    const QString seed = QString::number(kFillSeed);
    auto faulty = std::make_unique<Simulator>(
        Dir(), "plc",
        QStringList{"--fill", seed, "--seed", "7", "--max-frames", QString::number(kFaultyFrames)} + kFaults);
    ASSERT_TRUE(faulty->Ready());
    const QString vars = WriteVariables(Dir(), "fault.json", FaultVariables());
    const QString tracePath = Dir() + "/trace.txt";
    const QString dumpPath = Dir() + "/host.dump";

    // The host's trace goes to a file: it runs while the test waits on the simulators.
    QProcess host;
    host.setProgram(VELMORA_HOST_PATH);
    host.setArguments(QStringList{"trace", "--lib", VELMORA_LIBRARY_PATH, "--vars", vars, "--block-limit",
                                  "16", "--retry-limit", "2", "--frames", QString::number(kAllFrames),
                                  "--dump", dumpPath} +
                      Line(*faulty, 400));
    host.setStandardOutputFile(tracePath);
    host.start();
    ASSERT_TRUE(host.waitForStarted());

    // When the faulty simulator has served its frames, a clean one takes the line.
    const QMap<QString, qint64> faultyStats = faulty->WaitForEnd(kRunWaitMs, &host);
    Simulator clean(Dir(), "plc", {"--fill", seed});
    ASSERT_TRUE(clean.Ready());
    ASSERT_TRUE(host.waitForFinished(kRunWaitMs));
    const QMap<QString, qint64> cleanStats = clean.Stop();
    // The line went away between the two simulators: a run that lost its
    // link says so in its exit code, however well it recovered.
    EXPECT_EQ(host.exitCode(), 7) << host.readAllStandardError().toStdString();

    // The faults really happened, all of them to good frames.
    ASSERT_EQ(faultyStats.value("received"), kFaultyFrames);
    EXPECT_EQ(faultyStats.value("bad"), 0);
    for (const char *kind : {"dropped", "corrupted", "truncated", "noise"}) {
        EXPECT_GT(faultyStats.value(kind), 0) << kind;
    }
    const Trace trace = ReadTrace(tracePath);
    ASSERT_EQ(trace.exchanges.size(), kAllFrames);
    ExpectOnlyGoodRepliesAccepted(trace);
    ExpectRejectionsMatchFaults(trace, faultyStats);
    ExpectRecoveredAfterReopen(trace, cleanStats);
    ExpectHostHoldsTheMemory(dumpPath);
}

// The PLC answers 500 ms after the host's reply timeout and 500 ms before
// twice it: each late reply comes while the host waits for the line to fall
// quiet, wide margins on both sides for a loaded machine.
constexpr int kSlowTimeoutMs = 1000;
constexpr int kSlowDelayMs = 1500;
constexpr int kSlowFrames = 6;

TEST_F(FaultyLink, SlowPlcsLateRepliesAreDiscardedAndNeverTakenForTheNextRequest) {
    const QString seed = QString::number(kFillSeed);
    Simulator slow(Dir(), "plc", {"--fill", seed, "--delay", QString::number(kSlowDelayMs)});
    ASSERT_TRUE(slow.Ready());
    // Two word ranges of one area in two frames: replies of the same length,
    // which nothing in a PLC frame tells apart.
    const QString vars =
        WriteVariables(Dir(), "slow.json", {Entry("first", 0, 7, "0", 2), Entry("second", 0, 7, "200", 2)});
    const QString dumpPath = Dir() + "/host.dump";
    const HostRun run = RunHost(QStringList{"trace", "--vars", vars, "--block-limit", "16", "--frames",
                                            QString::number(kSlowFrames), "--dump", dumpPath} +
                                Line(slow, kSlowTimeoutMs));
    const QMap<QString, qint64> stats = slow.Stop();
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(stats.value("bad"), 0);

    const Trace trace = ParseTrace(run.out);
    ASSERT_EQ(trace.exchanges.size(), kSlowFrames);
    ExpectOnlyGoodRepliesAccepted(trace);

    // The image holds each range's own values or, where no reply was
    // accepted, nothing yet; never the other range's values.
    plcsim::Memory memory;
    memory.fill(kFillSeed);
    const QMap<QString, QString> dump = ReadHostDump(dumpPath);
    const QString first = ExpectedDigits(memory, 7, 0, 2);
    const QString second = ExpectedDigits(memory, 7, 0x200, 2);
    ASSERT_NE(first, second);
    const QString unread(first.size(), '-');
    for (const auto &[address, own] : {std::make_pair("0", first), std::make_pair("200", second)}) {
        const QString shown = dump.value(DumpKey(0, 7, address));
        EXPECT_TRUE(shown == own || shown == unread) << address << ": " << shown.toStdString();
    }

    // The host tells that the PLC is too slow for its timeout.
    EXPECT_GE(run.summary.value("late"), 1) << run.out.join('\n').toStdString();
    EXPECT_TRUE(run.err.contains("raise --timeout")) << run.err.toStdString();
}

}  // namespace
}  // namespace host_test
