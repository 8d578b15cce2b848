// Command-line parsing for velmora-host. Options start with "--" (or are
// one of the short forms of mbpoll's habits, "-p") and may stand anywhere;
// everything else is the subcommand and its arguments, so that negative
// values ("-5") pass as arguments.
#include "tools/host/options.h"

#include "tools/common/files.h"

#include "tools/host/host_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <functional>
#include <limits>

namespace velmora_host {
namespace {

// A larger value is refused while parsing, before it can reach the driver.
constexpr int kMaxBlockLimit = 116;  // keeps every frame's one-byte length field in range
// Also the upper bound of --local-tag.
constexpr int kMaxStation = 255;     // stations travel as one byte
constexpr int kMaxTimeoutMs = 600000;
constexpr int kMaxRtsDelayMs = 1000;

// Both bounds are inclusive. Returns only a value in range and throws otherwise, so setters can
// assign the result directly.
int IntValue(const QString &option, const QString &text, int low, int high) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    // toInt gives 0 for text it cannot parse or that overflows, and 0 is allowed for several
    // options, so the range test alone would let such text through.
    if (!ok || value < low || value > high) {
        // The user's text is filled in last, so a % sequence in it cannot be taken for a
        // placeholder of a later arg.
        Fail(kExitUsage, QString("%1 needs a whole number from %2 to %3, not \"%4\"")
                             .arg(option)
                             .arg(low)
                             .arg(high)
                             .arg(text));
    }
    return value;
}

double SecondsValue(const QString &option, const QString &text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    // The finite test is needed besides the sign test: "inf" is positive, and "nan" compares false
    // with everything, so neither would be caught by value <= 0.
    if (!ok || !std::isfinite(value) || value <= 0)
        Fail(kExitUsage, QString("%1 needs a positive finite number, not \"%2\"").arg(option, text));
    return value;
}

// The match is exact and case-sensitive, so Even is refused where even is accepted. The text is
// returned unchanged to let a setter check and store in one expression.
QString ChoiceValue(const QString &option, const QString &text, const QStringList &choices) {
    if (!choices.contains(text)) {
        Fail(kExitUsage, QString("%1 is one of %2, not \"%3\"").arg(option, choices.join(", "), text));
    }
    return text;
}

using Setter = std::function<void(HostOptions &, const QString &)>;

// One long option: its full name with the dashes, whether it needs a value, and the function that
// checks the value and stores it in HostOptions.
struct OptionEntry {
    const char *name;
    // When false, ApplyOption refuses "--name=value" and calls the setter with an empty string,
    // which it ignores.
    bool takesValue;
    Setter apply;
};

// The one list of long options; short forms are translated into these names. Setters run in the
// order typed, so the last of a repeated option wins, and --hex after --format text gives hex. A
// setter sees only its own value; rules between options belong at the end of ParseOptions.
const QList<OptionEntry> &OptionTable() {
    // Static, so that the lambdas below can use it without a capture.
    static const int kMaxInt = std::numeric_limits<int>::max();
    static const QList<OptionEntry> table = {
        {"--lib", true, [](HostOptions &o, const QString &v) { o.driver.library = v; }},
        {"--block-limit", true,
         [](HostOptions &o, const QString &v) {
             o.driver.blockLimit = IntValue("--block-limit", v, 1, kMaxBlockLimit);
         }},
        {"--retry-limit", true,
         [](HostOptions &o, const QString &v) {
             // Zero is accepted here, unlike for the block limit, which starts at 1.
             o.driver.retryLimit = IntValue("--retry-limit", v, 0, kMaxInt);
         }},
        {"--station", true,
         [](HostOptions &o, const QString &v) {
             o.driver.station = IntValue("--station", v, 0, kMaxStation);
         }},
        {"--multi-station", false, [](HostOptions &o, const QString &) { o.driver.multiStation = true; }},
        {"--tagged", false, [](HostOptions &o, const QString &) { o.driver.tagged = true; }},
        {"--run-mode", true,
         [](HostOptions &o, const QString &v) { o.driver.runMode = IntValue("--run-mode", v, 0, kMaxInt); }},
        {"--local-tag", true,
         [](HostOptions &o, const QString &v) {
             o.driver.localTag = IntValue("--local-tag", v, 0, kMaxStation);
         }},
        {"--port", true, [](HostOptions &o, const QString &v) { o.line.port = v; }},
        {"--baud", true,
         [](HostOptions &o, const QString &v) { o.line.baud = IntValue("--baud", v, 1, kMaxInt); }},
        {"--parity", true,
         [](HostOptions &o, const QString &v) {
             o.line.parity = ChoiceValue("--parity", v, {"none", "even", "odd", "mark", "space"});
         }},
        {"--data-bits", true,
         [](HostOptions &o, const QString &v) { o.line.dataBits = IntValue("--data-bits", v, 5, 8); }},
        {"--stop-bits", true,
         [](HostOptions &o, const QString &v) {
             o.line.stopBits = ChoiceValue("--stop-bits", v, {"1", "1.5", "2"});
         }},
        {"--timeout", true,
         [](HostOptions &o, const QString &v) {
             o.line.timeoutMs = IntValue("--timeout", v, 1, kMaxTimeoutMs);
         }},
        {"--vars", true, [](HostOptions &o, const QString &v) { o.varsFile = v; }},
        {"--dump", true, [](HostOptions &o, const QString &v) { o.dumpFile = v; }},
        {"--summary", true, [](HostOptions &o, const QString &v) { o.summaryFile = v; }},
        {"--seconds", true,
         [](HostOptions &o, const QString &v) { o.seconds = SecondsValue("--seconds", v); }},
        {"--frames", true,
         [](HostOptions &o, const QString &v) { o.frames = IntValue("--frames", v, 1, kMaxInt); }},
        {"--cycles", true,
         [](HostOptions &o, const QString &v) { o.cycles = IntValue("--cycles", v, 1, kMaxInt); }},
        {"--interval", true,
         [](HostOptions &o, const QString &v) {
             // The lower bound keeps the refresh at 20 times a second or fewer. The read period,
             // --poll, may be 0 instead.
             o.intervalMs = IntValue("--interval", v, 50, kMaxTimeoutMs);
         }},
        {"--hex", false, [](HostOptions &o, const QString &) { o.format.format = Format::Hex; }},
        {"--format", true,
         [](HostOptions &o, const QString &v) {
             // Stores only the format and leaves the word order alone, so --format and
             // --word-order can be given in either order.
             if (!ParseFormat(v, &o.format.format))
                 Fail(kExitUsage, QString("--format is one of %1, not \"%2\"").arg(FormatNames(), v));
         }},
        {"--word-order", true,
         [](HostOptions &o, const QString &v) {
             if (!ParseWordOrder(v, &o.format.order))
                 Fail(kExitUsage, QString("--word-order is low-first or high-first, not \"%1\"").arg(v));
         }},
        {"--poll", true,
         [](HostOptions &o, const QString &v) { o.pollMs = IntValue("--poll", v, 0, kMaxTimeoutMs); }},
        {"--log", true, [](HostOptions &o, const QString &v) { o.logFile = v; }},
        {"--log-format", true,
         [](HostOptions &o, const QString &v) {
             o.logFormat = ChoiceValue("--log-format", v, {"csv", "json"});
         }},
        {"--append", false, [](HostOptions &o, const QString &) { o.appendLog = true; }},
        {"--force", false, [](HostOptions &o, const QString &) { o.forceLog = true; }},
        {"--trace", true, [](HostOptions &o, const QString &v) { o.traceFile = v; }},
        {"--report", true, [](HostOptions &o, const QString &v) { o.reportFile = v; }},
        {"--report-vars", true,
         [](HostOptions &o, const QString &v) { o.reportVars = v.split(',', Qt::SkipEmptyParts); }},
        {"--title", true, [](HostOptions &o, const QString &v) { o.reportTitle = v; }},
        {"--site", true, [](HostOptions &o, const QString &v) { o.reportSite = v; }},
        {"--full", false, [](HostOptions &o, const QString &) { o.full = true; }},
        {"--lines", false, [](HostOptions &o, const QString &) { o.lines = true; }},
        {"--rs485", false, [](HostOptions &o, const QString &) { o.line.rs485 = true; }},
        {"--rts-delay", true,
         [](HostOptions &o, const QString &v) {
             o.line.rtsDelayMs = IntValue("--rts-delay", v, 0, kMaxRtsDelayMs);
         }},
    };
    return table;
}

// Names must match in full; abbreviations are not completed. The pointer stays valid after the
// return because it points into the static table.
const OptionEntry *FindOption(const QString &name) {
    for (const OptionEntry &entry : OptionTable()) {
        if (name == QLatin1String(entry.name)) return &entry;
    }
    return nullptr;
}

// Applies one "--name" or "--name=value" at position i; returns the next position.
int ApplyOption(HostOptions &options, const QStringList &arguments, int i) {
    QString name = arguments[i];
    QString value;
    // Only the first equals sign splits, so a value may contain more of them: "--title=a=b" gives
    // the value "a=b".
    const int equals = name.indexOf('=');
    // Kept as a flag because the value itself may be empty: "--baud=" passes an empty text to the
    // setter, which refuses it, and does not take the next argument.
    const bool inlineValue = equals > 0;
    if (inlineValue) {
        value = name.mid(equals + 1);
        name = name.left(equals);
    }
    const OptionEntry *entry = FindOption(name);
    if (!entry) Fail(kExitUsage, QString("unknown option %1 (see --help)").arg(name));
    if (!entry->takesValue) {
        // Refused rather than ignored, so that "--append=no" is not taken for --append.
        if (inlineValue) Fail(kExitUsage, QString("%1 takes no value").arg(name));
        entry->apply(options, QString());
        return i + 1;
    }
    if (!inlineValue) {
        if (i + 1 >= arguments.size()) Fail(kExitUsage, QString("%1 needs a value").arg(name));
        // The next argument is the value whatever it looks like, even with leading dashes. The
        // index moves here as well, so the return below skips both.
        value = arguments[++i];
    }
    entry->apply(options, value);
    return i + 1;
}

// Short forms as users of mbpoll and modpoll type them: "-p DEVICE" is
// "--port DEVICE", "-1" is "--cycles 1"; "-o FILE" is the report's output
// ("report INPUT... -o FILE"), the same as "--report FILE".
struct ShortOption {
    const char *name;
    const char *longName;
    const char *value;  // a fixed value, or nullptr when the next argument is it
};

// Each longName has to match an entry of OptionTable, or the short form fails as an unknown
// option. Case matters: -p is the port and -P the parity.
const QList<ShortOption> &ShortOptions() {
    static const QList<ShortOption> table = {
        {"-p", "--port", nullptr},    {"-b", "--baud", nullptr},   {"-P", "--parity", nullptr},
        {"-t", "--timeout", nullptr}, {"-l", "--poll", nullptr},   {"-a", "--station", nullptr},
        {"-1", "--cycles", "1"},      {"-o", "--report", nullptr},
    };
    return table;
}

// "-x" options begin with a letter or are "-1"; "-1" is a value where write
// takes its values (after AREA and ADDRESS), like any other negative number.
bool IsShortOption(const QString &argument, const QStringList &positional) {
    // The length test guards the access to the second character. A lone "-" is therefore
    // positional, and anything with two dashes is left to the long options.
    if (argument.size() < 2 || argument[0] != '-' || argument[1] == '-') return false;
    // The count includes the subcommand itself, which is still in the list. In "write 7 0 -1"
    // three entries stand before it, so -1 is a value to write; in "read 7 0 4 -1" it means one
    // cycle.
    if (argument == "-1") return !(positional.value(0) == "write" && positional.size() >= 3);
    // Other negative numbers such as -5 have a digit here and stay arguments.
    return argument[1].isLetter();
}

// Applies the short option at position i as its long form; returns the next position.
int ApplyShortOption(HostOptions &options, const QStringList &arguments, int i) {
    for (const ShortOption &option : ShortOptions()) {
        if (arguments[i] != QLatin1String(option.name)) continue;
        if (option.value) {
            // Runs on a two-entry list of its own, so the position it returns means nothing here;
            // only the one short argument is consumed.
            ApplyOption(options, {option.longName, option.value}, 0);
            return i + 1;
        }
        // At the end of the line mid() gives an empty list, and ApplyOption then reports that the
        // long option needs a value. For "-b 19200" the list is --baud, 19200, and parsing goes on
        // two places later.
        ApplyOption(options, QStringList{option.longName} + arguments.mid(i + 1, 1), 0);
        return i + 2;
    }
    // Reached for a letter that is not in the table. Fail does not return, so the function needs
    // no return value here.
    Fail(kExitUsage, QString("unknown option %1 (see --help)").arg(arguments[i]));
}

}  // namespace

// One pass sorts the arguments into options and positionals, then the rules that involve several
// options are checked. These wait until the loop is over because options may stand in any order.
// Any violation throws, so a returned HostOptions has passed them all.
HostOptions ParseOptions(const QStringList &arguments) {
    HostOptions options;
    QStringList positional;
    bool optionsEnded = false;
    for (int i = 0; i < arguments.size();) {
        const QString &argument = arguments[i];
        // Tested before the prefix check below, which "--" would match too. After it everything is
        // positional, so values that look like options can be passed.
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
            ++i;
        } else if (!optionsEnded && argument.startsWith("--")) {
            i = ApplyOption(options, arguments, i);
        } else if (!optionsEnded && IsShortOption(argument, positional)) {
            i = ApplyShortOption(options, arguments, i);
        } else {
            // The list has to grow in step with the loop, since IsShortOption reads it to decide
            // what -1 means at this point.
            positional << argument;
            ++i;
        }
    }
    if (positional.isEmpty()) Fail(kExitUsage, "no subcommand given (see --help)");
    // Taking the subcommand off leaves only its own arguments, so options.arguments[0] is the AREA
    // for read and write.
    options.command = positional.takeFirst();
    options.arguments = positional;
    if (options.driver.multiStation && !options.driver.tagged) {
        Fail(kExitUsage, "--multi-station needs --tagged: PLC frames carry no station");
    }
    if (!options.logFormat.isEmpty() && options.logFile.isEmpty())
        Fail(kExitUsage, "--log-format needs --log FILE");
    // The report subcommand is exempt here and for the titles below, as it makes a report without
    // needing this option to show it.
    if (!options.reportVars.isEmpty() && options.reportFile.isEmpty() && options.command != "report")
        Fail(kExitUsage, "--report-vars needs --report FILE");
    // A trace file is enough for a title or site, unlike for --report-vars. If both are given
    // without a file, the message names --title.
    const bool titled = !options.reportTitle.isEmpty() || !options.reportSite.isEmpty();
    if (titled && options.reportFile.isEmpty() && options.traceFile.isEmpty() &&
        options.command != "report") {
        Fail(kExitUsage,
             QString("%1 needs --report FILE (or --trace FILE, which keeps it for a later report)")
                 .arg(options.reportTitle.isEmpty() ? "--site" : "--title"));
    }
    if ((options.appendLog || options.forceLog) && options.logFile.isEmpty())
        Fail(kExitUsage, QString("%1 needs --log FILE").arg(options.appendLog ? "--append" : "--force"));
    if (options.appendLog && options.forceLog) Fail(kExitUsage, "--append and --force exclude each other");
    // An explicit --log-format wins over the file name. Otherwise the suffix decides, in any case:
    // run.JSONL is json, while run.txt and a name without a suffix are csv. Without --log the
    // format stays empty.
    if (options.logFormat.isEmpty() && !options.logFile.isEmpty()) {
        const QString suffix = QFileInfo(options.logFile).suffix().toLower();
        options.logFormat = suffix == "json" || suffix == "jsonl" ? "json" : "csv";
    }
    return options;
}

// Called by Main once the subcommand is known and before the session is made. It throws at the
// first path that fails, in the order of the list.
void CheckOutputFiles(const HostOptions &options) {
    const QList<std::pair<const char *, QString>> files = {{"--dump", options.dumpFile},
                                                           {"--summary", options.summaryFile},
                                                           {"--log", options.logFile},
                                                           {"--trace", options.traceFile},
                                                           {"--report", options.reportFile}};
    for (const auto &[option, path] : files) {
        // Options that were not given have empty paths. The "-" exception holds for --trace alone;
        // for the other options it is checked like any file name.
        if (path.isEmpty() || (path == "-" && QString(option) == "--trace")) continue;
        if (!velmora_tools::Writable(path))
            Fail(kExitUsage, QString("%1 %2: cannot be written").arg(option, path));
    }
    const QFileInfo log(options.logFile);
    // Only a regular file with content needs a decision from the user. An empty file holds nothing
    // to lose, and a device or pipe is not a regular file.
    if (!options.logFile.isEmpty() && log.isFile() && log.size() > 0 && !options.appendLog &&
        !options.forceLog) {
        Fail(kExitUsage, QString("--log %1: the file exists; --append adds to it, --force replaces it")
                             .arg(options.logFile));
    }
}

// Ends with a newline, as Main puts the driver's line right after it. qVersion() gives the Qt
// library in use at run time, which can differ from the one built against.
QString VersionText() {
    return QString("velmora-host %1 (Qt %2)\n").arg(QStringLiteral(VELMORA_VERSION), qVersion());
}

// Written by hand, not generated from the tables. A change to an option, its default, the area
// sizes in host_areas.h, the ranges of ParseWords or the ExitCode values has to be repeated here.
QString UsageText() {
    return QStringLiteral(
        "usage: velmora-host SUBCOMMAND [ARGUMENTS] --port DEVICE [OPTIONS]\n"
        "\n"
        "subcommands:\n"
        "  watch [VARIABLE...]           live table of the variables and the link\n"
        "  read AREA ADDRESS COUNT       read a range and print it once every block is answered\n"
        "  write AREA ADDRESS VALUE...   write values online, wait until the PLC acknowledged them\n"
        "  once AREA ADDRESS COUNT       one-time read; waits for the driver's callback\n"
        "  trace [VARIABLE...]           one line per frame and per reply\n"
        "  scan [FIRST-LAST]             first contact: tries frame families, bauds, parities, stations\n"
        "  report INPUT... -o FILE       a commissioning report (HTML) from the traces and logs of a run\n"
        "\n"
        "AREA is 0 to 10: areas 0 to 6 hold bits, 7 to 10 hold 16-bit words. Points per\n"
        "area: 0: 2048, 1: 2048, 2: 4096, 3: 33280, 4: 4096, 5: 1024, 6: 1024 bits;\n"
        "7: 8192, 8: 33280, 9: 1024, 10: 1024 words.\n"
        "ADDRESS is hexadecimal, with or without 0x (areas 3 and 8 from 8000); outputs\n"
        "show addresses as AREA:0xADDRESS. COUNT counts points (bits or words); 32-bit\n"
        "formats take two words per value.\n"
        "VARIABLE is AREA:ADDRESS[:COUNT][:FORMAT], e.g. 7:0:4 8:8010 1:20:16 7:40:2:f32.\n"
        "\n"
        "driver:  --lib PATH (default: beside the program, then the build tree)\n"
        "         --block-limit N (64)  --retry-limit N (3)  -a, --station N (0)\n"
        "         --multi-station (with --tagged)  --tagged  --run-mode N (2, online)\n"
        "         --local-tag N (0)  --vars FILE (JSON variables)\n"
        "line:    -p, --port DEVICE  -b, --baud N (9600)\n"
        "         -P, --parity none|even|odd|mark|space (none)  --data-bits 5..8 (8)\n"
        "         --stop-bits 1|1.5|2 (1)  -t, --timeout MS (300)\n"
        "         --rs485 (RTS on while sending)  --rts-delay MS (0, before and after a frame)\n"
        "run:     --seconds S  --frames N  --cycles N (read passes)  -1 (= --cycles 1, poll once)\n"
        "         -l, --poll MS (0; the period from one read pass's start to the next)\n"
        "         --interval MS (400, watch refresh)\n"
        "values:  --format u16|s16|u32|s32|f32|hex|text (u16)  --hex (= --format hex)\n"
        "         --word-order low-first|high-first (low-first, for 32-bit values)\n"
        "         --full (watch lines with whole arrays)  --lines (read, once: a value a line)\n"
        "         ranges: u16 0..65535, s16 -32768..32767, u32 0..4294967295,\n"
        "         s32 -2147483648..2147483647 (0x hex: the bits), f32 a finite float,\n"
        "         text printable ASCII (two characters a word, NUL shown as \\0)\n"
        "files:   --dump FILE (values of every variable at the end)\n"
        "         --summary FILE (the summary line, also written to FILE)\n"
        "         --log FILE (a row per read pass; CSV, or JSON lines for .json/.jsonl)\n"
        "         --log-format csv|json  --append (add to an existing log)  --force (replace it)\n"
        "         --trace FILE|- (every frame and reply, any subcommand)\n"
        "         -o, --report FILE (the commissioning report, HTML, at the end of the run)\n"
        "         --report-vars NAME,... (the variables it charts; default the first few)\n"
        "         --title TEXT  --site TEXT (the report's title and site line)\n"
        "         --version  -h, --help\n"
        "\n"
        "values never read show as -, values not read again since a lost link or a\n"
        "dropped frame are marked stale.\n"
        "\n"
        "exit codes: 0 ok, 1 communication failed, 2 usage, 3 driver library,\n"
        "            4 serial port (also: in use), 5 variables file, 6 address refused,\n"
        "            7 link lost during the run, 130 interrupted (read, write, once)\n");
}

}  // namespace velmora_host
