// Command-line parsing for velmora-host. Options start with "--" and may
// stand anywhere; everything else is the subcommand and its arguments, so
// that negative values ("-5") pass as arguments.
#include "tools/host/options.h"

#include "tools/host/host_error.h"

#include <functional>
#include <limits>

namespace velmora_host {
namespace {

constexpr int kMaxBlockLimit = 116;  // keeps every frame's one-byte length field in range
constexpr int kMaxStation = 255;     // stations travel as one byte
constexpr int kMaxTimeoutMs = 600000;

int IntValue(const QString &option, const QString &text, int low, int high) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || value < low || value > high) {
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
    if (!ok || value <= 0)
        Fail(kExitUsage, QString("%1 needs a positive number, not \"%2\"").arg(option, text));
    return value;
}

QString ChoiceValue(const QString &option, const QString &text, const QStringList &choices) {
    if (!choices.contains(text)) {
        Fail(kExitUsage, QString("%1 is one of %2, not \"%3\"").arg(option, choices.join(", "), text));
    }
    return text;
}

using Setter = std::function<void(HostOptions &, const QString &)>;

struct OptionEntry {
    const char *name;
    bool takesValue;
    Setter apply;
};

const QList<OptionEntry> &OptionTable() {
    static const int kMaxInt = std::numeric_limits<int>::max();
    static const QList<OptionEntry> table = {
        {"--lib", true, [](HostOptions &o, const QString &v) { o.driver.library = v; }},
        {"--block-limit", true,
         [](HostOptions &o, const QString &v) {
             o.driver.blockLimit = IntValue("--block-limit", v, 1, kMaxBlockLimit);
         }},
        {"--retry-limit", true,
         [](HostOptions &o, const QString &v) {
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
             o.intervalMs = IntValue("--interval", v, 50, kMaxTimeoutMs);
         }},
        {"--hex", false, [](HostOptions &o, const QString &) { o.hex = true; }},
    };
    return table;
}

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
    const int equals = name.indexOf('=');
    const bool inlineValue = equals > 0;
    if (inlineValue) {
        value = name.mid(equals + 1);
        name = name.left(equals);
    }
    const OptionEntry *entry = FindOption(name);
    if (!entry) Fail(kExitUsage, QString("unknown option %1 (see --help)").arg(name));
    if (!entry->takesValue) {
        if (inlineValue) Fail(kExitUsage, QString("%1 takes no value").arg(name));
        entry->apply(options, QString());
        return i + 1;
    }
    if (!inlineValue) {
        if (i + 1 >= arguments.size()) Fail(kExitUsage, QString("%1 needs a value").arg(name));
        value = arguments[++i];
    }
    entry->apply(options, value);
    return i + 1;
}

}  // namespace

HostOptions ParseOptions(const QStringList &arguments) {
    HostOptions options;
    QStringList positional;
    bool optionsEnded = false;
    for (int i = 0; i < arguments.size();) {
        const QString &argument = arguments[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
            ++i;
        } else if (!optionsEnded && argument.startsWith("--")) {
            i = ApplyOption(options, arguments, i);
        } else {
            positional << argument;
            ++i;
        }
    }
    if (positional.isEmpty()) Fail(kExitUsage, "no subcommand given (see --help)");
    options.command = positional.takeFirst();
    options.arguments = positional;
    return options;
}

QString UsageText() {
    return QStringLiteral(
        "usage: velmora-host SUBCOMMAND [ARGUMENTS] --port DEVICE [OPTIONS]\n"
        "\n"
        "subcommands:\n"
        "  watch                      live table of the variables and the link\n"
        "  read AREA ADDRESS COUNT    read a range in one read cycle and print it\n"
        "  write AREA ADDRESS VALUE.. write values online and wait for the PLC's answer\n"
        "  once AREA ADDRESS COUNT    one-time read; waits for the driver's callback\n"
        "  trace                      one line per frame and per reply\n"
        "\n"
        "ADDRESS is the driver's hexadecimal address text (areas 3 and 8 from 8000).\n"
        "\n"
        "driver:  --lib PATH  --block-limit N (64)  --retry-limit N (3)  --station N (0)\n"
        "         --multi-station  --tagged  --run-mode N (2, online)  --local-tag N (0)\n"
        "         --vars FILE (JSON variables)\n"
        "line:    --port DEVICE  --baud N (9600)  --parity none|even|odd|mark|space (none)\n"
        "         --data-bits 5..8 (8)  --stop-bits 1|1.5|2 (1)  --timeout MS (300)\n"
        "run:     --seconds S  --frames N  --cycles N  --interval MS (400)  --hex\n"
        "         --dump FILE (values of every variable at the end)\n"
        "         --summary FILE (the summary line, also written to FILE)\n"
        "\n"
        "exit codes: 0 ok, 1 communication failed, 2 usage, 3 driver library,\n"
        "            4 serial port, 5 variables file, 6 address refused\n");
}

}  // namespace velmora_host
