// One-time reads against the PLC model, as the host sees them: a local and a
// foreign read with the same owner are two requesters.
#include "tests/engine/link_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace linktest;
using namespace linkfixture;

constexpr int kOwnerId = 321;

class OnceReadRequesters : public LinkTest, public ::testing::WithParamInterface<LinkMode> {};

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
