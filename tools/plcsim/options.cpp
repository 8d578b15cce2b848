// Command-line parsing and the checks on each value.
#include "tools/plcsim/options.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>

namespace plcsim {

namespace {

const char *const kDescription =
    "Simulates a PLC on a serial line for the velmora driver.\n"
    "Prints the path a host should open as its first line, serves until SIGINT,\n"
    "SIGTERM or --max-frames, then prints\n"
    "  stats received=R answered=A bad=B dropped=D corrupted=C truncated=T noise=N\n"
    "        swapped=S late=L slow=W [other_station=O]\n"
    "as its last line (answered: frames the PLC replied to, faults included;\n"
    "bad: frames it ignored; late: held back past --late-ms, slow: less;\n"
    "with --station, other_station: frames for other stations, unanswered).\n"
    "SIGUSR1 makes it calm: no more faults, delays or churn, the memory holds\n"
    "still. With --baud on a pseudo-terminal the replies come at the pace of\n"
    "that line. Exit codes: 0 stopped, 1 link or file failure (also a --dump\n"
    "FILE that cannot be written, checked at start), 2 bad arguments.";

struct Parsed {
    QCommandLineParser parser;
    QString error;

    QString value(const char *name) const { return parser.value(QLatin1String(name)); }
    bool has(const char *name) const { return parser.isSet(QLatin1String(name)); }
    void fail(const char *name, const char *what) {
        if (error.isEmpty()) error = QStringLiteral("--%1: %2").arg(QLatin1String(name), QLatin1String(what));
    }
    double probability(const char *name) {
        if (!has(name)) return 0;
        bool ok = false;
        const double p = value(name).toDouble(&ok);
        if (!ok || !(p >= 0 && p <= 1)) fail(name, "expects a probability from 0 to 1");
        return ok ? p : 0;
    }
    quint64 number(const char *name, quint64 fallback, quint64 max) {
        if (!has(name)) return fallback;
        bool ok = false;
        const quint64 n = value(name).toULongLong(&ok, 0);
        if (!ok || n > max) fail(name, "expects a whole number in range");
        return ok ? n : fallback;
    }
};

void AddOptions(QCommandLineParser &p) {
    p.setApplicationDescription(QLatin1String(kDescription));
    p.addHelpOption();
    p.addVersionOption();
    p.addOptions({
        {"port", "Open a real serial DEVICE instead of a pseudo-terminal.", "DEVICE"},
        {"link", "Also make PATH a symlink to the pseudo-terminal (removed at exit).", "PATH"},
        {"baud", "Baud rate (default 9600); on a pseudo-terminal, replies are paced at it.", "N"},
        {"data-bits", "Data bits, 5 to 8 (default 8).", "N"},
        {"parity", "Parity: none, even, odd, mark or space (default none).", "P"},
        {"stop-bits", "Stop bits: 1, 1.5 or 2 (default 1).", "S"},
        {"turnaround", "The PLC's pause between a request and its reply (default 0).", "MS"},
        {"tagged", "Speak the tagged frames, one memory per station."},
        {"station",
         "With --tagged, answer only station N (0 to 255), silent to the others as a real PLC is; "
         "default every station.",
         "N"},
        {"demo", "Moving values: area 7 words 0 (counter) and 1 (sine), area 2 point 0 (blink)."},
        {"fill", "Fill every station's memory with pseudo-random values from SEED + station.", "SEED"},
        {"seed", "Seed of the fault draws (default 1).", "N"},
        {"drop", "Probability of sending no reply.", "P"},
        {"corrupt", "Probability of changing one byte of a reply.", "P"},
        {"truncate", "Probability of cutting a reply short.", "P"},
        {"noise", "Probability of stray bytes before a reply.", "P"},
        {"swap",
         "Probability of two adjacent data bytes of a read reply trading places (the check bytes "
         "stay right).",
         "P"},
        {"late", "Probability of a reply held back for MS/2 to 3*MS/2 (MS from --late-ms).", "P"},
        {"late-ms", "Centre of a late reply's delay; set it to the host's timeout (default 300).", "MS"},
        {"churn", "Probability that the bytes an answered read covered get new values afterwards.", "P"},
        {"delay", "Delay every reply by MS milliseconds.", "MS"},
        {"dump", "Write the memory to FILE at exit.", "FILE"},
        {"max-frames", "Stop after N frames.", "N"},
    });
}

}  // namespace

double BitsPerCharacter(const Options &options) {
    const double parity = options.parity == "none" ? 0 : 1;
    return 1 + options.dataBits + parity + options.stopBits.toDouble();
}

bool ParseOptions(const QStringList &arguments, Options *o, QString *message, int *exitCode) {
    constexpr quint64 kMaxBaud = 10000000;
    constexpr quint64 kMaxDelayMs = 600000;
    constexpr double kRoundingSlack = 1e-9;
    constexpr quint64 kMaxDataBits = 8;
    constexpr int kMinDataBits = 5;
    constexpr quint64 kMaxStation = 255;
    Parsed in;
    AddOptions(in.parser);
    if (!in.parser.parse(arguments)) in.error = in.parser.errorText();
    if (in.error.isEmpty() && in.has("help")) {
        *message = in.parser.helpText();
        *exitCode = kExitOk;
        return false;
    }
    if (in.error.isEmpty() && in.has("version")) {
        *message =
            QStringLiteral("velmora-plcsim %1 (Qt %2)").arg(QStringLiteral(VELMORA_VERSION), qVersion());
        *exitCode = kExitOk;
        return false;
    }
    if (in.error.isEmpty() && !in.parser.positionalArguments().isEmpty()) in.error = "unexpected arguments";
    o->port = in.value("port");
    o->link = in.value("link");
    o->baud = qint32(in.number("baud", 9600, kMaxBaud));
    o->paced = in.has("baud");
    o->dataBits = int(in.number("data-bits", 8, kMaxDataBits));
    if (in.has("data-bits") && o->dataBits < kMinDataBits) in.fail("data-bits", "expects 5 to 8");
    o->parity = in.has("parity") ? in.value("parity") : QStringLiteral("none");
    if (!QStringList{"none", "even", "odd", "mark", "space"}.contains(o->parity))
        in.fail("parity", "expects none, even, odd, mark or space");
    o->stopBits = in.has("stop-bits") ? in.value("stop-bits") : QStringLiteral("1");
    if (!QStringList{"1", "1.5", "2"}.contains(o->stopBits)) in.fail("stop-bits", "expects 1, 1.5 or 2");
    o->turnaroundMs = int(in.number("turnaround", 0, kMaxDelayMs));
    o->tagged = in.has("tagged");
    o->station = in.has("station") ? int(in.number("station", 0, kMaxStation)) : -1;
    if (in.has("station") && !o->tagged) in.fail("station", "needs --tagged: PLC frames carry no station");
    o->demo = in.has("demo");
    o->fill = in.has("fill");
    o->fillSeed = quint32(in.number("fill", 0, 0xFFFFFFFFu));
    o->seed = in.number("seed", 1, ~quint64(0));
    o->rates = {in.probability("drop"),
                in.probability("corrupt"),
                in.probability("truncate"),
                in.probability("noise"),
                in.probability("swap"),
                in.probability("late"),
                int(in.number("late-ms", 300, kMaxDelayMs))};
    o->delayMs = int(in.number("delay", 0, kMaxDelayMs));
    o->churn = in.probability("churn");
    o->dump = in.value("dump");
    o->maxFrames = in.number("max-frames", 0, ~quint64(0));
    if (in.error.isEmpty() && o->baud == 0) in.error = "--baud: must be above 0";
    if (in.error.isEmpty() && !o->port.isEmpty() && !o->link.isEmpty())
        in.error = "--link makes sense only with a pseudo-terminal, not with --port";
    const FaultRates &r = o->rates;
    if (in.error.isEmpty() &&
        r.drop + r.corrupt + r.truncate + r.noise + r.swap + r.late > 1 + kRoundingSlack)
        in.error = "the fault probabilities add up to more than 1";
    if (in.error.isEmpty()) return true;
    *message = in.error + "\nTry 'velmora-plcsim --help'.";
    *exitCode = kExitUsage;
    return false;
}

}  // namespace plcsim
