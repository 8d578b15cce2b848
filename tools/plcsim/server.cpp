// Framing, answering and fault injection for the serving loop, and the demo
// values.
#include "tools/plcsim/server.h"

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

Server::Server(const Options &o) : options(o), model(o.tagged), faults(o.rates, o.seed) {
    if (o.fill) model.setFillSeed(o.fillSeed);
    // A station that a tagged frame names for the first time shows the demo
    // values in its first reply already.
    if (o.demo) model.setNewStationHook([this](int, Memory &mem) { ApplyDemo(mem, now); });
    if (!o.tagged) model.station(0);
}

QList<QByteArray> Server::feed(const QByteArray &bytes, qint64 elapsedMs) {
    QList<QByteArray> out;
    pending += bytes;
    while (!done() && !pending.isEmpty()) {
        const int size = PlcModel::frameSize(pending, options.tagged);
        if (size < 0) {
            pending.remove(0, 1);  // cannot start a frame
            continue;
        }
        if (size == 0 || pending.size() < size) break;
        now = elapsedMs;
        if (options.demo)
            for (int number : model.stations()) ApplyDemo(model.station(number), now);
        const Delivery d = faults.apply(model.answer(pending.left(size)));
        pending.remove(0, size);
        if (!d.bytes.isEmpty()) out.append(d.bytes);
    }
    return out;
}

QByteArray Server::statsLine() const {
    return "stats received=" + QByteArray::number(model.received()) +
           " answered=" + QByteArray::number(model.answered()) +
           " bad=" + QByteArray::number(model.rejected()) +
           " dropped=" + QByteArray::number(faults.dropped()) +
           " corrupted=" + QByteArray::number(faults.corrupted()) +
           " truncated=" + QByteArray::number(faults.truncated()) +
           " noise=" + QByteArray::number(faults.noised());
}

}  // namespace plcsim
