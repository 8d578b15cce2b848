// scan on a line of unknown settings: every try is one read, and what
// answered is listed by frame family, station, baud and parity. A
// pseudo-terminal passes bytes at any baud and parity, so against the
// simulator only the frame family and the station can tell; the scan says so.
#include "tests/tools/host/host_fixture.h"

namespace host_test {
namespace {

constexpr int kExitCommFailed = 1;

struct ScanCase {
    const char *label;
    QStringList simulatorOptions;
    QStringList answered;  // the table's rows, each "family station"
};

void PrintTo(const ScanCase &c, std::ostream *out) { *out << c.label; }

class Scan : public HostTest, public testing::WithParamInterface<ScanCase> {};

// The rows of the scan's table: "family station" of each.
QStringList AnsweredRows(const QStringList &out) {
    QStringList rows;
    for (const QString &line : out) {
        const QStringList cells = line.split(' ', Qt::SkipEmptyParts);
        if (cells.size() == 5 && (cells[0] == "plc" || cells[0] == "tagged"))
            rows << cells[0] + " " + cells[1];
    }
    return rows;
}

TEST_P(Scan, ListsWhatAnswered) {
    const ScanCase &scan = GetParam();
    Simulator simulator(Dir(), "plc", scan.simulatorOptions);
    ASSERT_TRUE(simulator.Ready());
    const HostRun run =
        RunHost({"scan", "1-4", "--port", simulator.Port(), "--baud", "19200", "--timeout", "100"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, scan.answered.isEmpty() ? kExitCommFailed : 0) << run.err.toStdString();
    EXPECT_EQ(AnsweredRows(run.out).join(", ").toStdString(), scan.answered.join(", ").toStdString());
    ASSERT_FALSE(run.out.isEmpty());
    // One PLC frame and four stations of tagged frames, at the one baud and parity given.
    EXPECT_EQ(run.out.last(), QString("scan tries=5 answered=%1").arg(scan.answered.size()));
    EXPECT_TRUE(run.err.contains("is a pseudo-terminal: it passes bytes at any baud and parity"))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("scan: tried 5 of 5")) << run.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Scan,
    testing::Values(ScanCase{"PlcFrames", {}, {"plc -"}},
                    ScanCase{"TaggedStation", {"--tagged", "--station", "3"}, {"tagged 3"}},
                    ScanCase{"StationOutsideTheRange", {"--tagged", "--station", "9"}, {}}),
    [](const testing::TestParamInfo<ScanCase> &info) { return info.param.label; });

}  // namespace
}  // namespace host_test
