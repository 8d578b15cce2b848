// Fault draws and the damage each fault does to a reply.
#include "tools/plcsim/faults.h"

#include "tools/plcsim/plc_model.h"

namespace plcsim {

namespace {
constexpr quint32 kMaxNoiseBytes = 4;
constexpr quint32 kByteValues = 256;
}  // namespace

FaultInjector::FaultInjector(const FaultRates &r, quint64 seed) : rates(r), random(seed) {}

Fault FaultInjector::draw() {
    const double u = random.unit();
    double edge = rates.drop;
    if (u < edge) return Fault::Drop;
    edge += rates.corrupt;
    if (u < edge) return Fault::Corrupt;
    edge += rates.truncate;
    if (u < edge) return Fault::Truncate;
    edge += rates.noise;
    if (u < edge) return Fault::Noise;
    edge += rates.swap;
    if (u < edge) return Fault::Swap;
    edge += rates.late;
    if (u < edge) return Fault::Late;
    return Fault::None;
}

// One byte from 1 to the last changed; byte 0 is left alone since a host
// never examines it.
QByteArray FaultInjector::corrupt(const QByteArray &reply) {
    QByteArray bytes = reply;
    const int index = 1 + int(random.below(quint32(bytes.size() - 1)));
    const quint8 flip = static_cast<quint8>(1 + random.below(kByteValues - 1));
    bytes[index] = static_cast<char>(static_cast<quint8>(bytes.at(index)) ^ flip);
    return bytes;
}

// Keeps 1 .. size-1 bytes, so the host sees a short reply rather than none.
QByteArray FaultInjector::truncate(const QByteArray &reply) {
    return reply.left(1 + int(random.below(quint32(reply.size() - 1))));
}

// Stray bytes before the reply, drawn again while the window a host reads
// (the reply's length from the first byte) would pass the check bytes.
QByteArray FaultInjector::noise(const QByteArray &reply) {
    for (;;) {
        const int strays = 1 + int(random.below(kMaxNoiseBytes));
        QByteArray bytes;
        for (int i = 0; i < strays; ++i) bytes.append(static_cast<char>(random.below(kByteValues)));
        bytes += reply;
        if (!ReplyPassesChecks(bytes.left(reply.size()))) return bytes;
    }
}

// Two adjacent data bytes of a read reply that differ trade places: the sum,
// and so both check bytes, stay right while the values are wrong. False for
// a reply without such a pair (a write acknowledgement, equal data bytes).
bool FaultInjector::swap(QByteArray &reply) {
    constexpr int kFirstData = 7;
    const int lastData = reply.size() - 3;
    QList<int> pairs;
    for (int i = kFirstData; i < lastData; ++i)
        if (reply.at(i) != reply.at(i + 1)) pairs.append(i);
    if (pairs.isEmpty()) return false;
    const int at = pairs.at(int(random.below(quint32(pairs.size()))));
    const char first = reply.at(at);
    reply[at] = reply.at(at + 1);
    reply[at + 1] = first;
    return true;
}

Delivery FaultInjector::apply(const QByteArray &reply) {
    Delivery out;
    // A reply of one byte cannot be corrupted past byte 0 nor cut short and kept.
    if (reply.size() < 2) {
        out.bytes = reply;
        return out;
    }
    out.fault = draw();
    out.bytes = reply;
    if (out.fault == Fault::Swap && !swap(out.bytes)) out.fault = Fault::None;
    ++counts[int(out.fault)];
    switch (out.fault) {
        case Fault::Drop:
            out.bytes.clear();
            break;
        case Fault::Corrupt:
            out.bytes = corrupt(reply);
            break;
        case Fault::Truncate:
            out.bytes = truncate(reply);
            break;
        case Fault::Noise:
            out.bytes = noise(reply);
            break;
        case Fault::Late:
            out.delayMs = rates.lateMs / 2 + int(random.below(quint32(rates.lateMs) + 1));
            if (out.delayMs > rates.lateMs) ++lateCount;
            break;
        case Fault::Swap:
        case Fault::None:
            break;
    }
    return out;
}

}  // namespace plcsim
