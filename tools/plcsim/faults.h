// Seeded fault injection on replies: at most one fault per reply. Drops,
// corruption, truncation and noise make the reply a host reads fail its
// length or check bytes; a late reply comes after the host's timeout (or
// just before it); a swap of two adjacent data bytes passes the check bytes,
// which an additive sum cannot tell from the right reply.
#pragma once

#include <QByteArray>

#include "tools/plcsim/random.h"

namespace plcsim {

// Probabilities from 0 to 1; they are taken in this order from one draw, so
// together they should not exceed 1.
struct FaultRates {
    double drop = 0;
    double corrupt = 0;
    double truncate = 0;
    double noise = 0;
    double swap = 0;
    double late = 0;
    int lateMs = 300;  // a late reply is held back from lateMs / 2 to 3 * lateMs / 2
};

enum class Fault { None, Drop, Corrupt, Truncate, Noise, Swap, Late };

struct Delivery {
    Fault fault = Fault::None;
    QByteArray bytes;  // what goes on the wire; empty for a drop
    int delayMs = 0;   // how long to hold the reply back first
};

class FaultInjector {
public:
    FaultInjector(const FaultRates &rates, quint64 seed);

    // What to send for this reply. An empty reply (a bad frame) stays empty
    // and draws nothing.
    Delivery apply(const QByteArray &reply);

    quint64 dropped() const { return counts[int(Fault::Drop)]; }
    quint64 corrupted() const { return counts[int(Fault::Corrupt)]; }
    quint64 truncated() const { return counts[int(Fault::Truncate)]; }
    quint64 noised() const { return counts[int(Fault::Noise)]; }
    quint64 swapped() const { return counts[int(Fault::Swap)]; }
    // Late replies held back past lateMs, and those held back less.
    quint64 late() const { return lateCount; }
    quint64 slow() const { return counts[int(Fault::Late)] - lateCount; }

    // No more faults from now on; the counts stay.
    void stop() { rates = FaultRates{}; }

private:
    Fault draw();
    QByteArray corrupt(const QByteArray &reply);
    QByteArray truncate(const QByteArray &reply);
    QByteArray noise(const QByteArray &reply);
    bool swap(QByteArray &reply);

    FaultRates rates;
    Random random;
    quint64 counts[int(Fault::Late) + 1] = {};
    quint64 lateCount = 0;
};

}  // namespace plcsim
