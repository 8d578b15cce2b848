// Framing, answering and fault injection for the serving loop, and the demo
// values.
#include "tools/plcsim/server.h"

#include "tools/plcsim/wire.h"

#include <cmath>

namespace plcsim {

namespace {
constexpr int kDemoArea = 7;
constexpr int kCounterWord = 0;
constexpr int kSineWord = 1;
constexpr int kBlinkArea = 2;
constexpr int kBlinkPoint = 0;
constexpr qint64 kCounterStepMs = 100;
constexpr qint64 kBlinkStepMs = 500;
constexpr double kSinePeriodMs = 10000;
constexpr double kSineMid = 500;  // the sine runs from 0 to 1000
constexpr double kTwoPi = 6.283185307179586;
}  // namespace

void ApplyDemo(Memory &mem, qint64 elapsedMs) {
    const quint16 counter = static_cast<quint16>(elapsedMs / kCounterStepMs);
    const double phase = kTwoPi * double(elapsedMs % qint64(kSinePeriodMs)) / kSinePeriodMs;
    const quint16 sine = static_cast<quint16>(std::lround(kSineMid + kSineMid * std::sin(phase)));
    const bool blink = (elapsedMs / kBlinkStepMs) % 2 == 1;
    mem.setWord(kDemoArea, kCounterWord, counter);
    mem.setWord(kDemoArea, kSineWord, sine);
    mem.setBit(kBlinkArea, kBlinkPoint, blink);
}

// A seed for the churn's values apart from the fault draws, so that the
// faults of a run stay the same with churn on or off.
constexpr quint64 kChurnSeedMix = 0x5DEECE66DULL;

Server::Server(const Options &o)
    : options(o), model(o.tagged), faults(o.rates, o.seed), churnRandom(o.seed ^ kChurnSeedMix) {
    if (o.fill) model.setFillSeed(o.fillSeed);
    // A station that a tagged frame names for the first time shows the demo
    // values in its first reply already.
    if (o.demo) model.setNewStationHook([this](int, Memory &mem) { ApplyDemo(mem, now); });
    if (!o.tagged) model.station(0);
}

void Server::calm() {
    quiet = true;
    faults.stop();
    options.delayMs = 0;
    options.churn = 0;
    options.demo = false;
}

// New values for the bytes that the last read covered: the next read of the
// same block sees them change.
void Server::churn() {
    const PlcModel::ReadRange range = model.lastReadRange();
    if (range.byteCount == 0 || options.churn <= 0 || churnRandom.unit() >= options.churn) return;
    Memory &mem = model.station(range.station);
    for (qint64 i = 0; i < range.byteCount; ++i)
        mem.setByte(range.area, int(range.firstByte + i), static_cast<quint8>(churnRandom.below(256)));
}

QList<Delivery> Server::feed(const QByteArray &bytes, qint64 elapsedMs) {
    QList<Delivery> out;
    pending += bytes;
    while (!done() && !pending.isEmpty()) {
        const int size = PlcModel::frameSize(pending, options.tagged);
        if (size < 0) {
            pending.remove(0, 1);  // cannot start a frame
            continue;
        }
        if (size == 0 || pending.size() < size) break;
        if (forOtherStation(pending.left(size))) {
            ++otherStation;
            pending.remove(0, size);
            continue;
        }
        now = elapsedMs;
        if (options.demo)
            for (int number : model.stations()) ApplyDemo(model.station(number), now);
        Delivery d = faults.apply(model.answer(pending.left(size)));
        churn();
        pending.remove(0, size);
        d.delayMs += options.delayMs;
        if (!d.bytes.isEmpty()) out.append(d);
    }
    return out;
}

bool Server::forOtherStation(const QByteArray &frame) const {
    return options.tagged && options.station >= 0 && frame.size() > wire::kTagStationByte &&
           wire::At(frame, wire::kTagStationByte) != options.station;
}

QByteArray Server::statsLine() const {
    return "stats received=" + QByteArray::number(model.received()) +
           " answered=" + QByteArray::number(model.answered()) +
           " bad=" + QByteArray::number(model.rejected()) +
           " dropped=" + QByteArray::number(faults.dropped()) +
           " corrupted=" + QByteArray::number(faults.corrupted()) +
           " truncated=" + QByteArray::number(faults.truncated()) +
           " noise=" + QByteArray::number(faults.noised()) +
           " swapped=" + QByteArray::number(faults.swapped()) + " late=" + QByteArray::number(faults.late()) +
           " slow=" + QByteArray::number(faults.slow()) +
           (options.station >= 0 ? " other_station=" + QByteArray::number(otherStation) : QByteArray());
}

}  // namespace plcsim
