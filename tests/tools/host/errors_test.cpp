// What a user gets wrong ends in one clear line on stderr and the exit code
// for that kind of failure, before anything is sent.
#include "tests/tools/host/host_fixture.h"

#include <QFile>
#include <QtGlobal>

#include <dlfcn.h>
#include <sys/stat.h>

namespace host_test {
namespace {

// One row of the table that feeds HostError. The rows fill it by position, so a new member belongs
// at the end with a default, as prepare has; put anywhere else it would shift the values of the
// existing rows.
struct ErrorCase {
    const char *label;
    // A list and not one string, so that an empty argument or one holding a tab reaches the host
    // unchanged. The mark is replaced wherever it stands in an argument, so no argument can carry
    // a literal "@".
    QStringList arguments;  // "@" stands for the scratch directory
    // Null and empty differ here: {} is a null string and writes no file, while "{}" is a
    // two-character JSON object that is written.
    QString variables;      // content of @/vars.json, if any
    // In these rows 2 stands for the command line, 3 for the driver library, 4 for the port, 5 for
    // the variables and 6 for an address or range that is refused. Where the address came from
    // matters: 7FFF in area 3 from the variables file ends in 5, 10 in area 8 from the command
    // line in 6.
    int exitCode;
    // "@" is replaced here too, so a message can name the full path that the host prints.
    QString message;  // a part of the one stderr line
    // Gets the scratch directory and runs before the host starts; null where the row needs no file
    // besides vars.json.
    void (*prepare)(const QString &directory) = nullptr;
};

// A FIFO blocks the reader that opens it until a writer comes.
void MakeFifo(const QString &directory) {
    // The encoded name is a temporary that lives until the call returns, so the pointer into it
    // stays valid for mkfifo.
    mkfifo(QFile::encodeName(directory + "/fifo.json").constData(), 0600);
}

// Two mebibytes of spaces and a bracket: valid JSON, but no variables file.
void MakeHugeFile(const QString &directory) {
    QFile file(directory + "/huge.json");
    // The same "[]" in a small file is refused as an empty list (VariablesEmptyArray), so here
    // only the size can lead to "is larger than". The file is closed, and with that flushed, when
    // the function returns.
    if (file.open(QIODevice::WriteOnly)) file.write(QByteArray(2 << 20, ' ') + "[]");
}

// Puts a log in place before the run. Its row passes neither --append nor --force, so the host has
// to refuse the existing file.
void MakeOldLog(const QString &directory) {
    QFile file(directory + "/old.csv");
    if (file.open(QIODevice::WriteOnly)) file.write("time,cycle\n");
}

// The closing brace is left out so that a row can add keys first: kOneWord + ", \"count\": 2}" is
// a whole entry, and kOneWord + "}" the plain one.
const QString kOneWord = "{\"name\": \"a\", \"area\": 7, \"address\": \"0\"";

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ErrorCase; without it a failure would show the bytes of the struct.
void PrintTo(const ErrorCase &error, std::ostream *out) { *out << error.label; }

// A real shared library without the driver's exports: the Qt Core in use.
QString QtCoreLibrary() {
    Dl_info info{};
    // Finds the loaded object that holds the address of qVersion, a Qt Core function. This relies
    // on Qt being linked as a shared library: linked statically, the address would lie in the test
    // program itself.
    dladdr(reinterpret_cast<void *>(&qVersion), &info);
    return QString::fromLocal8Bit(info.dli_fname);
}

// No row creates @/none, and a port that does not open ends in 4. The rows that use this line
// expect 5, so they also check that the variables are judged before the port is opened.
const QString kWatch = "watch --vars @/vars.json --port @/none";
constexpr int kRefusalWaitMs = 20000;  // a refusal comes at once; a FIFO would block forever

// Splits at every space and drops empty parts, so it cannot express an empty argument or one with
// a space inside. TextEmpty and TextNotAscii spell out their lists, and LibraryWithoutExports
// appends its path unsplit.
QStringList Words(const QString &text) { return text.split(' ', Qt::SkipEmptyParts); }

const QList<ErrorCase> &ErrorCases() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The range rows go just one point too far: 17 words from hexadecimal 3F0 end at 400,
    // and two values from 3FF end at 400 as well.
    static const QList<ErrorCase> cases = {
        {"NoLibrary", Words("read 7 0 1 --port @/none --lib @/missing.so"), {}, 3, "does not exist"},
        {"NotALibrary", Words("read 7 0 1 --port @/none --lib @/vars.json"), "{}", 3, "does not load"},
        {"LibraryWithoutExports",
         Words("read 7 0 1 --port @/none") << "--lib" << QtCoreLibrary(),
         {},
         3,
         "lacks the export SetComInfo"},
        {"PortDoesNotOpen", Words("read 7 0 1 --port @/none"), {}, 4, "serial port @/none does not open"},
        {"VariablesMissing", Words(kWatch), {}, 5, "vars.json: cannot be read"},
        {"VariablesNotJson", Words(kWatch), "{\"variables\": [", 5, "not valid JSON at offset"},
        {"VariablesNoList", Words(kWatch), "{\"vars\": []}", 5, "needs a \"variables\" array"},
        {"EntryNotObject", Words(kWatch), "[{\"name\": \"a\", \"area\": 7, \"address\": \"0\"}, 5]", 5,
         "entry 2: must be an object"},
        {"EntryUnknownKey", Words(kWatch), "[{\"name\": \"a\", \"area\": 7, \"adress\": \"0\"}]", 5,
         "entry 1: unknown key \"adress\""},
        {"EntryWithoutAddress", Words(kWatch), "[{\"name\": \"a\", \"area\": 7}]", 5,
         "entry 1 (\"a\"): \"address\" is missing"},
        {"EntryAreaOutside", Words(kWatch), "[{\"name\": \"a\", \"area\": 11, \"address\": \"0\"}]", 5,
         "\"area\" must be a whole number from 0 to 10"},
        {"EntryAddressRefused", Words(kWatch), "[{\"name\": \"m\", \"area\": 3, \"address\": \"7FFF\"}]", 5,
         "entry 1 (\"m\"): the driver refuses address \"7FFF\" in area 3"},
        {"EntryPastAreaEnd", Words(kWatch),
         "[{\"name\": \"w\", \"area\": 9, \"address\": \"3F0\", \"count\": 17}]", 5,
         "run past the end of area 9"},
        {"EntryCountNotWhole", Words(kWatch),
         "[{\"name\": \"w\", \"area\": 7, \"address\": \"0\", \"count\": 2.5}]", 5,
         "\"count\" must be a whole number"},
        {"AddressRefused",
         Words("read 8 10 1 --port @/none"),
         {},
         6,
         "the driver refuses address \"10\" in area 8"},
        {"AddressNotHexadecimal",
         Words("once 7 12G 1 --port @/none"),
         {},
         6,
         "not a hexadecimal address text"},
        {"RangePastAreaEnd", Words("write 5 3FF 1 1 --port @/none"), {}, 6, "run past the end of area 5"},
        {"UnknownSubcommand", Words("fetch 7 0 1 --port @/none"), {}, 2, "unknown subcommand"},
        {"UnknownOption", Words("read 7 0 1 --speed 9600"), {}, 2, "unknown option --speed"},
        {"BadBitValue", Words("write 2 0 1 2 --port @/none"), {}, 2, "bit value \"2\" must be 0 or 1"},
        {"BlockLimitOutside",
         Words("read 7 0 1 --block-limit 0"),
         {},
         2,
         "--block-limit needs a whole number"},
        // Refused before the run: files that are no variables file.
        {"VariablesEmptyList", Words(kWatch), "{\"variables\": []}", 5, "the variables list is empty"},
        {"VariablesEmptyArray", Words(kWatch), "[]", 5, "the variables list is empty"},
        {"VariablesFifo",
         Words("watch --vars @/fifo.json --port @/none"),
         {},
         5,
         "is not a regular file",
         MakeFifo},
        {"VariablesDevice", Words("watch --vars /dev/zero --port @/none"), {}, 5, "is not a regular file"},
        {"VariablesHuge",
         Words("watch --vars @/huge.json --port @/none"),
         {},
         5,
         "is larger than",
         MakeHugeFile},
        {"VariablesTopLevelUnknownKey", Words(kWatch),
         "{\"variables\": [" + kOneWord + "}], \"varibles\": []}", 5, "unknown key \"varibles\""},
        {"NameWithControlCharacter", Words(kWatch),
         "[{\"name\": \"a\\u0007b\", \"area\": 7, \"address\": \"0\"}]", 5,
         "\"name\" must be a word of printable characters"},
        {"NameGivenTwice", Words(kWatch), "[" + kOneWord + "}, " + kOneWord + ", \"count\": 2}]", 5,
         "entry 2: the name \"a\" is given twice"},
        {"EntryUnknownFormat", Words(kWatch), "[" + kOneWord + ", \"format\": \"f64\"}]", 5,
         "\"format\" must be one of"},
        {"EntryFormatOddCount", Words(kWatch), "[" + kOneWord + ", \"format\": \"u32\", \"count\": 3}]", 5,
         "a 32-bit format needs an even count of words, not 3"},
        {"EntryFormatOnBits", Words(kWatch),
         "[{\"name\": \"b\", \"area\": 2, \"address\": \"0\", \"format\": \"f32\"}]", 5,
         "bit areas take no format"},
        // Refused before the run: options.
        {"SecondsInfinite",
         Words("read 7 0 1 --port @/none --seconds inf"),
         {},
         2,
         "--seconds needs a positive finite number, not \"inf\""},
        {"SecondsNotANumber",
         Words("read 7 0 1 --port @/none --seconds nan"),
         {},
         2,
         "--seconds needs a positive finite number, not \"nan\""},
        {"SecondsZero", Words("read 7 0 1 --port @/none --seconds 0"), {}, 2, "--seconds needs a positive"},
        {"SummaryUnwritable",
         Words("read 7 0 1 --port @/none --summary @/no/such/dir/s.txt"),
         {},
         2,
         "--summary @/no/such/dir/s.txt: cannot be written"},
        {"DumpIsADirectory",
         Words("read 7 0 1 --port @/none --dump @"),
         {},
         2,
         "--dump @: cannot be written"},
        {"LogUnwritable",
         Words("read 7 0 1 --port @/none --log @/no/such/dir/l.csv"),
         {},
         2,
         "--log @/no/such/dir/l.csv: cannot be written"},
        {"TraceUnwritable",
         Words("read 7 0 1 --port @/none --trace @/no/such/dir/t.txt"),
         {},
         2,
         "--trace @/no/such/dir/t.txt: cannot be written"},
        {"MultiStationWithPlcFrames",
         Words("read 7 0 1 --port @/none --multi-station"),
         {},
         2,
         "--multi-station needs --tagged: PLC frames carry no station"},
        {"UnknownFormat", Words("read 7 0 1 --port @/none --format float"), {}, 2, "--format is one of"},
        {"FormatOddCount",
         Words("read 7 0 3 --port @/none --format f32"),
         {},
         2,
         "a 32-bit format needs an even count of words, not 3"},
        {"FloatValueNotANumber",
         Words("write 7 0 x --port @/none --format f32"),
         {},
         2,
         "value \"x\" must be a finite number from"},
        {"UnknownWordOrder",
         Words("read 7 0 2 --port @/none --word-order middle"),
         {},
         2,
         "--word-order is low-first or high-first"},
        {"Signed16OutOfRange",
         Words("write 7 0 65535 --port @/none --format s16"),
         {},
         2,
         "value \"65535\" must be a whole number from -32768 to 32767 (s16)"},
        {"HexValueNotHex",
         Words("write 7 0 12G --port @/none --hex"),
         {},
         2,
         "value \"12G\" must be up to four hexadecimal digits, with or without 0x"},
        {"HexValueTooLong",
         Words("write 7 0 0x10000 --port @/none --format hex"),
         {},
         2,
         "value \"0x10000\" must be up to four hexadecimal digits"},
        {"Unsigned16Negative", Words("write 7 0 -1 --port @/none"), {}, 2, "from 0 to 65535 (u16)"},
        {"Signed32OutOfRange",
         Words("write 7 0 4000000000 --port @/none --format s32"),
         {},
         2,
         "from -2147483648 to 2147483647 (s32)"},
        {"Float32OutOfRange",
         Words("write 7 0 1e39 --port @/none --format f32"),
         {},
         2,
         "value \"1e39\" must be a finite number from -3.402823e+38 to 3.402823e+38 (f32)"},
        {"TextNotAscii",
         QStringList{"write", "7", "0", "a\tb", "--port", "@/none", "--format", "text"},
         {},
         2,
         "holds U+0009, which is not printable ASCII (text is written as ASCII"},
        {"TextEmpty",
         QStringList{"write", "7", "0", "", "--port", "@/none", "--format", "text"},
         {},
         2,
         "is empty: a text needs at least one character"},
        {"StationWithPlcFrames", Words(kWatch), "[" + kOneWord + ", \"station\": 3}]", 5,
         "\"a\" has station 3, which cannot be reached: without --multi-station every variable is read from "
         "--station 0 (PLC frames carry no station"},
        {"TwoStationsWithoutMultiStation",
         Words("watch --tagged --port @/none --vars " VELMORA_EXAMPLES_DIR "/two_stations.json"),
         {},
         5,
         "cannot be reached: without --multi-station"},
        {"FormatOnBitsOnTheCommandLine",
         Words("watch 2:0:1:u16 --port @/none"),
         {},
         2,
         "variable 2:0:1:u16: bit areas take no format, their points are 0 or 1"},
        {"EntryPlainFormatOnBits", Words(kWatch),
         "[{\"name\": \"b\", \"area\": 2, \"address\": \"0\", \"format\": \"u16\"}]", 5,
         "bit areas take no format"},
        // mbpoll's -o is the timeout: "-o 1" would leave an HTML file named 1.
        {"ReportNotHtml",
         Words("watch 7:0 --port @/none -o 1"),
         {},
         2,
         "-o/--report 1: a report is an HTML file, its name ends in .html or .htm; the reply timeout is -t "
         "MS here"},
        {"ReportOfFilesNotHtml",
         Words("report @/run.trace --report @/report.txt"),
         {},
         2,
         "a report is an HTML file, its name ends in .html or .htm"},
        {"LogExists",
         Words("read 7 0 1 --port @/none --log @/old.csv"),
         {},
         2,
         "--log @/old.csv: the file exists; --append adds to it, --force replaces it",
         MakeOldLog},
    };
    return cases;
}

// Joins the shared fixture with the parameter interface, so each row runs as a test of its own
// with its own fixture object.
struct HostError : HostTest, testing::WithParamInterface<ErrorCase> {};

TEST_P(HostError, EndsWithOneLineAndItsExitCode) {
    const ErrorCase &error = GetParam();
    if (error.prepare) error.prepare(Dir());
    // Tests for null and not for empty, so a row could also ask for a file without content.
    if (!error.variables.isNull()) {
        // Closed at the end of this block, so the content is on disk before the host reads it.
        QFile file(Dir() + "/vars.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(error.variables.toUtf8());
    }
    QStringList arguments;
    // Works on a copy, because replace() changes the string in place and the row is const.
    // "@/vars.json" becomes a path in the scratch directory, and a lone "@", as in
    // DumpIsADirectory, the directory itself.
    for (const QString &argument : error.arguments) arguments << QString(argument).replace("@", Dir());
    const HostRun run = RunHost(arguments, kRefusalWaitMs);
    // Stops here, since the exit code and output of a run that did not finish say nothing about
    // the refusal.
    ASSERT_TRUE(run.finished) << "refused only after a long wait, or never";
    EXPECT_EQ(run.exitCode, error.exitCode) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << run.out.join('\n').toStdString();
    // Without trimmed() the final newline would add an empty second line. Empty stderr still
    // splits into one empty string, passes the count and fails at the prefix check.
    const QStringList lines = run.err.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 1) << run.err.toStdString();
    EXPECT_TRUE(lines[0].startsWith("velmora-host: ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QString(error.message).replace("@", Dir()))) << lines[0].toStdString();
}

// GoogleTest takes only letters, digits and underscores in a test name and needs each name once,
// so the labels have to keep to that.
std::string ErrorName(const testing::TestParamInfo<ErrorCase> &info) { return info.param.label; }

INSTANTIATE_TEST_SUITE_P(Cases, HostError, testing::ValuesIn(ErrorCases()), ErrorName);

using RefusedWrite = HostTest;

// Unlike the rows above, this one gives the host a simulator that is ready, so the refusal cannot
// come from a port that fails to open.
TEST_F(RefusedWrite, AreaZeroIsNeverWrittenOnline) {
    Simulator simulator(Dir(), "plc", {});
    ASSERT_TRUE(simulator.Ready());
    const HostRun run = RunHost(QStringList{"write", "0", "5", "1"} + Line(simulator));
    EXPECT_EQ(run.exitCode, 6);
    EXPECT_TRUE(run.err.contains("area 0 is never written to the PLC")) << run.err.toStdString();
    // Read after the host has ended, so the count covers its whole run: zero frames means that the
    // write was refused before anything reached the line.
    EXPECT_EQ(simulator.Stop().value("received"), 0);
}

}  // namespace
}  // namespace host_test
