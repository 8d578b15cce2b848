// One-time reads against the PLC model, as the host sees them: a read that
// the queue cannot hold whole is refused and never told, a read that is
// queued brings every one of its words before it is told it completed, and a
// local and a foreign read with the same owner are two requesters.
#include "tests/engine/link_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace linktest;
using namespace linkfixture;

constexpr int kQueueCap = 1024;
constexpr int kOwnerId = 321;

class OnceReadRequesters : public LinkTest, public ::testing::WithParamInterface<LinkMode> {};

TEST_P(OnceReadRequesters, AReadTheQueueCannotHoldWholeIsRefusedAndNeverTold) {
    Configure(GetParam(), 1);  // one word per piece
    ASSERT_NO_FATAL_FAILURE(Register({MakeVariable(10, 0, 4)}));
    const Variable tooLong = MakeVariable(7, 100, 2000, StationOf(2));
    VarInfo request = OnceReadRequest(tooLong, kOwnerId);
    EXPECT_EQ(velmora::AddListOnceReadVar(*drv, &request, kCutIntoPieces), 0);
    EXPECT_TRUE(velmora::OnceReadList(drv->lists).isEmpty()) << "no piece of it is queued";
    ASSERT_NO_FATAL_FAILURE(host->RunReadCycle());
    EXPECT_TRUE(heard.empty()) << "a refused read is never told";

    const Variable fits = MakeVariable(7, 100, kQueueCap, StationOf(2));
    VarInfo accepted = OnceReadRequest(fits, kOwnerId + 1);
    ASSERT_EQ(velmora::AddListOnceReadVar(*drv, &accepted, kCutIntoPieces), kQueueCap);
    VarInfo nextOne = OnceReadRequest(MakeVariable(9, 0, 1, StationOf(2)), kOwnerId + 2);
    EXPECT_EQ(velmora::AddListOnceReadVar(*drv, &nextOne, kCutIntoPieces), 0) << "the queue is full";
    ASSERT_NO_FATAL_FAILURE(ServePendingWork());
    const std::vector<Notification> once = {
        {enginetest::kNotifyId, kOwnerKind, kOwnerId + 1, kNotifyCompleted}};
    EXPECT_EQ(heard, once);
    EXPECT_EQ(Hex(HostRead(fits)), Hex(ReadBack(fits))) << "told completed: every word is the PLC's";
}

TEST_P(OnceReadRequesters, ALocalReadIsToldOnceBesideAForeignOneOfTheSameOwner) {
    Configure(GetParam(), 4);
    const Variable v = MakeVariable(7, 40, 10, StationOf(2));
    VarInfo foreign = OnceReadRequest(v, kOwnerId);
    foreign.originTag = enginetest::kForeignTag;
    VarInfo foreignElsewhere = OnceReadRequest(MakeVariable(8, 600, 6, StationOf(3)), kOwnerId);
    foreignElsewhere.originTag = enginetest::kForeignTag;
    VarInfo local = OnceReadRequest(v, kOwnerId);
    ASSERT_GT(velmora::AddListOnceReadVar(*drv, &foreign, kCutIntoPieces), 0);
    ASSERT_GT(velmora::AddListOnceReadVar(*drv, &foreignElsewhere, kCutIntoPieces), 0);
    const int before = velmora::OnceReadList(drv->lists).size();
    EXPECT_EQ(velmora::AddListOnceReadVar(*drv, &local, kCutIntoPieces), before + 3)
        << "the same range from the local side is queued again";

    ASSERT_NO_FATAL_FAILURE(ServePendingWork());
    const std::vector<Notification> once = {{enginetest::kNotifyId, kOwnerKind, kOwnerId, kNotifyCompleted}};
    EXPECT_EQ(heard, once) << "the local read is told once, the foreign ones never";
    EXPECT_EQ(Hex(HostRead(v)), Hex(ReadBack(v)));
}

INSTANTIATE_TEST_SUITE_P(LinkModes, OnceReadRequesters, ::testing::ValuesIn(kLinkModes),
                         [](const ::testing::TestParamInfo<LinkMode> &p) { return p.param.name; });

}  // namespace
