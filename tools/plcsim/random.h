// A small seeded generator that gives the same numbers on every platform and
// standard library (splitmix64), for memory contents and fault draws.
#pragma once

#include <QtGlobal>

namespace plcsim {

class Random {
public:
    explicit Random(quint64 seed) : state(seed) {}

    quint64 next() {
        quint64 z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // A number from 0 to bound - 1 (0 when bound is 0).
    quint32 below(quint32 bound) { return bound == 0 ? 0 : static_cast<quint32>(next() % bound); }
    // A number in [0, 1) with 53 random bits.
    double unit() {
        constexpr int kMantissaBits = 53;
        constexpr double kScale = 1.0 / static_cast<double>(1ULL << kMantissaBits);
        return static_cast<double>(next() >> (64 - kMantissaBits)) * kScale;
    }

private:
    quint64 state;
};

}  // namespace plcsim
