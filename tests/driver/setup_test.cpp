// The driver object's initial state and the set-up operations.
#include "driver/entry_points.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A new driver has no settings pointer and no callback, so anything that uses either must cope
// with null until SetComInfo and RegistCallBackFuncIntf have run.
TEST(DriverObject, StartsEmptyWithNoListActive) {
    auto drv = std::make_unique<Velmora>();
    EXPECT_EQ(drv->comInfo.load(), nullptr);
    EXPECT_TRUE(drv->lists.readList.isEmpty());
    EXPECT_TRUE(drv->lists.writeList.isEmpty());
    EXPECT_TRUE(drv->lists.onceReadList.isEmpty());
    EXPECT_TRUE(drv->transaction.sendQueue.isEmpty());
    EXPECT_TRUE(drv->image.stationCache.isEmpty());
    EXPECT_EQ(drv->notifyCallback, nullptr);
    // With no list active this field holds 100, not 0, so zeroing the object is not enough to
    // reset it.
    EXPECT_EQ(drv->transaction.activeList, 100);
    EXPECT_EQ(drv->lists.writeBurst, 0);
    EXPECT_EQ(drv->lists.onceBurst, 0);
    EXPECT_EQ(drv->transaction.readCursor, 0);
    EXPECT_FALSE(drv->transaction.commFailed);
    EXPECT_EQ(drv->transaction.lastResult.resultCode, 0);
    EXPECT_TRUE(drv->transaction.lastResult.data.isEmpty());
    // Both views are asked for each area, whichever kind it is. The view of the wrong kind has a
    // null pointer, so its size must be 0 or these loops would index null.
    for (int area = 0; area <= velmora::kLastArea; ++area) {
        const velmora::BitSpan bits = velmora::BitArea(drv->image, area);
        for (int i = 0; i < bits.size; ++i) ASSERT_EQ(bits.bytes[i], 0) << area;
        const velmora::WordSpan words = velmora::WordArea(drv->image, area);
        for (int i = 0; i < words.size; ++i) ASSERT_EQ(words.words[i], 0) << area;
    }
}

TEST(DriverObject, AreaArraysHaveTheirAreasSizes) {
    auto drv = std::make_unique<Velmora>();
    for (int area = 0; area <= velmora::kLastArea; ++area) {
        // The size counts bytes for a bit area and words for a word area, so only bit areas need
        // the factor to compare in points.
        const int size = velmora::IsBitArea(area) ? velmora::BitArea(drv->image, area).size
                                                  : velmora::WordArea(drv->image, area).size;
        const int points = velmora::IsBitArea(area) ? size * velmora::kPointsPerByte : size;
        EXPECT_EQ(points, velmora::kAreaPoints[area]) << area;
    }
    // Area 7 holds words and area 6 bits, so each is asked for the view it lacks; 11 is past the
    // last area.
    EXPECT_EQ(velmora::BitArea(drv->image, 7).bytes, nullptr);
    EXPECT_EQ(velmora::WordArea(drv->image, 6).words, nullptr);
    EXPECT_EQ(velmora::WordArea(drv->image, 11).words, nullptr);
}

TEST(SetComInfo, KeepsThePointerAndANullOneChangesNothing) {
    auto drv = std::make_unique<Velmora>();
    ComInfo info{};
    // The nonzero starting values tell a selective reset from a full one: the two reserved fields
    // go to 0 while errorCount keeps its 4.
    info.driverReserved40 = 9;
    info.driverReserved52 = 9;
    info.errorCount = 4;
    velmora::SetComInfo(*drv, &info);
    EXPECT_EQ(drv->comInfo.load(), &info);
    EXPECT_EQ(info.driverReserved40, 0);
    EXPECT_EQ(info.driverReserved52, 0);
    EXPECT_EQ(info.errorCount, 4);
    velmora::SetComInfo(*drv, nullptr);
    EXPECT_EQ(drv->comInfo.load(), &info);
}

void FirstCallback(qint32, qint32, qint32, qint32) {}
void SecondCallback(qint32, qint32, qint32, qint32) {}

TEST(RegistCallBackFuncIntf, ALaterCallReplacesTheCallback) {
    auto drv = std::make_unique<Velmora>();
    velmora::RegistCallBackFuncIntf(*drv, FirstCallback);
    EXPECT_EQ(drv->notifyCallback, &FirstCallback);
    velmora::RegistCallBackFuncIntf(*drv, SecondCallback);
    EXPECT_EQ(drv->notifyCallback, &SecondCallback);
}

}  // namespace
