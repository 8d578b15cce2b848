// What people who poll serial PLCs reach for: a pause between read cycles,
// value formats, logs of every cycle, a trace on any subcommand with
// wall-clock times and named results, statistics per station, and a paced
// line whose cycle time can be held against what its bytes need.
#include "tests/tools/host/host_fixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

namespace host_test {
namespace {

using Poll = HostTest;

// A five-second pause after each read cycle and a run of 6 s: two cycles at
// most, where the loop flat out makes hundreds.
TEST_F(Poll, PausesBetweenReadCycles) {
    Simulator simulator(Dir(), "plc", {});
    ASSERT_TRUE(simulator.Ready());
    const QString vars = WriteVariables(Dir(), "v.json", {Entry("word", 0, 7, "0", 1)});
    const HostRun run =
        RunHost(QStringList{"watch", "--vars", vars, "--poll", "5000", "--seconds", "6"} + Line(simulator));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_GE(run.summary.value("cycles"), 1);
    EXPECT_LE(run.summary.value("cycles"), 2);
}

struct FormatCase {
    const char *label;
    QStringList words;    // written as plain 16-bit words
    QStringList options;  // of the read
    QString shown;        // the read's row after "7:0x40  "
};

void PrintTo(const FormatCase &c, std::ostream *out) { *out << c.label; }

class ValueFormat : public HostTest, public testing::WithParamInterface<FormatCase> {};

// Words written plainly, read back in a format.
TEST_P(ValueFormat, ShowsTheWordsAsTheFormatReadsThem) {
    const FormatCase &format = GetParam();
    Simulator simulator(Dir(), "plc", {});
    ASSERT_TRUE(simulator.Ready());
    ASSERT_EQ(RunHost(QStringList{"write", "7", "40"} + format.words + Line(simulator)).exitCode, 0);
    const HostRun read = RunHost(QStringList{"read", "7", "40", QString::number(format.words.size())} +
                                 format.options + Line(simulator));
    ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
    EXPECT_TRUE(read.out.contains("7:0x40  " + format.shown)) << read.out.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ValueFormat,
    testing::Values(FormatCase{"Signed16", {"65535", "32768", "5"}, {"--format", "s16"}, "-1 -32768 5"},
                    FormatCase{"Unsigned32LowWordFirst", {"0x5678", "0x1234"}, {"--format", "u32"}, "305419896"},
                    FormatCase{"Unsigned32HighWordFirst",
                               {"0x5678", "0x1234"},
                               {"--format", "u32", "--word-order", "high-first"},
                               "1450709556"},
                    FormatCase{"Signed32", {"0xFFFE", "0xFFFF", "7", "0"}, {"--format", "s32"}, "-2 7"},
                    FormatCase{"Float32", {"0", "0x4060", "0", "0xC120"}, {"--format", "f32"}, "3.5 -10"},
                    FormatCase{"Hex", {"171", "4096"}, {"--format", "hex"}, "00ab 1000"},
                    FormatCase{"Text", {"0x6548", "0x6C6C", "0x006F"}, {"--format", "text"}, "\"Hello\\0\""},
                    FormatCase{"TextBytesOutsideAscii", {"0x0A5C", "0x41C4"}, {"--format", "text"}, "\"\\\\\\x0a\\xc4A\""}),
    [](const testing::TestParamInfo<FormatCase> &info) { return info.param.label; });

using TypedWrite = HostTest;

// Values typed in a format land as the words that format makes.
TEST_F(TypedWrite, WritesTheWordsOfTheFormat) {
    Simulator simulator(Dir(), "plc", {});
    ASSERT_TRUE(simulator.Ready());
    ASSERT_EQ(RunHost(QStringList{"write", "7", "40", "3.5", "-10", "--format", "f32"} + Line(simulator)).exitCode, 0);
    ASSERT_EQ(RunHost(QStringList{"write", "7", "44", "-2", "--format", "s32", "--word-order", "high-first"} +
                      Line(simulator))
                  .exitCode,
              0);
    ASSERT_EQ(RunHost(QStringList{"write", "7", "46", "Hi!", "--format", "text"} + Line(simulator)).exitCode, 0);
    const HostRun read = RunHost(QStringList{"read", "7", "40", "8", "--hex"} + Line(simulator));
    ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
    EXPECT_TRUE(read.out.contains("7:0x40  0000 4060 0000 c120 ffff fffe 6948 0021")) << read.out.join('\n').toStdString();
}

using VariableFormat = HostTest;

// A variable's own format stands in the watch lines, the dump keeps words.
TEST_F(VariableFormat, ShowsInWatchLines) {
    Simulator simulator(Dir(), "plc", {});
    ASSERT_TRUE(simulator.Ready());
    ASSERT_EQ(RunHost(QStringList{"write", "7", "40", "0", "0x4060"} + Line(simulator)).exitCode, 0);
    QFile file(Dir() + "/v.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[{\"name\": \"flow\", \"area\": 7, \"address\": \"40\", \"count\": 2, \"format\": \"f32\"},"
               " {\"name\": \"raw\", \"area\": 7, \"address\": \"40\", \"count\": 2}]");
    file.close();
    const HostRun run = RunHost(QStringList{"watch", "--vars", file.fileName(), "--cycles", "1"} + Line(simulator));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.join('\n').contains("flow=3.5 raw=0,16480")) << run.out.join('\n').toStdString();
}

using CycleLog = HostTest;

TEST_F(CycleLog, HasOneRowPerReadCycleInCsvAndJson) {
    Simulator simulator(Dir(), "plc", {"--fill", QString::number(kFillSeed)});
    ASSERT_TRUE(simulator.Ready());
    const QString vars =
        WriteVariables(Dir(), "v.json", {Entry("words", 0, 7, "10", 3), Entry("bit", 0, 2, "5", 1)});
    plcsim::Memory memory;
    memory.fill(kFillSeed);
    const QString csv = Dir() + "/log.csv";
    const QString json = Dir() + "/log.jsonl";
    for (const QString &log : {csv, json}) {
        const HostRun run =
            RunHost(QStringList{"watch", "--vars", vars, "--cycles", "3", "--log", log} + Line(simulator));
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    }
    const QStringList rows = FileLines(csv);
    ASSERT_EQ(rows.size(), 4) << rows.join('\n').toStdString();
    EXPECT_EQ(rows[0], "time,cycle,pass_ms,frames,retries,drops,late,stale,unread,words[0],words[1],words[2],bit");
    const QString values = QString("2,0,0,0,,,%1,%2,%3,%4")  // two blocks a pass
                               .arg(memory.word(7, 0x10))
                               .arg(memory.word(7, 0x11))
                               .arg(memory.word(7, 0x12))
                               .arg(memory.bit(2, 5) ? 1 : 0);
    static const QRegularExpression time("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}$");
    for (int cycle = 1; cycle <= 3; ++cycle) {
        const QStringList cells = rows[cycle].split(',');
        EXPECT_TRUE(time.match(cells[0]).hasMatch()) << cells[0].toStdString();
        EXPECT_EQ(cells[1], QString::number(cycle));
        EXPECT_EQ(rows[cycle].section(',', 3), values) << rows[cycle].toStdString();
    }
    const QStringList lines = FileLines(json);
    ASSERT_EQ(lines.size(), 3);
    for (int cycle = 1; cycle <= 3; ++cycle) {
        const QJsonObject row = QJsonDocument::fromJson(lines[cycle - 1].toUtf8()).object();
        EXPECT_EQ(row.value("cycle").toInt(), cycle);
        EXPECT_EQ(row.value("values").toObject().value("words").toArray().at(2).toInt(), memory.word(7, 0x12));
        EXPECT_EQ(row.value("values").toObject().value("bit").toInt(), memory.bit(2, 5) ? 1 : 0);
        EXPECT_TRUE(row.value("stale").toArray().isEmpty());
    }
}

struct TraceCase {
    const char *label;
    QStringList simulatorOptions;
    QStringList results;  // of the read's frames, in order
};

void PrintTo(const TraceCase &c, std::ostream *out) { *out << c.label; }

class TraceOption : public HostTest, public testing::WithParamInterface<TraceCase> {};

// `read` with --trace: a tx and an rx line per frame, wall-clock times to the
// microsecond, the address as typed, each result named, the response time of
// a reply that came whole.
TEST_P(TraceOption, NamesEveryResultOfARead) {
    const TraceCase &trace = GetParam();
    Simulator simulator(Dir(), "plc", trace.simulatorOptions);
    ASSERT_TRUE(simulator.Ready());
    const QString path = Dir() + "/trace.txt";
    const HostRun run = RunHost(QStringList{"read", "8", "8100", "2", "--retry-limit", "1", "--trace", path} +
                                Line(simulator, 50));
    ASSERT_TRUE(run.finished);
    static const QRegularExpression tx(
        "^tx t=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6} station=0 dir=read area=8 address=0x8100 count=2 ");
    static const QRegularExpression rx(
        "^rx t=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6} code=\\d+ \\(([^)]*)\\) response_ms=(\\S+) len=");
    QStringList results;
    int sent = 0;
    for (const QString &line : FileLines(path)) {
        if (line.startsWith("tx ")) {
            EXPECT_TRUE(tx.match(line).hasMatch()) << line.toStdString();
            ++sent;
        } else if (line.startsWith("rx ")) {
            const QRegularExpressionMatch match = rx.match(line);
            EXPECT_TRUE(match.hasMatch()) << line.toStdString();
            // The cause of a rejection is checked in trace_test.cpp; here only the sequence.
            results << match.captured(1).replace(QRegularExpression("^rejected: .*, resent$"), "rejected, resent");
            // A reply that came whole is timed, one that never came is not.
            const bool timed = QRegularExpression("^\\d+\\.\\d{3}$").match(match.captured(2)).hasMatch();
            if (match.captured(1) == "accepted") {
                EXPECT_TRUE(timed) << line.toStdString();
            }
            if (trace.simulatorOptions.contains("--drop")) {
                EXPECT_EQ(match.captured(2), "-") << line.toStdString();
            }
        }
    }
    EXPECT_EQ(results, trace.results);
    EXPECT_EQ(sent, trace.results.size());
}

INSTANTIATE_TEST_SUITE_P(
    Results, TraceOption,
    testing::Values(TraceCase{"Accepted", {}, {"accepted"}},
                    TraceCase{"NoReply", {"--drop", "1"}, {"rejected, resent", "dropped: no reply"}},
                    TraceCase{"BadCheckBytes", {"--corrupt", "1"}, {"rejected, resent", "dropped: bad check bytes"}},
                    TraceCase{"WrongLength", {"--truncate", "1"}, {"rejected, resent", "dropped: wrong length"}}),
    [](const testing::TestParamInfo<TraceCase> &info) { return info.param.label; });

using StationStatistics = HostTest;

// Two stations: one line each with its frames, loss and response times, and
// the loss as the frames say.
TEST_F(StationStatistics, StandPerStationAtTheEnd) {
    Simulator simulator(Dir(), "plc", {"--tagged"});
    ASSERT_TRUE(simulator.Ready());
    const HostRun run = RunHost(QStringList{"watch", "--vars", QString(VELMORA_EXAMPLES_DIR) + "/two_stations.json",
                                            "--tagged", "--multi-station", "--cycles", "2"} +
                                Line(simulator));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    static const QRegularExpression line(
        "^station (\\d) frames=(\\d+) retries=0 drops=0 late=0 loss=0\\.0% response_ms=([\\d.]+)/([\\d.]+)/([\\d.]+)$");
    QList<int> stations;
    for (const QString &out : run.out) {
        const QRegularExpressionMatch match = line.match(out);
        if (!match.hasMatch()) continue;
        stations << match.captured(1).toInt();
        EXPECT_GE(match.captured(2).toInt(), 2) << out.toStdString();
        EXPECT_LE(match.captured(3).toDouble(), match.captured(4).toDouble()) << out.toStdString();
        EXPECT_LE(match.captured(4).toDouble(), match.captured(5).toDouble()) << out.toStdString();
        EXPECT_GT(match.captured(3).toDouble(), 0.0) << out.toStdString();
    }
    EXPECT_EQ(stations, (QList<int>{1, 2}));
    EXPECT_EQ(run.summary.value("loss"), 0);
}

struct LineCase {
    const char *label;
    QStringList line;  // on both sides
    double bitsPerCharacter;
};

void PrintTo(const LineCase &c, std::ostream *out) { *out << c.label; }

class PacedLine : public HostTest, public testing::WithParamInterface<LineCase> {};

// The bytes of each exchange, from the trace's tx and rx lines.
QList<int> ExchangeBytes(const QStringList &trace) {
    static const QRegularExpression length(" len=(\\d+) ");
    QList<int> bytes;
    for (const QString &line : trace) {
        const int count = length.match(line).captured(1).toInt();
        if (line.startsWith("tx ")) bytes << count;
        if (line.startsWith("rx ") && !bytes.isEmpty()) bytes.last() += count;
    }
    return bytes;
}

double SummaryField(const QString &summary, const QString &name) {
    return QRegularExpression(" " + name + "=([\\d.]+)").match(summary).captured(1).toDouble();
}

// The simulator paces its replies at the line's baud rate and turnaround:
// what the bytes of an exchange need is a floor that no measured response
// beats, and the host's figure for a read cycle's bytes follows the
// character frame of the line.
TEST_P(PacedLine, CyclesTakeAtLeastWhatTheirBytesNeed) {
    const LineCase &line = GetParam();
    constexpr double kTurnaroundMs = 2;
    constexpr double kBaud = 9600;
    Simulator simulator(Dir(), "plc", line.line + QStringList{"--turnaround", QString::number(kTurnaroundMs)});
    ASSERT_TRUE(simulator.Ready());
    const QString vars = WriteVariables(Dir(), "v.json", {Entry("words", 0, 7, "0", 20)});
    const QString tracePath = Dir() + "/trace.txt";
    const HostRun run = RunHost(QStringList{"watch", "--vars", vars, "--cycles", "3", "--port", simulator.Port(),
                                            "--timeout", "500", "--trace", tracePath} +
                                line.line);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(run.summary.value("retries"), 0);
    const QList<int> exchanges = ExchangeBytes(FileLines(tracePath));
    ASSERT_FALSE(exchanges.isEmpty());
    const double msPerByte = line.bitsPerCharacter * 1000 / kBaud;
    int allBytes = 0;
    for (int bytes : exchanges) allBytes += bytes;
    const int fewestBytes = *std::min_element(exchanges.cbegin(), exchanges.cend());
    const QString summary = run.out.last();
    EXPECT_NEAR(SummaryField(summary, "line_ms"), allBytes * msPerByte / 3, 0.1) << summary.toStdString();
    EXPECT_GE(SummaryField(summary, "cycle_ms"), SummaryField(summary, "line_ms")) << summary.toStdString();
    EXPECT_GE(SummaryField(summary, "resp_min_ms"), fewestBytes * msPerByte + kTurnaroundMs) << summary.toStdString();
    EXPECT_EQ(run.summary.value("paced"), 1) << summary.toStdString();
    EXPECT_FALSE(run.err.contains("unpaced")) << run.err.toStdString();
}

using UnpacedLine = HostTest;

// A simulator without --baud answers as fast as the pseudo-terminal goes: a
// pass far quicker than its bytes need at the host's baud is marked in the
// summary as an unpaced line, not held against the baud as if it were one.
TEST_F(UnpacedLine, IsToldAsSuch) {
    Simulator simulator(Dir(), "plc", {});
    ASSERT_TRUE(simulator.Ready());
    // 64 words at 2400 baud need over half a second, a pseudo-terminal far less.
    const QString vars = WriteVariables(Dir(), "v.json", {Entry("words", 0, 7, "0", 64)});
    const HostRun run = RunHost(QStringList{"watch", "--vars", vars, "--cycles", "2", "--port", simulator.Port(),
                                            "--baud", "2400", "--timeout", "5000"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString summary = run.out.last();
    EXPECT_EQ(run.summary.value("paced", -1), 0) << summary.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Lines, PacedLine,
                         testing::Values(LineCase{"EightNoneOne", {"--baud", "9600"}, 10},
                                         LineCase{"EightEvenOne", {"--baud", "9600", "--parity", "even"}, 11},
                                         LineCase{"SevenEvenOne",
                                                  {"--baud", "9600", "--data-bits", "7", "--parity", "even"},
                                                  10},
                                         LineCase{"EightNoneTwo", {"--baud", "9600", "--stop-bits", "2"}, 11}),
                         [](const testing::TestParamInfo<LineCase> &info) { return info.param.label; });

}  // namespace
}  // namespace host_test
