// The turn counts behind the scheduler's order: writes, then one-time reads,
// five turns in a row at most each, then one cyclic read or an idle turn,
// which start both counts afresh.
#include "lists/request_lists.h"

#include <gtest/gtest.h>

namespace {

TEST(NextTurn, AnIdleTurnStartsBothCountsAfresh) {
    velmora::RequestLists lists;
    lists.writeBurst = 5;
    lists.onceBurst = 3;
    EXPECT_EQ(velmora::NextTurn(lists), velmora::kActiveNone);
    EXPECT_EQ(lists.writeBurst, 0);
    EXPECT_EQ(lists.onceBurst, 0);
}

TEST(NextTurn, AUsedUpCountGivesTheTurnToTheNextList) {
    velmora::RequestLists lists;
    lists.writeList.append(VarInfo());
    lists.readList.append(VarInfo());
    lists.writeBurst = 5;
    EXPECT_EQ(velmora::NextTurn(lists), velmora::kActiveReadList);
    EXPECT_EQ(lists.writeBurst, 0);
    EXPECT_EQ(velmora::NextTurn(lists), velmora::kActiveWriteList);
    EXPECT_EQ(lists.writeBurst, 1);
}

}  // namespace
