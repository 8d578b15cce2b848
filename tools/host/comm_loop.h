// The host's communication loop: ComCommunication, send, gather the reply,
// DataCom, and the counts per station that watch and the summary show.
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
};

// One frame and its reply, as the trace shows them.
struct ExchangeRecord {
    QByteArray frame;
    QByteArray reply;
    VarInfo request;  // the frame's own copy of its request
    int resultCode = 0;
    qint64 atMs = 0;
};

enum class Turn { kExchanged, kIdle, kLinkDown };

bool IsAccepted(int resultCode);
bool IsDrop(int resultCode);

class CommLoop {
public:
    CommLoop(DriverBinding &driver, SerialLink &link);

    // One turn of the loop; idles briefly when the driver has nothing to send.
    Turn Step();

    std::function<void(const ExchangeRecord &)> onExchange;
    std::function<void(const QString &)> onLinkEvent;

    const QMap<int, StationStats> &Stations() const { return stations; }
    StationStats Totals() const;
    qint64 Cycles() const { return cycles; }
    double CycleMs() const { return cycles ? lastCycleAtMs / cycles : 0.0; }
    double LastCycleMs() const { return lastCycleMs; }
    qint64 ElapsedMs() const { return clock.elapsed(); }
    double FramesPerSecond(qint64 frames) const;
    // The machine-readable last line of every subcommand.
    QString SummaryLine() const;

private:
    Turn RecoverLink();
    void NoteCycle();

    DriverBinding &driver;
    SerialLink &link;
    QMap<int, StationStats> stations;
    QElapsedTimer clock;
    qint64 cycles = 0;
    double lastCycleAtMs = 0;
    double lastCycleMs = 0;
    bool linkDownReported = false;
};

}  // namespace velmora_host
