// The log of read passes: RFC 4180 cells, the same pass columns for every
// subcommand, and an existing file kept unless --append or --force says.
#include "tests/tools/host/host_fixture.h"

#include <QFile>
#include <QProcess>

namespace host_test {
namespace {

const QString kPassColumns = "time,cycle,pass_ms,frames,retries,drops,late,stale,unread";

using PassLog = HostTest;

// A name with a comma and a text with a comma and quotes stay one cell each.
TEST_F(PassLog, QuotesCellsAsRfc4180) {
    Simulator simulator(Dir(), "plc", {});
    ASSERT_TRUE(simulator.Ready());
    ASSERT_EQ(
        RunHost(QStringList{"write", "7", "30", "a,\"b\"", "--format", "text"} + Line(simulator)).exitCode,
        0);
    QFile vars(Dir() + "/v.json");
    ASSERT_TRUE(vars.open(QIODevice::WriteOnly));
    vars.write(
        "[{\"name\": \"a,b\", \"area\": 7, \"address\": \"0\"},"
        " {\"name\": \"label\", \"area\": 7, \"address\": \"30\", \"count\": 3, \"format\": \"text\"}]");
    vars.close();
    const QString log = Dir() + "/log.csv";
    const HostRun run = RunHost(
        QStringList{"watch", "--vars", vars.fileName(), "--cycles", "1", "--log", log} + Line(simulator));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList rows = FileLines(log);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], kPassColumns + ",\"a,b\",label");
    EXPECT_TRUE(rows[1].endsWith(",0,\"a,\"\"b\"\"\\0\"")) << rows[1].toStdString();
}

// `read` logs its range with the same pass columns as `watch`.
TEST_F(PassLog, OfAReadHasItsRangeAndThePassColumns) {
    Simulator simulator(Dir(), "plc", {"--fill", QString::number(kFillSeed)});
    ASSERT_TRUE(simulator.Ready());
    const QString log = Dir() + "/read.csv";
    const HostRun run = RunHost(QStringList{"read", "7", "10", "2", "--log", log} + Line(simulator));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    plcsim::Memory memory;
    memory.fill(kFillSeed);
    const QStringList rows = FileLines(log);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], kPassColumns + ",read[0],read[1]");
    EXPECT_TRUE(
        rows[1].endsWith(QString(",1,0,0,0,,,%1,%2").arg(memory.word(7, 0x10)).arg(memory.word(7, 0x11))))
        << rows[1].toStdString();
}

// A hex value is marked 0x in both logs, so that no spreadsheet reads
// "0010" as the number 10.
TEST_F(PassLog, MarksHexCells) {
    Simulator simulator(Dir(), "plc", {});
    ASSERT_TRUE(simulator.Ready());
    ASSERT_EQ(RunHost(QStringList{"write", "7", "60", "16", "0xbeef"} + Line(simulator)).exitCode, 0);
    QFile vars(Dir() + "/v.json");
    ASSERT_TRUE(vars.open(QIODevice::WriteOnly));
    vars.write("[{\"name\": \"h\", \"area\": 7, \"address\": \"60\", \"count\": 2, \"format\": \"hex\"}]");
    vars.close();
    const QString csv = Dir() + "/log.csv";
    const QString json = Dir() + "/log.jsonl";
    for (const QString &log : {csv, json}) {
        const HostRun run = RunHost(
            QStringList{"watch", "--vars", vars.fileName(), "--cycles", "1", "--log", log} + Line(simulator));
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    }
    const QStringList rows = FileLines(csv);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[1].endsWith(",0x0010,0xbeef")) << rows[1].toStdString();
    const QStringList lines = FileLines(json);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains("\"h\":[\"0x0010\",\"0xbeef\"]")) << lines[0].toStdString();
}

// A run that lost its link once: the report, from the trace and the log or
// from the log alone, counts the log's rows as the log has them, one per
// read pass, whatever it adds at the loss to mark the values stale.
TEST_F(PassLog, IsCountedByTheReportRowForRow) {
    auto first = std::make_unique<Simulator>(Dir(), "plc", QStringList{"--max-frames", "30"});
    ASSERT_TRUE(first->Ready());
    const QString trace = Dir() + "/run.trace";
    const QString log = Dir() + "/run.csv";
    QProcess host;
    StartHost(host, QStringList{"watch", "7:0", "--frames", "60", "--interval", "60000", "--trace", trace,
                                "--log", log} +
                        Line(*first, 100));
    first->WaitForEnd(kWaitMs, &host);
    Simulator second(Dir(), "plc", {});
    ASSERT_TRUE(second.Ready());
    ASSERT_TRUE(host.waitForFinished(kWaitMs));
    ASSERT_EQ(host.exitCode(), 7) << host.readAllStandardError().toStdString();
    const QStringList out =
        QString::fromLocal8Bit(host.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(out.isEmpty());
    const qint64 passes = Fields(out.last()).value("cycles");
    ASSERT_EQ(FileLines(log).size(), passes + 1);
    for (const QStringList &inputs : {QStringList{trace, log}, QStringList{log}}) {
        const HostRun report = RunHost(QStringList{"report"} + inputs + QStringList{"-o", Dir() + "/r.html"});
        if (report.exitCode == 2 && report.err.contains("without the chart library"))
            GTEST_SKIP() << report.err.toStdString();
        ASSERT_EQ(report.exitCode, 0) << report.err.toStdString();
        ASSERT_EQ(report.out.size(), 1);
        EXPECT_TRUE(report.out[0].contains(QString(", %1 passes, %1 log rows, ").arg(passes)))
            << inputs.join(' ').toStdString() << ": " << report.out[0].toStdString();
    }
}

// --append adds rows under the one header; --force starts the file again.
TEST_F(PassLog, IsAppendedToOrReplacedOnlyWhenAsked) {
    Simulator simulator(Dir(), "plc", {});
    ASSERT_TRUE(simulator.Ready());
    const QString vars = WriteVariables(Dir(), "v.json", {Entry("word", 0, 7, "0", 1)});
    const QString log = Dir() + "/log.csv";
    const QStringList watch =
        QStringList{"watch", "--vars", vars, "--cycles", "2", "--log", log} + Line(simulator);
    ASSERT_EQ(RunHost(watch).exitCode, 0);
    EXPECT_EQ(RunHost(watch).exitCode, 2);
    ASSERT_EQ(FileLines(log).size(), 3);
    ASSERT_EQ(RunHost(watch + QStringList{"--append"}).exitCode, 0);
    EXPECT_EQ(FileLines(log).size(), 5);
    EXPECT_EQ(FileLines(log).filter("time,").size(), 1);
    ASSERT_EQ(RunHost(watch + QStringList{"--force"}).exitCode, 0);
    EXPECT_EQ(FileLines(log).size(), 3);
    const QStringList other = QStringList{"read", "7", "0", "1", "--log", log, "--append"} + Line(simulator);
    const HostRun refused = RunHost(other);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains("the file has other columns")) << refused.err.toStdString();
}

}  // namespace
}  // namespace host_test
