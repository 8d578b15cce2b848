// The last points of every area, with the whole driver against a PLC model
// that gives no answer to a read past an area's end: every read frame of the
// read list and of one-time reads, in both families, stays inside its area,
// and the host reads the PLC's values up to each area's last point.
#include "tests/engine/link_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace linktest;
using namespace linkfixture;

constexpr int kBlockLimits[] = {1, 2, 3, 64};

// Ranges that end at an area's last point (counted back from the end), in
// the forms that widen a bit block past the area: the last point, the last
// byte (an odd one), the last 16 points (a whole word), the last 24.
constexpr int kTailCounts[] = {1, 8, 16, 24};

std::vector<Variable> AreaTails(int station) {
    std::vector<Variable> tails;
    for (int area = 0; area < plcsim::kAreaCount; ++area) {
        for (const int count : kTailCounts) {
            tails.push_back(MakeVariable(area, plcsim::AreaSize(area) - count, count, station));
        }
    }
    return tails;
}

class LastPointsEndToEnd : public LinkTest, public ::testing::WithParamInterface<std::tuple<LinkMode, int>> {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        Configure(std::get<0>(GetParam()), std::get<1>(GetParam()));
    }

    // One exchange, which the PLC must answer with a read inside the area.
    void ExpectAnsweredInsideItsArea() {
        const Host::Exchange ex = host->Run();
        if (!ex.sent) return;
        ASSERT_EQ(ex.code, 1) << "area " << ex.request.area << " address " << ex.request.address << " count "
                              << ex.request.count << "\nframe " << Hex(ex.frame);
        const plcsim::PlcModel::ReadRange range = plc->lastReadRange();
        EXPECT_LE(range.firstByte + range.byteCount, plcsim::AreaBytes(range.area)) << Hex(ex.frame);
    }

    void ExpectHostReadsThePlc(const std::vector<Variable> &ranges) {
        for (const Variable &v : ranges) {
            EXPECT_EQ(Hex(HostRead(v)), Hex(ReadBack(v))) << v.name.toStdString() << " count " << v.count;
        }
    }
};

TEST_P(LastPointsEndToEnd, TheReadListReadsEveryAreaUpToItsLastPoint) {
    Register(AreaTails(StationOf(2)));
    const int exchanges = 2 * int(velmora::ReadList(drv->lists).size()) + 2;
    for (int i = 0; i < exchanges; ++i) ASSERT_NO_FATAL_FAILURE(ExpectAnsweredInsideItsArea());
    ExpectHostReadsThePlc(vars);
}

TEST_P(LastPointsEndToEnd, OneTimeReadsOfTheLastPointsComplete) {
    const std::vector<Variable> tails = AreaTails(StationOf(2));
    int ownerId = 0;
    for (const Variable &v : tails) {
        VarInfo request = OnceReadRequest(v, ++ownerId);
        ASSERT_GT(velmora::AddListOnceReadVar(*drv, &request, kCutIntoPieces), 0) << v.name.toStdString();
    }
    while (!velmora::OnceReadList(drv->lists).isEmpty())
        ASSERT_NO_FATAL_FAILURE(ExpectAnsweredInsideItsArea());
    ASSERT_EQ(int(heard.size()), ownerId);
    for (const Notification &n : heard) EXPECT_EQ(n.status, kNotifyCompleted) << "owner " << n.ownerId;
    ExpectHostReadsThePlc(tails);
}

INSTANTIATE_TEST_SUITE_P(LinkModesAndLimits, LastPointsEndToEnd,
                         ::testing::Combine(::testing::ValuesIn(kLinkModes),
                                            ::testing::ValuesIn(kBlockLimits)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_BlockLimit" +
                                    std::to_string(std::get<1>(info.param));
                         });

// A bit block that the host hands over itself in the widened form (one byte
// more than its points need) is read up to its area's end, not past it.
TEST_F(LinkTest, AHostsBitBlockThatEndsAByteBeyondItsAreaIsReadUpToTheEnd) {
    for (const LinkMode &mode : kLinkModes) {
        SCOPED_TRACE(mode.name);
        drv = std::make_unique<Velmora>();
        Configure(mode, 64);
        const Variable last16 = MakeVariable(6, 1008, 16, StationOf(2));
        VarInfo block = enginetest::ReadBlock(6, 1008, 3, StationOf(2));
        block.originTag = info.localTag;
        ASSERT_GT(velmora::AddListReadVar(*drv, &block), 0);
        const Host::Exchange ex = host->Run();
        ASSERT_EQ(ex.code, 1) << Hex(ex.frame);
        EXPECT_EQ(Hex(HostRead(last16)), Hex(ReadBack(last16)));
    }
}

}  // namespace
