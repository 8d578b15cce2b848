// The host's communication loop: ComCommunication, send, gather the reply,
// DataCom, and the counts per station that watch and the summary show.
// PLC frames carry no address, so a reply that comes after the timeout would
// pass for the next request's: after a reply that failed, nothing is sent
// until the line has been quiet for the reply timeout.
#pragma once

#include "tools/host/driver_binding.h"
#include "tools/host/serial_link.h"

#include <QElapsedTimer>
#include <QMap>

#include <functional>

namespace velmora_host {

struct StationStats {
    qint64 frames = 0;
    qint64 accepted = 0;
    qint64 retries = 0;  // result code 0: rejected, sent again
    qint64 drops = 0;    // failure codes: given up after the retries
    qint64 late = 0;     // replies that came after the timeout, thrown away
};

// One frame and its reply, as the trace shows them.
struct ExchangeRecord {
    QByteArray frame;
    QByteArray reply;
    VarInfo request;  // the frame's own copy of its request
    int resultCode = 0;
    qint64 atMs = 0;
};

// kQuieting: a slice of the wait for a quiet line; kStopped: a stop request
// cut an exchange short, its reply is not judged.
enum class Turn { kExchanged, kIdle, kQuieting, kLinkDown, kStopped };

bool IsAccepted(int resultCode);
bool IsDrop(int resultCode);

class CommLoop {
public:
    CommLoop(DriverBinding &driver, SerialLink &link);

    // One turn of the loop; idles briefly when the driver has nothing to send.
    Turn Step();

    std::function<void(const ExchangeRecord &)> onExchange;
    std::function<void(const QString &)> onLinkEvent;
    // Bytes thrown away while waiting for a quiet line; `late` when they
    // follow a reply that timed out, otherwise the rest of a bad reply.
    std::function<void(const QByteArray &bytes, bool late)> onDiscard;

    const QMap<int, StationStats> &Stations() const { return stations; }
    StationStats Totals() const;
    qint64 Cycles() const { return cycles; }
    double CycleMs() const { return cycles ? lastCycleAtMs / cycles : 0.0; }
    double LastCycleMs() const { return lastCycleMs; }
    qint64 ElapsedMs() const { return clock.elapsed(); }
    double FramesPerSecond(qint64 frames) const;
    qint64 DiscardedBytes() const { return discardedBytes; }
    // The machine-readable last line of every subcommand.
    QString SummaryLine() const;
    // What to tell the user when the PLC answered late; empty when it never did.
    QString LateReport() const;

private:
    // The wait for a quiet line after a reply that failed.
    struct QuietWait {
        bool pending = false;
        bool afterTimeout = false;  // the reply was short: what comes now is a late reply
        bool lateCounted = false;
        int station = 0;
        QElapsedTimer quietFor;
    };

    Turn RecoverLink();
    Turn AwaitQuiet();
    void Discard(const QByteArray &bytes);
    QString LateAdvice() const;
    void NoteCycle();

    DriverBinding &driver;
    SerialLink &link;
    QMap<int, StationStats> stations;
    QElapsedTimer clock;
    qint64 cycles = 0;
    double lastCycleAtMs = 0;
    double lastCycleMs = 0;
    bool linkDownReported = false;
    QuietWait quiet;
    qint64 discardedBytes = 0;
    bool lateReported = false;
};

}  // namespace velmora_host
