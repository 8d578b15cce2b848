// The write path, one-time reads and several stations, with the whole driver
// against the PLC model: online bit writes land in the PLC's memory and
// nowhere else, a one-time read cut into pieces tells the host once when its
// last piece is in, a dropped one clears the pending work it affects, and
// stations on one link keep their values apart.
#include "tests/engine/link_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace linktest;
using namespace linkfixture;

// ---- Online bit writes -----------------------------------------------------------

// Points on both sides of 64 and of 2048 (where the byte number of a point
// first needs its high byte), and the last points of areas.
struct BitWriteCase {
    const char *name;
    int area;
    int first;
    int count;
};

const BitWriteCase kBitWriteCases[] = {
    {"Area2Points60To70", 2, 60, 11},  {"Area2Points2040To2056", 2, 2040, 17},
    {"Area1LastPoints", 1, 2040, 8},   {"Area3AroundPoint32768", 3, 32760, 16},
    {"Area3LastPoints", 3, 33269, 11},
};

void PrintTo(const BitWriteCase &c, std::ostream *os) { *os << c.name; }

class BitWriteEndToEnd : public LinkTest,
                         public ::testing::WithParamInterface<std::tuple<BitWriteCase, LinkMode>> {};

TEST_P(BitWriteEndToEnd, WrittenPointsLandInThePlcAndNeighboursKeepTheirValues) {
    const BitWriteCase &c = std::get<0>(GetParam());
    Configure(std::get<1>(GetParam()), 64);
    const Variable v = MakeVariable(c.area, c.first, c.count);
    plcsim::Memory expected = PlcMemory(*plc, kDefaultStation);
    const QByteArray values = BitComplement(PlcValues(*plc, v, false));
    Apply(expected, v, values);

    ASSERT_EQ(Write(v, values), c.count) << "one request per point";
    ASSERT_NO_FATAL_FAILURE(ServePendingWork());

    EXPECT_EQ(Hex(PlcValues(*plc, v, false)), Hex(values)) << "the PLC holds the written points";
    EXPECT_EQ(Differences(PlcMemory(*plc, kDefaultStation), expected), "") << "and nothing else changed";
    EXPECT_EQ(Hex(HostRead(v)), Hex(values)) << "the host reads back what it wrote";
}

INSTANTIATE_TEST_SUITE_P(Points, BitWriteEndToEnd,
                         ::testing::Combine(::testing::ValuesIn(kBitWriteCases),
                                            ::testing::Values(kLinkModes[0], kLinkModes[1])),
                         [](const ::testing::TestParamInfo<std::tuple<BitWriteCase, LinkMode>> &p) {
                             return std::string(std::get<0>(p.param).name) + "_" + std::get<1>(p.param).name;
                         });

// ---- One-time reads cut into pieces ----------------------------------------------

struct OnceReadCase {
    const char *name;
    LinkMode mode;
    int area;
    int first;  // point or word
    int count;  // points or words
    int blockLimit;
    int pieces;  // that the range is cut into
};

// Bit ranges start inside an odd byte; the word range of 40 words in
// 14 pieces takes more turns than one burst.
const OnceReadCase kOnceReadCases[] = {
    {"WordAreaPlcFrames", kLinkModes[0], 7, 300, 40, 3, 14},
    {"HighWordAreaTaggedFrames", kLinkModes[1], 8, 33000, 25, 4, 7},
    {"BitAreaOddBytePlcFrames", kLinkModes[0], 2, 107, 50, 2, 4},
    {"BitAreaOddByteTaggedFrames", kLinkModes[1], 4, 174, 70, 3, 4},
    {"BitAreaOddByteSeveralStations", kLinkModes[2], 2, 107, 50, 2, 4},
    {"WordAreaSeveralStations", kLinkModes[2], 9, 1000, 24, 5, 5},
};

void PrintTo(const OnceReadCase &c, std::ostream *os) { *os << c.name; }

class OnceReadEndToEnd : public LinkTest, public ::testing::WithParamInterface<OnceReadCase> {};

TEST_P(OnceReadEndToEnd, NotifiesOnceAfterItsLastPieceAndBringsTheWholeRange) {
    const OnceReadCase &c = GetParam();
    constexpr int kOwnerId = 1234;
    constexpr int kReadStation = 2;
    Configure(c.mode, c.blockLimit);
    // A cyclic read elsewhere takes its turns between the pieces.
    ASSERT_NO_FATAL_FAILURE(Register({MakeVariable(10, 0, 8)}));
    const Variable v = MakeVariable(c.area, c.first, c.count, StationOf(kReadStation));
    VarInfo request = OnceReadRequest(v, kOwnerId);
    ASSERT_EQ(velmora::AddListOnceReadVar(*drv, &request, kCutIntoPieces), c.pieces);

    int answered = 0;
    for (int n = 0; n < 4 * c.pieces + 20 && answered < c.pieces; ++n) {
        const Host::Exchange ex = host->Run();
        ASSERT_TRUE(ex.sent);
        ASSERT_EQ(ex.code, 1) << "frame " << Hex(ex.frame) << "\nreply " << Hex(ex.reply);
        if (ex.list == velmora::kActiveOnceReadList) ++answered;
        if (answered < c.pieces) {
            ASSERT_TRUE(heard.empty()) << "notified after piece " << answered << " of " << c.pieces;
        }
        if (answered == c.pieces) {
            EXPECT_EQ(ex.request.address, request.address) << "the last piece, as the host's record holds it";
            EXPECT_EQ(ex.request.count, request.count);
        }
    }
    ASSERT_EQ(answered, c.pieces);
    const std::vector<Notification> once = {{enginetest::kNotifyId, kOwnerKind, kOwnerId, kNotifyCompleted}};
    EXPECT_EQ(heard, once);

    ASSERT_NO_FATAL_FAILURE(host->RunReadCycle());
    EXPECT_EQ(heard, once) << "later cyclic reads notify nothing";
    EXPECT_EQ(Hex(HostRead(v)), Hex(ReadBack(v))) << "the host reads the PLC's values of the whole range";
}

INSTANTIATE_TEST_SUITE_P(Ranges, OnceReadEndToEnd, ::testing::ValuesIn(kOnceReadCases),
                         [](const ::testing::TestParamInfo<OnceReadCase> &p) { return p.param.name; });

// ---- A dropped one-time read -----------------------------------------------------

class DroppedOnceReadEndToEnd : public LinkTest, public ::testing::WithParamInterface<LinkMode> {
protected:
    static constexpr int kFailingStation = 2;
    static constexpr int kFailingOwner = 100;
    static int OwnerOf(int station) { return 200 + station; }

    // Per station: a word write and a point write that wait behind the
    // frame in flight, with the values they carry.
    struct PendingWrite {
        Variable v;
        QByteArray values;
    };

    void QueueWrites() {
        for (const int s : kStations) {
            for (const Variable &v : {MakeVariable(9, 500 + 10 * s, 2, StationOf(s)),
                                      MakeVariable(1, 100 + s, 1, StationOf(s))}) {
                const QByteArray plcValues = PlcValues(*plc, v, false);
                const QByteArray values =
                    plcsim::IsBitArea(v.area) ? BitComplement(plcValues) : Complement(plcValues);
                ASSERT_GT(Write(v, values), 0);
                writes.push_back({v, values});
            }
        }
    }

    // Whether the drop of station kFailingStation's frame leaves a station's work alone.
    bool Survives(int station) const { return MultiStation() && station != kFailingStation; }

    std::vector<PendingWrite> writes;
};

TEST_P(DroppedOnceReadEndToEnd, NotifiesFailureAndClearsThePendingWorkItAffects) {
    Configure(GetParam(), 4);
    info.retryLimit = 1;
    const Variable failing = MakeVariable(7, 10, 4, StationOf(kFailingStation));
    VarInfo request = OnceReadRequest(failing, kFailingOwner);
    ASSERT_EQ(velmora::AddListOnceReadVar(*drv, &request, kCutIntoPieces), 1);
    for (const int s : kStations) {
        VarInfo other = OnceReadRequest(MakeVariable(2, 29, 20, StationOf(s)), OwnerOf(s));
        ASSERT_GT(velmora::AddListOnceReadVar(*drv, &other, kCutIntoPieces), 0);
    }
    ASSERT_NE(velmora::ComCommunication(*drv), nullptr);
    ASSERT_EQ(drv->transaction.activeList, velmora::kActiveOnceReadList);
    // The host writes while the first frame is on its way.
    ASSERT_NO_FATAL_FAILURE(QueueWrites());
    std::vector<plcsim::Memory> expected;
    for (const int s : kStations) expected.push_back(PlcMemory(*plc, s));

    // The PLC stays silent: one retry, then the frame is dropped.
    const Host::Exchange retry = host->Run(Fault::kSilent);
    EXPECT_EQ(retry.code, 0);
    EXPECT_TRUE(heard.empty());
    const Host::Exchange drop = host->Run(Fault::kSilent);
    ASSERT_EQ(drop.list, velmora::kActiveOnceReadList);
    EXPECT_EQ(drop.request.ownerId, kFailingOwner);
    EXPECT_EQ(drop.code, kEmptyReplyDropCode);
    // The dropped read and every read that the drop cleared away hear that they failed.
    std::vector<Notification> expectedHeard = {
        {enginetest::kNotifyId, kOwnerKind, kFailingOwner, kNotifyFailed}};
    for (const int s : kStations) {
        if (!Survives(s))
            expectedHeard.push_back({enginetest::kNotifyId, kOwnerKind, OwnerOf(s), kNotifyFailed});
    }
    EXPECT_EQ(heard, expectedHeard);

    for (const VarInfo &r : velmora::OnceReadList(drv->lists)) {
        EXPECT_TRUE(Survives(r.station)) << "one-time read of station " << r.station << " left";
    }
    for (const VarInfo &r : velmora::WriteList(drv->lists)) {
        EXPECT_TRUE(Survives(r.station)) << "write of station " << r.station << " left";
    }

    // A clean link then serves what is left, and only that.
    ASSERT_NO_FATAL_FAILURE(ServePendingWork());
    for (const int s : kStations) {
        if (Survives(s))
            expectedHeard.push_back({enginetest::kNotifyId, kOwnerKind, OwnerOf(s), kNotifyCompleted});
    }
    EXPECT_EQ(heard, expectedHeard);
    for (const PendingWrite &w : writes) {
        if (Survives(w.v.station)) Apply(expected[size_t(w.v.station - kStations[0])], w.v, w.values);
    }
    for (const int s : kStations) {
        if (!MultiStation() && s != kDefaultStation) continue;
        EXPECT_EQ(Differences(PlcMemory(*plc, s), expected[size_t(s - kStations[0])]), "") << "station " << s;
    }
}

INSTANTIATE_TEST_SUITE_P(LinkModes, DroppedOnceReadEndToEnd, ::testing::ValuesIn(kLinkModes),
                         [](const ::testing::TestParamInfo<LinkMode> &p) { return p.param.name; });

// ---- Several stations on one link --------------------------------------------------

class StationsEndToEnd : public LinkTest {
protected:
    // The same word and bit variables on every station; bit ranges start in
    // odd bytes, and some end at their area's end.
    static std::vector<Variable> SamePlacesOnEveryStation() {
        std::vector<Variable> all;
        for (const int s : kStations) {
            all.push_back(MakeVariable(7, 100, 10, s));
            all.push_back(MakeVariable(8, 33270, 10, s));
            all.push_back(MakeVariable(2, 107, 50, s));
            all.push_back(MakeVariable(6, 1000, 24, s));
        }
        return all;
    }

    void ExpectEachStationReadsItsOwnValues() {
        for (const Variable &v : vars) {
            EXPECT_EQ(Hex(HostRead(v)), Hex(ReadBack(v)))
                << "station " << v.station << " area " << v.area << " address " << v.address;
        }
    }
};

TEST_F(StationsEndToEnd, EachStationReadsBackItsOwnMemory) {
    Configure(kLinkModes[2], 16);
    ASSERT_NO_FATAL_FAILURE(Register(SamePlacesOnEveryStation()));
    for (const Variable &v : vars) {
        if (v.station == kStations[0]) continue;
        Variable first = v;
        first.station = kStations[0];
        ASSERT_NE(Hex(ReadBack(v)), Hex(ReadBack(first))) << "the stations' memories must differ here";
    }
    ASSERT_NO_FATAL_FAILURE(host->RunReadCycle());
    ExpectEachStationReadsItsOwnValues();
}

TEST_F(StationsEndToEnd, AWriteChangesOnlyItsStation) {
    constexpr int kWrittenStation = 2;
    Configure(kLinkModes[2], 16);
    ASSERT_NO_FATAL_FAILURE(Register(SamePlacesOnEveryStation()));
    ASSERT_NO_FATAL_FAILURE(host->RunReadCycle());

    std::vector<plcsim::Memory> expected;
    for (const int s : kStations) expected.push_back(PlcMemory(*plc, s));
    const Variable words = MakeVariable(7, 103, 3, kWrittenStation);
    const Variable points = MakeVariable(2, 110, 6, kWrittenStation);
    const QByteArray wordValues = Complement(PlcValues(*plc, words, false));
    const QByteArray pointValues = BitComplement(PlcValues(*plc, points, false));
    ASSERT_GT(Write(words, wordValues), 0);
    ASSERT_GT(Write(points, pointValues), 0);
    Apply(expected[size_t(kWrittenStation - kStations[0])], words, wordValues);
    Apply(expected[size_t(kWrittenStation - kStations[0])], points, pointValues);
    ASSERT_NO_FATAL_FAILURE(ServePendingWork());

    for (const int s : kStations) {
        EXPECT_EQ(Differences(PlcMemory(*plc, s), expected[size_t(s - kStations[0])]), "") << "station " << s;
    }
    ASSERT_NO_FATAL_FAILURE(Register(vars));  // a fresh pass, after the writes
    ASSERT_NO_FATAL_FAILURE(host->RunReadCycle());
    ExpectEachStationReadsItsOwnValues();
}

}  // namespace
