// The serving loop's state without its I/O: gathers bytes into frames,
// answers them, injects faults and keeps the counts.
#pragma once

#include <QByteArray>
#include <QList>

#include "tools/plcsim/faults.h"
#include "tools/plcsim/options.h"
#include "tools/plcsim/plc_model.h"

namespace plcsim {

// Moving values for --demo at a time in milliseconds since start.
void ApplyDemo(Memory &memory, qint64 elapsedMs);

class Server {
public:
    explicit Server(const Options &options);
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Takes received bytes; returns what to send, one entry per answered
    // frame (drops give nothing), each with the time to hold it back first.
    // Stops taking frames once done().
    QList<Delivery> feed(const QByteArray &bytes, qint64 elapsedMs);
    // From now on no faults, delays, churn or demo values: the line is clean
    // and the memory holds still, so that a host can read it in full.
    void calm();
    bool calmed() const { return quiet; }
    // The line went quiet: a partial frame is dropped.
    void silence() { pending.clear(); }
    bool hasPartialFrame() const { return !pending.isEmpty(); }
    bool done() const { return options.maxFrames != 0 && model.received() >= options.maxFrames; }

    PlcModel &plc() { return model; }
    QByteArray statsLine() const;

private:
    void churn();
    // A tagged frame for a station that --station does not serve.
    bool forOtherStation(const QByteArray &frame) const;

    Options options;
    PlcModel model;
    FaultInjector faults;
    Random churnRandom;
    bool quiet = false;
    QByteArray pending;
    quint64 otherStation = 0;  // frames for other stations, left unanswered
    qint64 now = 0;
};

}  // namespace plcsim
