// Reading traces and logs for a report: times, trace fields, RFC 4180
// records, log columns found by name whatever other columns stand beside
// them, and trace lines of this host and of older ones.
#include "tools/report/report_inputs.h"

#include "tools/host/host_error.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

namespace velmora_host {
namespace {

// Microseconds in a second.
constexpr qint64 kUs = 1000000;

struct TimeCase {
    const char *text;
    qint64 us;
};

class TraceTimes : public testing::TestWithParam<TimeCase> {};

// Unreadable text is expected to give -1 and not 0, because 0 is a valid time, the first case
// below.
TEST_P(TraceTimes, ReadAsMicrosecondsOfTheWallClock) {
    EXPECT_EQ(TraceTimeUs(GetParam().text), GetParam().us);
}

// The second case is one day and one second, 86401 s, and its ".5" means 500000 us: digits count
// by their place, not as a number of microseconds. The fraction may be absent, as on the leap day.
// A space for the "T", a letter among the digits and empty text are all refused.
INSTANTIATE_TEST_SUITE_P(Cases, TraceTimes,
                         testing::Values(TimeCase{"1970-01-01T00:00:00.000000", 0},
                                         TimeCase{"1970-01-02T00:00:01.5", 86401 * kUs + 500000},
                                         TimeCase{"2026-12-30T09:01:56.434574", 1798621316 * kUs + 434574},
                                         TimeCase{"2024-02-29T23:59:59", 1709251199 * kUs},
                                         TimeCase{"2026-12-30 09:01:56", -1},
                                         TimeCase{"2026-1x-30T09:01:56", -1}, TimeCase{"", -1}));

TEST(TraceFieldsOfALine, FindsValuesByKeyWithQuotesAndEscapes) {
    // Once C++ has read the literal, the library value stands in the line as "/opt/a \"b\"\\c.so",
    // with its backslashes. The key baud comes after the quoted values, so it is found only if
    // their spaces and inner quotes do not end them early.
    const QByteArray line =
        "run t=2026-12-30T09:00:00.000001 port=/dev/ttyUSB0 program=\"velmora-host 0.1.0 (Qt 5.15.8)\" "
        "library=\"/opt/a \\\"b\\\"\\\\c.so\" baud=9600\n";
    EXPECT_EQ(TraceField(line, "baud"), "9600");
    EXPECT_EQ(TraceField(line, "program"), "velmora-host 0.1.0 (Qt 5.15.8)");
    EXPECT_EQ(TraceField(line, "library"), "/opt/a \"b\"\\c.so");
    // A key that the line lacks gives an empty string and no error.
    EXPECT_EQ(TraceField(line, "parity"), "");
    const QList<QPair<QString, QString>> fields = TraceFields(line);
    // t, port, program, library and baud, in the line's order; the leading word "run" has no "="
    // and is no field.
    ASSERT_EQ(fields.size(), 5);
    EXPECT_EQ(fields[2], qMakePair(QString("program"), QString("velmora-host 0.1.0 (Qt 5.15.8)")));
    EXPECT_EQ(fields[4], qMakePair(QString("baud"), QString("9600")));
}

struct CsvCase {
    const char *record;
    QStringList fields;
};

class CsvRecords : public testing::TestWithParam<CsvCase> {};

TEST_P(CsvRecords, SplitAsRfc4180Says) { EXPECT_EQ(CsvFields(GetParam().record), GetParam().fields); }

// The line end closing a record is dropped, whether \n or \r\n, but one inside quotes belongs to
// the field. A doubled quote stands for one quote, and a lone comma parts two empty fields.
INSTANTIATE_TEST_SUITE_P(Cases, CsvRecords,
                         testing::Values(CsvCase{"a,b,,c\n", {"a", "b", "", "c"}},
                                         CsvCase{"a,\"b,c\",d\r\n", {"a", "b,c", "d"}},
                                         CsvCase{"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
                                         CsvCase{"\"two\nlines\",y\n", {"two\nlines", "y"}},
                                         CsvCase{",", {"", ""}}));

// Each test gets a temporary directory of its own, which is removed with its files when the
// fixture goes.
class Inputs : public testing::Test {
protected:
    // EXPECT_TRUE and not ASSERT_TRUE, since gtest's ASSERT macros cannot be used in a function
    // that returns a value.
    QString Write(const QString &name, const QString &text) {
        const QString path = dir.path() + "/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The temporary stream flushes as it is destroyed at the end of this statement, while the
        // file is still open.
        QTextStream(&file) << text;
        return path;
    }
    QTemporaryDir dir;
};

// Columns that a later host may add, before and between the values, change nothing.
TEST_F(Inputs, CsvLogColumnsAreFoundByNameWhateverStandsBesideThem) {
    // The first row leaves both recipe cells empty, the second names recipe as stale, and the
    // third reads both. The quoted "a,b" would shift all later columns if it were split at its
    // comma.
    const QString log = Write("log.csv",
                              "time,cycle,retries,counter,text,recipe[0],recipe[1],drops,stale\n"
                              "2026-12-30T10:00:00.000000,1,0,5,\"a,b\",,,0,\n"
                              "2026-12-30T10:00:01.000000,2,1,6,\"a,b\",7,8,0,recipe\n"
                              "2026-12-30T10:00:02.000000,3,0,07ab,\"a,b\",9,10,2,\n");
    RunRecord record;
    // Choosing "recipe" takes both of its elements, so two chosen names make three columns.
    ReadReportInputs({log}, {"counter", "recipe"}, &record);
    ASSERT_EQ(record.rowTimes.size(), 3);
    ASSERT_EQ(record.columns.size(), 3);
    EXPECT_EQ(record.columns[0].name, "counter");
    // One such cell is enough to make the whole column non-numeric, although 5 and 6 stand before
    // it.
    EXPECT_FALSE(record.columns[0].numeric) << "07ab is the hex format, no number";
    const ValueColumn &second = record.columns[2];
    EXPECT_EQ(second.name, "recipe[1]");
    // A stale cell keeps its number; only its state says that it was not read in this pass.
    EXPECT_EQ(second.values[1], 8);
    EXPECT_EQ(second.values[2], 10);
    EXPECT_EQ(second.states,
              (QVector<ValueState>{ValueState::kNotRead, ValueState::kStale, ValueState::kRead}));
    EXPECT_EQ(record.rowTimes[1] - record.rowTimes[0], kUs);
}

// A log alone: the pass's own columns of the host's log are no values, even
// without a trace that names the variables.
TEST_F(Inputs, TheLogsPassColumnsAreNeverCharted) {
    const QString log = Write("log.csv",
                              "time,cycle,pass_ms,frames,retries,drops,late,stale,unread,level,recipe[0]\n"
                              "2026-12-30T10:00:00.000000,1,15.908,2,1,0,0,,recipe,3,\n"
                              "2026-12-30T10:00:01.000000,2,16.071,1,0,0,0,,,4,9\n");
    RunRecord record;
    // With no choice and no trace, the header alone has to tell values from the pass's columns:
    // two of eleven remain.
    ReadReportInputs({log}, {}, &record);
    QStringList names;
    for (const ValueColumn &column : record.columns) names << column.name;
    EXPECT_EQ(names, (QStringList{"level", "recipe[0]"}));
    ASSERT_EQ(record.rowTimes.size(), 2);
    // The empty cell in the first row, whose unread list names recipe, is a value not read, not a
    // zero.
    EXPECT_EQ(record.columns[1].states, (QVector<ValueState>{ValueState::kNotRead, ValueState::kRead}));
}

TEST_F(Inputs, JsonLogsGiveTheSameColumnsAsCsv) {
    const QString log = Write("log.jsonl",
                              "{\"cycle\":1,\"stale\":[],\"time\":\"2026-12-30T10:00:00.000000\","
                              "\"values\":{\"counter\":null,\"recipe\":[1,null],\"name\":\"ab\"}}\n"
                              "{\"cycle\":2,\"stale\":[\"counter\"],\"time\":\"2026-12-30T10:00:01.000000\","
                              "\"values\":{\"counter\":3.5,\"recipe\":[2,4],\"name\":\"ab\"}}\n");
    RunRecord record;
    ReadReportInputs({log}, {}, &record);
    QStringList names;
    for (const ValueColumn &column : record.columns) names << column.name;
    // An array becomes one column per element. The names come sorted because QJsonObject keeps its
    // keys in that order, which puts name before recipe.
    EXPECT_EQ(names, (QStringList{"counter", "name", "recipe[0]", "recipe[1]"}));
    // The null of the first row is a value never read; in the second row 3.5 is there, but the
    // stale list names counter.
    EXPECT_EQ(record.columns[0].states, (QVector<ValueState>{ValueState::kNotRead, ValueState::kStale}));
    EXPECT_EQ(record.columns[0].values[1], 3.5);
    EXPECT_FALSE(record.columns[1].numeric);
    // A null inside an array concerns that element alone: recipe[0] has a number in the same row.
    EXPECT_EQ(record.columns[3].states, (QVector<ValueState>{ValueState::kNotRead, ValueState::kRead}));
}

// With the run's trace, the default choice takes the variables in the file's
// order, not in the JSON row's alphabetical one.
TEST_F(Inputs, JsonLogsWithTheirTraceKeepTheVariablesOrder) {
    // zeta is listed before alpha on purpose, against the alphabet, so that the two orders can be
    // told apart.
    const QString trace = Write("run.trace",
                                "var name=zeta station=0 area=7 address=0 count=1 format=u16\n"
                                "var name=alpha station=0 area=7 address=1 count=1 format=u16\n");
    const QString log = Write("log.jsonl",
                              "{\"cycle\":1,\"stale\":[],\"time\":\"2026-12-30T10:00:00.000000\","
                              "\"values\":{\"alpha\":1,\"zeta\":2}}\n");
    RunRecord record;
    // The log is given before the trace, so the order must come from the trace's var lines and not
    // from whichever file is read first.
    ReadReportInputs({log, trace}, {}, &record);
    ASSERT_EQ(record.columns.size(), 2);
    EXPECT_EQ(record.columns[0].name, "zeta");
    EXPECT_EQ(record.columns[0].values[0], 2);
}

TEST_F(Inputs, UnknownChosenVariablesAreRefused) {
    const QString log = Write("log.csv", "time,cycle,a,stale\n2026-12-30T10:00:00,1,1,\n");
    RunRecord record;
    // Caught by hand because both the exit code and the message are checked; the line after the
    // call is reached only when nothing was thrown.
    try {
        ReadReportInputs({log}, {"b"}, &record);
        ADD_FAILURE() << "no error";
    } catch (const HostError &error) {
        EXPECT_EQ(error.exitCode, kExitUsage);
        EXPECT_TRUE(error.message.contains("no variable b")) << error.message.toStdString();
    }
}

// Without a choice, the first few variables are charted, but none that the
// trace names hex or text, and with the trace's variables no other column.
TEST_F(Inputs, TheDefaultChoiceSkipsHexAndTextVariables) {
    // b stands for an array of two elements; the others are single values.
    const QStringList columns{"a", "h", "b[0]", "b[1]", "c", "d", "e"};
    QStringList names;
    for (const ValueColumn &column : ChooseColumns(columns, {}, {})) names << column.name;
    // Without notes nothing marks h as hex, so it stays, and the choice ends after c, with d and e
    // left out.
    EXPECT_EQ(names, (QStringList{"a", "h", "b[0]", "b[1]", "c"}));
    const auto note = [](const char *name, const char *format) {
        VariableNote variable;
        variable.name = name;
        variable.format = format;
        return variable;
    };
    // e gets no note, and neither does the retries column added below, so both must be left out.
    const QList<VariableNote> variables{note("a", "u16"), note("h", "hex"), note("b", "u16"),
                                        note("c", "text"), note("d", "f32")};
    names.clear();
    for (const ValueColumn &column : ChooseColumns(columns + QStringList{"retries"}, variables, {}))
        names << column.name;
    // With h and c skipped by their formats, there is room for d, which the first choice did not
    // reach.
    EXPECT_EQ(names, (QStringList{"a", "b[0]", "b[1]", "d"})) << "retries is the log's count, e no variable";
}

// Three tx and rx pairs: accepted with code 1, rejected with code 0, dropped with code 41. After
// the second come four lines about one late reply: the advice, the late line and two discards. The
// station stands in the tx line only, and "response_ms=-" means that no reply was timed.
const char *const kTrace =
    "run t=2026-12-30T10:00:00.000000 command=watch baud=19200\n"
    "var name=a station=0 area=7 address=0 count=1 format=u16\n"
    "tx t=2026-12-30T10:00:00.100000 station=2 dir=read area=7 address=0 count=1 len=13 7e\n"
    "rx t=2026-12-30T10:00:00.110000 code=1 (accepted) response_ms=9.500 len=9 7e\n"
    "tx t=2026-12-30T10:00:00.200000 station=2 dir=read area=7 address=0 count=1 len=13 7e\n"
    "rx t=2026-12-30T10:00:00.500000 code=0 (rejected, resent) response_ms=- len=0 -\n"
    "late reply: the PLC answers after the reply timeout of 300 ms; raise --timeout "
    "t=2026-12-30T10:00:00.600000\n"
    "late t=2026-12-30T10:00:00.600000 station=2\n"
    "discard t=2026-12-30T10:00:00.600000 reason=late len=9 7e\n"
    "discard t=2026-12-30T10:00:00.610000 reason=late len=2 7e\n"
    "tx t=2026-12-30T10:00:01.000000 station=2 dir=read area=7 address=0 count=1 len=13 7e\n"
    "rx t=2026-12-30T10:00:01.300000 code=41 (dropped: no reply) response_ms=- len=0 -\n"
    "pass t=2026-12-30T10:00:01.300000 cycle=1 ms=1300.000 line_ms=12.500\n"
    "link lost: Input/output error t=2026-12-30T10:00:02.000000\n"
    "link reopened: /tmp/plc 19200 8N1 t=2026-12-30T10:00:03.000000\n"
    "summary t=2026-12-30T10:00:04.000000 frames=3 accepted=1 late=1\n";

TEST_F(Inputs, TraceLinesBecomeTheRunsEvents) {
    RunRecord record;
    ReadReportInputs({Write("run.trace", kTrace)}, {}, &record);
    // A tx line and the rx line after it make one exchange.
    ASSERT_EQ(record.exchanges.size(), 3);
    EXPECT_EQ(record.exchanges[0].outcome, Outcome::kAccepted);
    EXPECT_FLOAT_EQ(record.exchanges[0].responseMs, 9.5f);
    EXPECT_EQ(record.exchanges[1].outcome, Outcome::kRejected);
    // The "-" of a frame without a reply is read as a negative time, never as 0 ms.
    EXPECT_LT(record.exchanges[1].responseMs, 0);
    EXPECT_EQ(record.exchanges[2].outcome, Outcome::kDropped);
    // The rx line names no station, so this 2 has to come from the tx line before it.
    EXPECT_EQ(record.exchanges[2].station, 2);
    ASSERT_EQ(record.late.size(), 1) << "one late line; the advice and the discards are no more";
    EXPECT_EQ(record.late[0].station, 2);
    ASSERT_EQ(record.passes.size(), 1);
    // This is line_ms, the time on the line, not the 1300 ms that the whole pass took.
    EXPECT_FLOAT_EQ(record.passes[0].lineMs, 12.5f);
    ASSERT_EQ(record.links.size(), 2);
    EXPECT_TRUE(record.links[0].lost);
    // The text ends before the "t=" field, which is taken out as the event's time.
    EXPECT_EQ(record.links[0].text, "link lost: Input/output error");
    EXPECT_EQ(record.Setting("baud"), "19200");
    EXPECT_EQ(record.summary.value("frames"), "3");
    ASSERT_EQ(record.variables.size(), 1);
    // The span reaches from the run line at 10:00:00 to the summary at 10:00:04, beyond the last
    // event at 10:00:03.
    EXPECT_EQ(record.endUs - record.startUs, 4 * kUs);
}

// A trace of a host without late lines: the first late discard after a
// failed reply is one late reply, the rest of its bytes are not.
TEST_F(Inputs, OlderTracesCountLateRepliesFromTheirDiscards) {
    // The pattern needs "t=" right after "late ", so the "late reply:" advice stays in the trace
    // and must still not be counted.
    QString older = QString(kTrace).remove(QRegularExpression("late t=[^\n]*\n"));
    // Takes the field out of each rx line, the timed one as well, so even the accepted reply has
    // no response time.
    older.remove(QRegularExpression(" response_ms=\\S+"));
    RunRecord record;
    ReadReportInputs({Write("old.trace", older)}, {}, &record);
    // Two late discards remain, of 9 and 2 bytes, and only the first makes a late reply.
    ASSERT_EQ(record.late.size(), 1);
    EXPECT_LT(record.exchanges[0].responseMs, 0) << "not timed in that trace";
}

}  // namespace
}  // namespace velmora_host
