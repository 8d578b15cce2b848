// Seeded fault injection on replies: at most one fault per reply, each one
// making the reply a host reads fail its length or check bytes.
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
};

enum class Fault { None, Drop, Corrupt, Truncate, Noise };

struct Delivery {
    Fault fault = Fault::None;
    QByteArray bytes;  // what goes on the wire; empty for a drop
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

private:
    Fault draw();
    QByteArray corrupt(const QByteArray &reply);
    QByteArray truncate(const QByteArray &reply);
    QByteArray noise(const QByteArray &reply);

    FaultRates rates;
    Random random;
    quint64 counts[int(Fault::Noise) + 1] = {};
};

}  // namespace plcsim
