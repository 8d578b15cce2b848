// Read passes as the host counts them: a pass is the read list once, every
// block answered or given up; --cycles ends after that many passes whatever
// their outcome, and the log has one row per pass with its counts.
#include "tests/tools/host/host_fixture.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace host_test {
namespace {

constexpr int kSlowRunWaitMs = 150000;  // a lossy line with retries: generous

// "area=A address=T count=N" of each tx line, in order.
QStringList SentBlocks(const QStringList &trace) {
    static const QRegularExpression block(" (area=\\d+ address=\\S+ count=\\d+) ");
    QStringList blocks;
    for (const QString &line : trace)
        if (line.startsWith("tx ")) blocks << block.match(line).captured(1);
    return blocks;
}

// The blocks of the frames that were answered or given up, in order: a
// frame resent after a reply that came too late (a loaded machine) counts
// once, as the pass counts it.
QStringList SettledBlocks(const QStringList &trace) {
    static const QRegularExpression block(" (area=\\d+ address=\\S+ count=\\d+) ");
    static const QRegularExpression settled(" \\((accepted|dropped[^)]*)\\) ");
    QStringList blocks;
    QString sent;
    for (const QString &line : trace) {
        if (line.startsWith("tx ")) sent = block.match(line).captured(1);
        if (line.startsWith("rx ") && settled.match(line).hasMatch()) blocks << sent;
    }
    return blocks;
}

struct PassCase {
    const char *label;
    QStringList options;
};

void PrintTo(const PassCase &c, std::ostream *out) { *out << c.label; }

class ReadPass : public HostTest, public testing::WithParamInterface<PassCase> {};

// Two passes over the example list send the list twice, in the same order,
// with a poll period or flat out.
TEST_P(ReadPass, IsTheReadListExactlyOnce) {
    Simulator simulator(Dir(), "plc", {"--fill", "1"});
    ASSERT_TRUE(simulator.Ready());
    const HostRun run = RunHost(
        QStringList{"trace", "--vars", QString(VELMORA_EXAMPLES_DIR) + "/variables.json", "--cycles", "2"} +
        GetParam().options + Line(simulator));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList blocks = SettledBlocks(run.out);
    ASSERT_EQ(blocks.size() % 2, 0) << blocks.join('\n').toStdString();
    const QStringList first = blocks.mid(0, blocks.size() / 2);
    EXPECT_EQ(first, blocks.mid(blocks.size() / 2)) << blocks.join('\n').toStdString();
    EXPECT_EQ(QSet<QString>(first.cbegin(), first.cend()).size(), first.size())
        << "a block twice in one pass";
    EXPECT_EQ(run.summary.value("cycles"), 2);
}

TEST_F(ReadPass, OfOneVariableIsOneFrame) {
    Simulator simulator(Dir(), "plc", {});
    ASSERT_TRUE(simulator.Ready());
    const QString vars = WriteVariables(Dir(), "v.json", {Entry("word", 0, 7, "0", 1)});
    const HostRun run = RunHost(QStringList{"trace", "--vars", vars, "--cycles", "3"} + Line(simulator));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(SettledBlocks(run.out).size(), 3);
    EXPECT_EQ(SentBlocks(run.out).size(), run.summary.value("frames"));
    EXPECT_EQ(run.summary.value("frames") - run.summary.value("retries"), 3);
}

INSTANTIATE_TEST_SUITE_P(Pacing, ReadPass,
                         testing::Values(PassCase{"FlatOut", {}}, PassCase{"Polled", {"--poll", "30"}}),
                         [](const testing::TestParamInfo<PassCase> &info) { return info.param.label; });

// On a line that loses every third reply, passes still end: one log row per
// pass, each with the read list's blocks settled once.
TEST_F(ReadPass, EndsOnALossyLineWithOneLogRowEach) {
    Simulator simulator(Dir(), "plc", {"--drop", "0.3", "--seed", "7"});
    ASSERT_TRUE(simulator.Ready());
    const QString vars =
        WriteVariables(Dir(), "v.json", {Entry("words", 0, 7, "0", 4), Entry("bits", 0, 2, "10", 8)});
    const QString log = Dir() + "/passes.csv";
    const HostRun run = RunHost(QStringList{"watch", "--vars", vars, "--cycles", "6", "--retry-limit", "1",
                                            "--seconds", "120", "--log", log} +
                                    Line(simulator, 50),
                                kSlowRunWaitMs);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.summary.value("cycles"), 6) << run.err.toStdString();
    const QStringList rows = FileLines(log);
    ASSERT_EQ(rows.size(), 7) << rows.join('\n').toStdString();
    const QStringList header = rows[0].split(',');
    const int frames = header.indexOf("frames");
    const int retries = header.indexOf("retries");
    const int drops = header.indexOf("drops");
    const int pass = header.indexOf("cycle");
    ASSERT_GE(qMin(qMin(frames, retries), qMin(drops, pass)), 0) << rows[0].toStdString();
    qint64 allFrames = 0;
    for (int i = 1; i < rows.size(); ++i) {
        const QStringList cells = rows[i].split(',');
        EXPECT_EQ(cells[pass].toInt(), i);
        // Each frame of a pass is accepted, rejected and resent, or given up.
        const int settled = cells[frames].toInt() - cells[retries].toInt();
        EXPECT_EQ(settled, 2) << rows[i].toStdString();
        allFrames += cells[frames].toInt();
    }
    EXPECT_EQ(allFrames, run.summary.value("frames"));
}

// Against a PLC of the other frame family nothing is accepted: a single
// pass still ends, and the host says what to check.
TEST_F(ReadPass, EndsAgainstTheOtherFrameFamilyWithAdvice) {
    Simulator simulator(Dir(), "plc", {"--tagged"});
    ASSERT_TRUE(simulator.Ready());
    const QString vars = WriteVariables(Dir(), "v.json", {Entry("word", 0, 7, "0", 1)});
    const HostRun run = RunHost(
        QStringList{"watch", "--vars", vars, "--cycles", "1", "--seconds", "120"} + Line(simulator, 50),
        kSlowRunWaitMs);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.summary.value("cycles"), 1);
    EXPECT_EQ(run.summary.value("accepted"), 0);
    EXPECT_TRUE(run.err.contains("check the frame family")) << run.err.toStdString();
}

// A `read` is one pass of its range: the summary says so.
TEST_F(ReadPass, OfAReadIsCounted) {
    Simulator simulator(Dir(), "plc", {});
    ASSERT_TRUE(simulator.Ready());
    const HostRun run = RunHost(QStringList{"read", "7", "0", "4"} + Line(simulator));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.summary.value("cycles"), 1);
}

}  // namespace
}  // namespace host_test
