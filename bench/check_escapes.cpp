// How often a damaged reply passes the link's check bytes, beside what a
// CRC-16 in the same two bytes would let through. Not a timing benchmark: it
// takes a seeded sample of valid replies (reads of 1 to 64 words, reads of 1
// to 16 bit bytes, write acknowledgements), damages each once by the error
// model, and judges the damaged reply with the driver's own ValidateReply and,
// for the CRC, with Qt's qChecksum (CRC-16/X.25 over the same covered bytes).
// Every byte that a receiver judges may be hit: bytes 1 to the end, the check
// bytes included; byte 0 is never examined.
//
// Usage: velmora_check_escapes [SAMPLES per error model] [SEED]
#include "protocol/frames.h"
#include "tools/plcsim/plc_model.h"

#include <QByteArray>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>

namespace {

using Rng = std::mt19937_64;

constexpr int kFirstData = 7;
constexpr int kMaxReadWords = 64;
constexpr int kMaxBitBytes = 16;

// A valid reply as the PLC sends it: header, data, the two check bytes.
QByteArray SampleReply(Rng &rng) {
    const int kind = int(rng() % 3);
    QByteArray body;
    body.append(char(0x7E));
    if (kind == 2) {  // write acknowledgement
        body.append(char(0x05)).append(char(0)).append(char(0)).append(char(0x01));
        return plcsim::SealReply(body);
    }
    const int dataBytes =
        kind == 0 ? 2 * int(1 + rng() % kMaxReadWords) : 2 * (int(1 + rng() % kMaxBitBytes) / 2 + 1);
    body.append(char((dataBytes + 7) & 0xFF)).append(char(0)).append(char(0)).append(char(0)).append(char(0));
    body.append(char(kind == 0 ? 0x0C : 0x02));
    for (int i = 0; i < dataBytes; ++i) body.append(char(rng() & 0xFF));
    return plcsim::SealReply(body);
}

// The same reply with a CRC-16 over bytes 1 to length - 3 in its last two bytes.
void SealWithCrc(QByteArray &reply) {
    const int covered = reply.size() - 3;
    const quint16 crc = qChecksum(reply.constData() + 1, uint(covered));
    reply[reply.size() - 2] = char(crc & 0xFF);
    reply[reply.size() - 1] = char(crc >> 8);
}

bool CrcPasses(const QByteArray &reply) {
    const int covered = reply.size() - 3;
    const quint16 crc = qChecksum(reply.constData() + 1, uint(covered));
    return quint8(reply.at(reply.size() - 2)) == (crc & 0xFF) &&
           quint8(reply.at(reply.size() - 1)) == (crc >> 8);
}

// One error pattern: XOR masks per byte index, chosen for a reply length.
// An empty pattern means that this reply offers no place for the error.
using Pattern = std::vector<std::pair<int, quint8>>;
using Model = std::function<Pattern(const QByteArray &, Rng &)>;

Pattern TwoBytes(const QByteArray &reply, Rng &rng) {
    const int n = reply.size() - 1;  // judged bytes 1 .. size - 1
    const int a = 1 + int(rng() % n);
    int b = 1 + int(rng() % (n - 1));
    if (b >= a) ++b;
    return {{a, quint8(1 + rng() % 255)}, {b, quint8(1 + rng() % 255)}};
}

// Two adjacent judged bytes that differ trade places; `dataOnly` keeps both
// inside the data of a read reply.
Pattern Swap(const QByteArray &reply, Rng &rng, bool dataOnly) {
    const int first = dataOnly ? kFirstData : 1;
    const int last = dataOnly ? reply.size() - 4 : reply.size() - 2;  // index of the pair's first byte
    std::vector<int> places;
    for (int i = first; i <= last; ++i)
        if (reply.at(i) != reply.at(i + 1)) places.push_back(i);
    if (places.empty()) return {};
    const int i = places[rng() % places.size()];
    const quint8 mask = quint8(reply.at(i) ^ reply.at(i + 1));
    return {{i, mask}, {i + 1, mask}};
}

// A burst of `bits` bits (its first and last bit set, the rest random) at a
// random bit position within the judged bytes.
Pattern Burst(const QByteArray &reply, Rng &rng, int minBits, int maxBits) {
    const int bits = minBits + int(rng() % (maxBits - minBits + 1));
    const int judgedBits = 8 * (reply.size() - 1);
    if (bits > judgedBits) return {};
    const int start = int(rng() % (judgedBits - bits + 1));
    Pattern pattern;
    for (int k = 0; k < bits; ++k) {
        const bool set = k == 0 || k == bits - 1 || (rng() & 1);
        if (!set) continue;
        const int bit = 8 + start + k;  // counted from byte 0, bit 0 the lowest
        const int index = bit / 8;
        const quint8 mask = quint8(1u << (bit % 8));
        if (!pattern.empty() && pattern.back().first == index) {
            pattern.back().second = quint8(pattern.back().second | mask);
        } else {
            pattern.push_back({index, mask});
        }
    }
    return pattern;
}

void Apply(QByteArray &reply, const Pattern &pattern) {
    for (const auto &hit : pattern) reply[hit.first] = char(quint8(reply.at(hit.first)) ^ hit.second);
}

struct Row {
    const char *name;
    Model model;
};

}  // namespace

int main(int argc, char **argv) {
    const long samples = argc > 1 ? std::atol(argv[1]) : 1000000;
    const unsigned long long seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    if (samples < 1) {
        std::fprintf(stderr, "usage: velmora_check_escapes [SAMPLES per error model] [SEED]\n");
        return 2;
    }
    // ValidateReply judges against the frame in flight: a read, so that a good
    // reply gives 1.
    const RequestFrame inFlight;

    const Row rows[] = {
        {"two bytes changed", TwoBytes},
        {"two adjacent bytes swapped", [](const QByteArray &r, Rng &g) { return Swap(r, g, false); }},
        {"  of them two data bytes", [](const QByteArray &r, Rng &g) { return Swap(r, g, true); }},
        {"burst of 2 to 8 bits", [](const QByteArray &r, Rng &g) { return Burst(r, g, 2, 8); }},
        {"burst of 9 to 16 bits", [](const QByteArray &r, Rng &g) { return Burst(r, g, 9, 16); }},
        {"burst of 17 to 32 bits", [](const QByteArray &r, Rng &g) { return Burst(r, g, 17, 32); }},
        {"burst of 33 to 128 bits", [](const QByteArray &r, Rng &g) { return Burst(r, g, 33, 128); }},
    };
    std::printf("%ld damaged replies per error model, seed %llu\n", samples, seed);
    std::printf("%-28s %12s %12s %10s %12s %10s\n", "error model", "samples", "pass sum", "rate",
                "pass CRC-16", "rate");
    for (const Row &row : rows) {
        Rng rng(seed);
        long tried = 0, sumPassed = 0, crcPassed = 0;
        while (tried < samples) {
            const QByteArray good = SampleReply(rng);
            const Pattern pattern = row.model(good, rng);
            if (pattern.empty()) continue;
            ++tried;
            QByteArray damaged = good;
            Apply(damaged, pattern);
            sumPassed += velmora::ValidateReply(inFlight, damaged, damaged.size()) != 0;
            QByteArray withCrc = good;
            SealWithCrc(withCrc);
            Apply(withCrc, pattern);
            crcPassed += CrcPasses(withCrc);
        }
        std::printf("%-28s %12ld %12ld %9.4f%% %12ld %9.4f%%\n", row.name, tried, sumPassed,
                    100.0 * double(sumPassed) / double(tried), crcPassed,
                    100.0 * double(crcPassed) / double(tried));
    }
    return 0;
}
