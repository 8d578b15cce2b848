// velmora-plcsim: a PLC on a pseudo-terminal or a serial device, answering
// the driver's frames until stopped.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

#include "tools/plcsim/link.h"
#include "tools/plcsim/options.h"
#include "tools/plcsim/server.h"

namespace {

using namespace plcsim;

constexpr qint64 kSilenceMs = 50;  // a partial frame older than this is dropped
constexpr int kIdleWaitMs = 100;
constexpr int kSleepStepMs = 10;
constexpr int kDrainMs = 1000;

void Say(const QString &text) {
    std::fprintf(stderr, "velmora-plcsim: %s\n", text.toLocal8Bit().constData());
}

void PrintLine(const QByteArray &line) {
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Sleeps, waking early when a stop is requested.
void Pause(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms && !StopRequested()) {
        const qint64 left = ms - clock.elapsed();
        struct timespec step {
            0, long(qMin<qint64>(left, kSleepStepMs)) * 1000000L
        };
        nanosleep(&step, nullptr);
    }
}

void Serve(Link &link, Server &server) {
    QElapsedTimer clock;
    clock.start();
    qint64 lastByteAt = 0;
    while (!StopRequested() && !server.done()) {
        if (CalmRequested() && !server.calmed()) {
            server.calm();
            Say(QStringLiteral("calm: no more faults, delays or churn after %1 frames").arg(server.plc().received()));
        }
        const qint64 quiet = clock.elapsed() - lastByteAt;
        const int wait = server.hasPartialFrame() ? int(qMax<qint64>(1, kSilenceMs - quiet)) : kIdleWaitMs;
        const QByteArray bytes = link.read(wait);
        const qint64 now = clock.elapsed();
        if (bytes.isEmpty()) {
            if (server.hasPartialFrame() && now - lastByteAt >= kSilenceMs) server.silence();
            continue;
        }
        lastByteAt = now;
        for (const Delivery &reply : server.feed(bytes, now)) {
            if (reply.delayMs > 0) Pause(reply.delayMs);
            if (!link.write(reply.bytes)) Say(QStringLiteral("a reply could not be sent"));
        }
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
    InstallStopHandlers();
    QString error;
    const std::unique_ptr<Link> link = options.port.isEmpty()
                                           ? OpenPty(options.link, options.baud, &error)
                                           : OpenSerial(options.port, options.baud, &error);
    if (!link) {
        Say(error);
        return kExitFailure;
    }
    PrintLine(link->hostPath().toLocal8Bit());
    Say(QStringLiteral("serving %1 frames on %2").arg(options.tagged ? "tagged" : "PLC", link->hostPath()));

    Server server(options);
    Serve(*link, server);
    link->drain(kDrainMs);
    const bool dumped = options.dump.isEmpty() || WriteDump(options.dump, server.plc());
    PrintLine(server.statsLine());
    return dumped ? kExitOk : kExitFailure;
}
