// velmora-plcsim: a PLC on a pseudo-terminal or a serial device, answering
// the driver's frames until stopped.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <thread>

#include "tools/common/files.h"
#include "tools/plcsim/link.h"
#include "tools/plcsim/options.h"
#include "tools/plcsim/server.h"

namespace {

using namespace plcsim;

constexpr qint64 kSilenceMs = 50;  // a partial frame older than this is dropped
constexpr int kIdleWaitMs = 100;
constexpr int kDrainMs = 1000;
constexpr qint64 kNanosecondsPerMillisecond = 1000000;

void Say(const QString &text) {
    std::fprintf(stderr, "velmora-plcsim: %s\n", text.toLocal8Bit().constData());
}

void PrintLine(const QByteArray &line) {
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// A line of a given baud rate, played on a pseudo-terminal that has none:
// a request is over when its bytes would have arrived, and each reply byte
// goes out when it would have left the PLC.
class PacedLine {
public:
    PacedLine(const Options &options, const QElapsedTimer &serving)
        : clock(serving),
          nsPerCharacter(options.paced && options.port.isEmpty()
                             ? kNanosecondsPerSecond * BitsPerCharacter(options) / options.baud
                             : 0) {}

    // Bytes of a request came in at `at` (ns since start).
    void Received(int bytes, qint64 at) {
        if (requestBytes == 0) requestStart = at;
        requestBytes += bytes;
    }
    // When the request in hand has fully crossed the line.
    qint64 RequestEnd() const { return requestStart + qint64(requestBytes * nsPerCharacter); }
    void RequestDone() { requestBytes = 0; }

    // Sends the reply from `start` on, byte by byte at the line's pace.
    bool Send(Link &link, const QByteArray &reply, qint64 start) const {
        WaitUntil(start);
        if (nsPerCharacter <= 0) return link.write(reply);
        int sent = 0;
        while (sent < reply.size() && !StopRequested()) {
            const qint64 due = start + qint64((sent + 1) * nsPerCharacter);
            WaitUntil(due);
            const int ready =
                int(qMin<qint64>(reply.size(), qint64((clock.nsecsElapsed() - start) / nsPerCharacter)));
            const int count = qMax(1, ready - sent);
            if (!link.write(reply.mid(sent, count))) return false;
            sent += count;
        }
        return true;
    }

private:
    static constexpr double kNanosecondsPerSecond = 1e9;
    static constexpr qint64 kLongestSleepNs = 10000000;

    // Sleeps until `at` (ns since start), waking early on a stop request.
    void WaitUntil(qint64 at) const {
        for (qint64 left = at - clock.nsecsElapsed(); left > 0 && !StopRequested();
             left = at - clock.nsecsElapsed()) {
            std::this_thread::sleep_for(std::chrono::nanoseconds(qMin(left, kLongestSleepNs)));
        }
    }

    const QElapsedTimer &clock;
    const double nsPerCharacter;  // 0: no pacing
    qint64 requestStart = 0;
    int requestBytes = 0;
};

void Serve(Link &link, Server &server, const Options &options) {
    QElapsedTimer clock;
    clock.start();
    PacedLine line(options, clock);
    qint64 lastByteAt = 0;
    while (!StopRequested() && !server.done()) {
        if (CalmRequested() && !server.calmed()) {
            server.calm();
            Say(QStringLiteral("calm: no more faults, delays or churn after %1 frames")
                    .arg(server.plc().received()));
        }
        const qint64 quiet = clock.elapsed() - lastByteAt;
        const int wait = server.hasPartialFrame() ? int(qMax<qint64>(1, kSilenceMs - quiet)) : kIdleWaitMs;
        const QByteArray bytes = link.read(wait);
        const qint64 now = clock.elapsed();
        if (bytes.isEmpty()) {
            if (server.hasPartialFrame() && now - lastByteAt >= kSilenceMs) {
                server.silence();
                line.RequestDone();
            }
            continue;
        }
        lastByteAt = now;
        line.Received(bytes.size(), clock.nsecsElapsed());
        for (const Delivery &reply : server.feed(bytes, now)) {
            // The turnaround belongs to the line and stays when the PLC is calmed.
            const qint64 pauseNs = qint64(options.turnaroundMs + reply.delayMs) * kNanosecondsPerMillisecond;
            const qint64 start = qMax(line.RequestEnd(), clock.nsecsElapsed()) + pauseNs;
            if (!line.Send(link, reply.bytes, start)) Say(QStringLiteral("a reply could not be sent"));
        }
        if (!server.hasPartialFrame()) line.RequestDone();
    }
}

bool WriteDump(const QString &path, PlcModel &model) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(DumpText(model)) < 0) {
        Say(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    Options options;
    QString message;
    int exitCode = kExitOk;
    if (!ParseOptions(app.arguments(), &options, &message, &exitCode)) {
        std::fputs(message.toLocal8Bit().constData(), exitCode == kExitOk ? stdout : stderr);
        std::fputc('\n', exitCode == kExitOk ? stdout : stderr);
        return exitCode;
    }
    if (!options.dump.isEmpty() && !velmora_tools::Writable(options.dump)) {
        Say(QStringLiteral("--dump %1: cannot be written").arg(options.dump));
        return kExitFailure;
    }
    InstallStopHandlers();
    SharpenTimers();
    QString error;
    QString notice;
    const std::unique_ptr<Link> link = options.port.isEmpty()
                                           ? OpenPty(options.link, options, &error, &notice)
                                           : OpenSerial(options.port, options, &error);
    if (!link) {
        Say(error);
        return kExitFailure;
    }
    if (!notice.isEmpty()) Say(notice);
    PrintLine(link->hostPath().toLocal8Bit());
    Say(QStringLiteral("serving %1 frames on %2").arg(options.tagged ? "tagged" : "PLC", link->hostPath()));

    Server server(options);
    Serve(*link, server, options);
    link->drain(kDrainMs);
    const bool dumped = options.dump.isEmpty() || WriteDump(options.dump, server.plc());
    PrintLine(server.statsLine());
    return dumped ? kExitOk : kExitFailure;
}
