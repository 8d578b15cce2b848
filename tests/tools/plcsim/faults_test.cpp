// Fault injection: each fault of the line makes exactly the reply a host reads
// fail, a swap passes the check bytes with wrong data, a late reply comes
// whole around the timeout, the draws repeat with the seed, and bad frames
// draw nothing.
#include "tools/plcsim/faults.h"

#include "tools/plcsim/plc_model.h"
#include "tools/plcsim/random.h"

#include <gtest/gtest.h>

using plcsim::Delivery;
using plcsim::Fault;
using plcsim::FaultInjector;
using plcsim::FaultRates;

namespace {

// Valid replies of many lengths and contents: write acks and reads.
QList<QByteArray> SampleReplies() {
    QList<QByteArray> replies;
    // The fixed seed makes every call return the same 300 replies, so the tests share one set of
    // samples and their results repeat.
    plcsim::Random random(99);
    for (int i = 0; i < 300; ++i) {
        // Every third reply is an acknowledgement; the others carry an even number of data bytes
        // up to 22, and a draw of 0 gives one more acknowledgement.
        const int dataBytes = (i % 3 == 0) ? 0 : 2 * int(random.below(12));
        QByteArray body(1, char(0x7E));
        // After the first byte come 4 more for an acknowledgement, or 6 and the data. Sealing adds
        // two check bytes: an acknowledgement has 7 bytes, and a reply with 4 data bytes has 1 + 6
        // + 4 + 2 = 13, its data at index 7 to 10.
        for (int j = 0; j < (dataBytes == 0 ? 4 : 6 + dataBytes); ++j) body.append(char(random.below(256)));
        replies.append(plcsim::SealReply(body));
    }
    return replies;
}

// What a host does: read the reply's length from the first byte, then check.
bool HostAccepts(const QByteArray &wire, int replyLength) {
    // The length passed in is that of the undamaged reply. A wire with fewer bytes fails at once,
    // and a longer one is cut to that length from its front, so stray leading bytes shift the
    // window that gets checked.
    return wire.size() >= replyLength && plcsim::ReplyPassesChecks(wire.left(replyLength));
}

// One rate set to certainty, with the fault that must then come out for each reply.
struct OnlyFault {
    const char *name;
    FaultRates rates;
    Fault fault;
};

// Lets a failure print the case's name in place of the raw bytes of the struct.
void PrintTo(const OnlyFault &c, std::ostream *os) { *os << c.name; }

class EachFault : public testing::TestWithParam<OnlyFault> {};

TEST_P(EachFault, EveryInjectedReplyIsRejectedByAHost) {
    const OnlyFault &c = GetParam();
    FaultInjector injector(c.rates, 7);
    for (const QByteArray &reply : SampleReplies()) {
        // Shows that the sample was good beforehand, so that the rejection below is due to the
        // fault.
        ASSERT_TRUE(plcsim::ReplyPassesChecks(reply));
        const Delivery d = injector.apply(reply);
        ASSERT_EQ(d.fault, c.fault);
        EXPECT_FALSE(HostAccepts(d.bytes, reply.size())) << c.name << ": " << d.bytes.toHex().constData();
        switch (c.fault) {
            case Fault::Drop:
                EXPECT_TRUE(d.bytes.isEmpty());
                break;
            case Fault::Corrupt: {
                // The length must match before the loop below may index both arrays.
                ASSERT_EQ(d.bytes.size(), reply.size());
                EXPECT_EQ(d.bytes.at(0), reply.at(0)) << "byte 0 is never corrupted";
                int changed = 0;
                // Each comparison adds 0 or 1, so the sum is the number of bytes that differ.
                for (int i = 0; i < reply.size(); ++i) changed += d.bytes.at(i) != reply.at(i);
                EXPECT_EQ(changed, 1);
                break;
            }
            case Fault::Truncate:
                // At least one byte stays, which tells this fault from a drop: a 7-byte
                // acknowledgement is cut to between 1 and 6 bytes.
                EXPECT_GE(d.bytes.size(), 1);
                EXPECT_LT(d.bytes.size(), reply.size());
                EXPECT_TRUE(reply.startsWith(d.bytes));
                break;
            case Fault::Noise:
                // The reply itself is intact but starts late, so a host that takes the first bytes
                // as the reply reads the wrong window.
                EXPECT_GT(d.bytes.size(), reply.size());
                EXPECT_TRUE(d.bytes.endsWith(reply)) << "the whole reply follows the stray bytes";
                break;
            // No row of kOnlyFaults expects these; swaps and late replies have their own tests
            // below, because a host may accept their bytes.
            case Fault::Swap:
            case Fault::Late:
            case Fault::None:
                break;
        }
    }
}

// The four numbers are the drop, corrupt, truncate and noise rates, matched by position.
// Reordering the members of FaultRates would silently change what each row injects.
const OnlyFault kOnlyFaults[] = {
    {"drop", {1, 0, 0, 0}, Fault::Drop},
    {"corrupt", {0, 1, 0, 0}, Fault::Corrupt},
    {"truncate", {0, 0, 1, 0}, Fault::Truncate},
    {"noise", {0, 0, 0, 1}, Fault::Noise},
};

INSTANTIATE_TEST_SUITE_P(Faults, EachFault, testing::ValuesIn(kOnlyFaults),
                         [](const testing::TestParamInfo<OnlyFault> &info) {
                             // The string becomes part of the test's name, so it must be unique
                             // and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// Two adjacent data bytes trade places and the reply still passes the check:
// the one fault here that a host cannot see. Replies without two different
// adjacent data bytes (write acknowledgements) are left alone.
TEST(SwapFault, PassesTheCheckBytesWithTwoAdjacentDataBytesExchanged) {
    FaultRates rates;
    rates.swap = 1;
    FaultInjector injector(rates, 3);
    quint64 swaps = 0;
    for (const QByteArray &reply : SampleReplies()) {
        const Delivery d = injector.apply(reply);
        ASSERT_EQ(d.bytes.size(), reply.size());
        EXPECT_EQ(d.delayMs, 0);
        if (d.fault == Fault::None) {
            EXPECT_EQ(d.bytes, reply);
            // Stricter than the rule for swapping: a longer reply whose data bytes were all equal
            // would also come back unchanged and fail here. The samples have to avoid that, which
            // matters when their seed or number is changed.
            EXPECT_EQ(reply.size(), 7) << "only an acknowledgement has no data to swap";
            continue;
        }
        ASSERT_EQ(d.fault, Fault::Swap);
        ++swaps;
        EXPECT_TRUE(HostAccepts(d.bytes, reply.size())) << d.bytes.toHex().constData();
        QList<int> changed;
        // Indices are collected in ascending order, so changed[0] is the earlier of the two
        // positions.
        for (int i = 0; i < reply.size(); ++i)
            if (d.bytes.at(i) != reply.at(i)) changed.append(i);
        ASSERT_EQ(changed.size(), 2) << d.bytes.toHex().constData();
        EXPECT_EQ(changed[1], changed[0] + 1);
        EXPECT_GE(changed[0], 7) << "a data byte, not the header";
        // The last two bytes are the check bytes. In a reply of 13 bytes they are at 11 and 12, so
        // the later changed index is at most 10.
        EXPECT_LE(changed[1], reply.size() - 3) << "not a check byte";
        // Comparing crosswise proves an exchange, where the count alone would also allow two
        // unrelated changes.
        EXPECT_EQ(d.bytes.at(changed[0]), reply.at(changed[1]));
        EXPECT_EQ(d.bytes.at(changed[1]), reply.at(changed[0]));
    }
    EXPECT_GT(swaps, 0u);
    // The injector's own counter must agree with what was seen on the wire.
    EXPECT_EQ(injector.swapped(), swaps);
}

// A late reply is the whole reply, held back from half to one and a half
// times the timeout; those past it are counted as late, the others as slow.
TEST(LateFault, HoldsTheWholeReplyBackAroundTheTimeout) {
    FaultRates rates;
    rates.late = 1;
    // With a timeout of 100 ms the allowed delays run from 50 to 150 ms.
    rates.lateMs = 100;
    FaultInjector injector(rates, 4);
    quint64 past = 0, before = 0;
    for (const QByteArray &reply : SampleReplies()) {
        const Delivery d = injector.apply(reply);
        ASSERT_EQ(d.fault, Fault::Late);
        EXPECT_EQ(d.bytes, reply);
        EXPECT_GE(d.delayMs, 50);
        EXPECT_LE(d.delayMs, 150);
        // The conditional picks which counter to increment. A delay of exactly 100 ms still counts
        // as before the timeout.
        ++(d.delayMs > 100 ? past : before);
    }
    // Both sides must occur, or one of the two counter checks below would only compare zeros.
    EXPECT_GT(past, 0u);
    EXPECT_GT(before, 0u);
    EXPECT_EQ(injector.late(), past);
    EXPECT_EQ(injector.slow(), before);
}

TEST(FaultDraws, NoRatesLeaveRepliesAlone) {
    FaultInjector injector(FaultRates{}, 1);
    for (const QByteArray &reply : SampleReplies()) {
        const Delivery d = injector.apply(reply);
        ASSERT_EQ(d.fault, Fault::None);
        ASSERT_EQ(d.bytes, reply);
    }
    // The counters are unsigned and cannot cancel out, so a sum of zero means that none of them
    // moved.
    EXPECT_EQ(injector.dropped() + injector.corrupted() + injector.truncated() + injector.noised(), 0u);
}

TEST(FaultDraws, MixedRatesCountEveryFaultAndRepeatWithTheSeed) {
    const FaultRates rates{0.1, 0.1, 0.1, 0.1};
    // Two injectors share a seed and the third differs, and all are fed the same replies in the
    // same order, because the outcome depends on the draws made before.
    FaultInjector first(rates, 42), again(rates, 42), other(rates, 43);
    // Indexed by the enum's numeric value. The loop further down relies on the four kinds with a
    // rate having the values 1 to 4.
    quint64 tally[5] = {};
    bool otherDiffers = false;
    for (const QByteArray &reply : SampleReplies()) {
        const Delivery a = first.apply(reply);
        const Delivery b = again.apply(reply);
        ASSERT_EQ(a.fault, b.fault);
        ASSERT_EQ(a.bytes, b.bytes);
        // One difference over the whole run is enough; single replies may well come out alike
        // under both seeds.
        otherDiffers |= other.apply(reply).bytes != a.bytes;
        ++tally[int(a.fault)];
        // Checks both directions: a damaged reply is rejected, and an untouched one is accepted.
        EXPECT_EQ(HostAccepts(a.bytes, reply.size()), a.fault == Fault::None);
    }
    EXPECT_TRUE(otherDiffers);
    EXPECT_EQ(first.dropped(), tally[int(Fault::Drop)]);
    EXPECT_EQ(first.corrupted(), tally[int(Fault::Corrupt)]);
    EXPECT_EQ(first.truncated(), tally[int(Fault::Truncate)]);
    EXPECT_EQ(first.noised(), tally[int(Fault::Noise)]);
    for (int kind = 1; kind <= 4; ++kind)
        EXPECT_GT(tally[kind], 0u) << "fault kind " << kind << " never drawn";
    // At a rate of 0.1, about 30 of the 300 replies are dropped while well over half stay
    // untouched, so the margin is wide.
    EXPECT_GT(tally[int(Fault::None)], tally[int(Fault::Drop)]);
}

TEST(FaultDraws, SilenceForABadFrameDrawsNothing) {
    const FaultRates rates{0.2, 0.2, 0.2, 0.2};
    FaultInjector withSilence(rates, 5), without(rates, 5);
    for (const QByteArray &reply : SampleReplies()) {
        // One injector gets an empty reply before each real one. If that used up a random number,
        // the two would fall out of step and the comparison of their bytes below would soon fail.
        const Delivery none = withSilence.apply(QByteArray());
        ASSERT_EQ(none.fault, Fault::None);
        ASSERT_TRUE(none.bytes.isEmpty());
        ASSERT_EQ(withSilence.apply(reply).bytes, without.apply(reply).bytes);
    }
}

}  // namespace
