// The cyclic read list: how host variables become read blocks in each mode,
// what a rebuild resets, and what host data is left out or clipped.
#include "driver/entry_points.h"
#include "lists/lists.h"

#include "list_test_support.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using listtest::HostList;
using listtest::kDefaultStation;
using listtest::Place;
using listtest::Var;

constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kAnyStation = 9;  // a host station that one-station mode must ignore

struct BuildCase {
    const char *label;
    bool multiStation;
    int blockLimit;
    std::vector<Var> vars;
    std::vector<Place> blocks;  // station -1: the default station
};

void PrintTo(const BuildCase &c, std::ostream *out) { *out << c.label; }

class ReadListBuild : public ::testing::TestWithParam<BuildCase> {};

TEST_P(ReadListBuild, GivesTheseBlocksInOrder) {
    const BuildCase &c = GetParam();
    ComInfo info = listtest::MakeInfo(c.blockLimit, c.multiStation);
    auto drv = listtest::MakeDriver(info);
    HostList host(c.vars);
    std::vector<Place> expected = c.blocks;
    for (Place &p : expected) {
        if (p.station < 0) p.station = kDefaultStation;
    }
    const int result = velmora::ReCreatReadVarList(*drv, &host.pointers);
    EXPECT_EQ(listtest::PlacesOf(drv->lists.readList), expected);
    EXPECT_EQ(result, drv->lists.readList.size());
}

// Single-station: {area, text, count, host station}; blocks {area, address, count, -1}.
const BuildCase kSingleStationCases[] = {
    {"WordsMergeAcrossGapsUpToTheLimit",
     false,
     64,
     {{7, "0", 10, kAnyStation}, {7, "14", 5}, {7, "64", 4}},
     {{7, 0, 25, -1}, {7, 100, 4, -1}}},
    {"WordsAreSortedBeforeMerging",
     false,
     64,
     {{7, "64", 4}, {7, "0", 10}, {7, "14", 5}},
     {{7, 0, 25, -1}, {7, 100, 4, -1}}},
    {"SpanEqualToTheLimitMerges", false, 64, {{7, "0", 10}, {7, "36", 10}}, {{7, 0, 64, -1}}},
    {"SpanOneOverTheLimitSplits",
     false,
     64,
     {{7, "0", 10}, {7, "37", 10}},
     {{7, 0, 10, -1}, {7, 55, 10, -1}}},
    {"VariableInsideAnotherIsDropped", false, 64, {{7, "0", 50}, {7, "A", 5}}, {{7, 0, 50, -1}}},
    {"LongWordVariableIsCut",
     false,
     64,
     {{8, "8000", 150}},
     {{8, 0, 64, -1}, {8, 64, 64, -1}, {8, 128, 22, -1}}},
    {"FirstBitBlockRoundsExactlyLaterOnesAddAByte",
     false,
     4,
     {{0, "5", 3}, {0, "46", 2}, {0, "50", 4}},
     {{0, 0, 1, -1}, {0, 64, 3, -1}}},
    {"BitVariableOnAByteBoundary", false, 8, {{2, "10", 16}}, {{2, 16, 2, -1}}},
    {"LaterBitBlockOnAByteBoundaryGetsAnExtraByte",
     false,
     8,
     {{2, "0", 1}, {2, "C8", 16}},
     {{2, 0, 1, -1}, {2, 200, 3, -1}}},
    {"BitSpanEqualToTheLimitMerges", false, 4, {{0, "0", 8}, {0, "18", 8}}, {{0, 0, 5, -1}}},
    {"BitSpanOneOverTheLimitSplits", false, 4, {{0, "0", 8}, {0, "19", 8}}, {{0, 0, 1, -1}, {0, 24, 2, -1}}},
    {"BitVariableInsideAnotherIsDropped", false, 16, {{1, "0", 100}, {1, "14", 10}}, {{1, 0, 13, -1}}},
    {"LongBitVariableIsCutInPoints",
     false,
     4,
     {{3, "8003", 70}},
     {{3, 0, 5, -1}, {3, 32, 5, -1}, {3, 64, 2, -1}}},
    {"AreasStandInCodeOrder",
     false,
     32,
     {{9, "A", 2}, {0, "8", 8}, {7, "4", 4}},
     {{0, 8, 1, -1}, {7, 4, 4, -1}, {9, 10, 2, -1}}},
    {"HighAreaTextBelow8000IsLeftOut", false, 64, {{3, "7FFF", 8}, {3, "8004", 4}}, {{3, 0, 1, -1}}},
    {"CountZeroGivesNoBlock", false, 64, {{7, "0", 0}, {0, "8", 0}}, {}},
    {"NegativeCountIsLeftOut", false, 64, {{7, "0", -5}, {0, "0", -1}, {9, "2", 1}}, {{9, 2, 1, -1}}},
    {"AreaAboveTenIsLeftOut", false, 64, {{11, "0", 4}, {255, "0", 4}}, {}},
    {"BlockLimitBelowOneIsOne",
     false,
     0,
     {{7, "0", 3}, {0, "0", 16}},
     {{0, 0, 1, -1}, {0, 8, 2, -1}, {7, 0, 1, -1}, {7, 1, 1, -1}, {7, 2, 1, -1}}},
    {"HugeBlockLimitDoesNotOverflow",
     false,
     kIntMax,
     {{0, "0", 2048}, {8, "8000", 33280}},
     {{0, 0, 255, -1}, {8, 0, 32764, -1}, {8, 32764, 516, -1}}},
    {"WordVariablePastTheAreaEndIsClipped", false, 64, {{7, "1FF0", kIntMax}}, {{7, 8176, 16, -1}}},
    {"BitVariablePastTheAreaEndIsClipped", false, 64, {{0, "7F8", 100}}, {{0, 2040, 1, -1}}},
    {"VariableStartingAtOrPastTheEndIsLeftOut",
     false,
     64,
     {{9, "400", 1}, {9, "7FFFFFFF", 1}, {5, "400", 8}, {9, "3FF", 5}},
     {{9, 1023, 1, -1}}},
};

INSTANTIATE_TEST_SUITE_P(SingleStation, ReadListBuild, ::testing::ValuesIn(kSingleStationCases),
                         [](const ::testing::TestParamInfo<BuildCase> &info) { return info.param.label; });

// Multi-station: {area, text, count, station}; blocks {area, address, count, station}.
const BuildCase kMultiStationCases[] = {
    {"IdenticalVariablesGiveOneBlock", true, 64, {{7, "0", 10, 1}, {7, "0", 10, 1}}, {{7, 0, 10, 1}}},
    {"SameVariableOnTwoStationsGivesTwo",
     true,
     64,
     {{7, "0", 10, 1}, {7, "0", 10, 2}},
     {{7, 0, 10, 1}, {7, 0, 10, 2}}},
    {"OverlappingVariablesAreNotMerged",
     true,
     64,
     {{7, "0", 10, 1}, {7, "4", 2, 1}},
     {{7, 0, 10, 1}, {7, 4, 2, 1}}},
    {"RepeatOfAnEarlierPieceIsDropped",
     true,
     64,
     {{7, "0", 100, 1}, {7, "0", 64, 1}, {7, "40", 36, 1}},
     {{7, 0, 64, 1}, {7, 64, 36, 1}}},
    {"LongWordVariableIsCut",
     true,
     64,
     {{8, "8000", 150, 4}},
     {{8, 0, 64, 4}, {8, 64, 64, 4}, {8, 128, 22, 4}}},
    {"BitPointsWidenToWholeBytes", true, 64, {{0, "5", 3, 1}, {0, "0", 16, 1}}, {{0, 0, 2, 1}, {0, 0, 3, 1}}},
    {"BitPiecesStepInPoints", true, 4, {{3, "8003", 70, 2}}, {{3, 0, 4, 2}, {3, 32, 4, 2}, {3, 64, 2, 2}}},
    {"CountZeroGivesOneByteOnlyForBits", true, 64, {{4, "A", 0, 1}, {7, "5", 0, 1}}, {{4, 8, 1, 1}}},
    {"HostOrderIsKept", true, 32, {{9, "A", 2, 1}, {0, "8", 8, 1}}, {{9, 10, 2, 1}, {0, 8, 2, 1}}},
    {"BlockLimitBelowOneIsOne", true, -3, {{5, "3", 9, 1}}, {{5, 0, 1, 1}, {5, 8, 1, 1}}},
    {"VariablePastTheAreaEndIsClipped", true, 64, {{7, "1FF0", kIntMax, 1}}, {{7, 8176, 16, 1}}},
    {"HugeBlockLimitDoesNotOverflow", true, kIntMax, {{0, "0", 2048, 1}}, {{0, 0, 255, 1}}},
};

INSTANTIATE_TEST_SUITE_P(MultiStation, ReadListBuild, ::testing::ValuesIn(kMultiStationCases),
                         [](const ::testing::TestParamInfo<BuildCase> &info) { return info.param.label; });

TEST(ReadListBlocks, CarryTheDriversOwnFieldsAndTheOpeningVariablesNames) {
    ComInfo info = listtest::MakeInfo(64, false);
    auto drv = listtest::MakeDriver(info);
    HostList host({{7, "A", 5, kAnyStation, "inner"}, {7, "0", 50, kAnyStation, "outer"}});
    ASSERT_EQ(velmora::ReCreatReadVarList(*drv, &host.pointers), 1);
    const VarInfo &block = drv->lists.readList.at(0);
    EXPECT_EQ(block.name, QStringLiteral("outer"));
    EXPECT_EQ(block.addressText, QStringLiteral("0"));
    EXPECT_EQ(block.ownerKind, 0);
    EXPECT_EQ(block.ownerId, -1);
    EXPECT_EQ(block.direction, 0);
    EXPECT_EQ(block.modeTag, listtest::kFrameMode);
    EXPECT_EQ(block.originTag, listtest::kLocalTag);
    EXPECT_EQ(block.resultCode, 0);
    EXPECT_EQ(block.station, kDefaultStation);
    EXPECT_EQ(block.aux1, 0);
    EXPECT_EQ(block.aux2, 0);
    EXPECT_TRUE(block.data.isEmpty());
}

TEST(ReadListBlocks, PiecesAtOneAddressKeepTheirHostOrder) {
    ComInfo info = listtest::MakeInfo(64, false);
    auto drv = listtest::MakeDriver(info);
    HostList host({{7, "0", 5, 0, "first"}, {7, "0", 10, 0, "second"}, {7, "0", 2, 0, "third"}});
    ASSERT_EQ(velmora::ReCreatReadVarList(*drv, &host.pointers), 1);
    EXPECT_EQ(drv->lists.readList.at(0).name, QStringLiteral("first"));
    EXPECT_EQ(drv->lists.readList.at(0).count, 10);
}

TEST(ReadListBlocks, MultiStationBlocksCarryTheHostsStationAndNames) {
    ComInfo info = listtest::MakeInfo(64, true);
    auto drv = listtest::MakeDriver(info);
    HostList host({{2, "18", 4, 200, "lamp"}});
    ASSERT_EQ(velmora::ReCreatReadVarList(*drv, &host.pointers), 1);
    const VarInfo &block = drv->lists.readList.at(0);
    EXPECT_EQ(block.station, 200);
    EXPECT_EQ(block.name, QStringLiteral("lamp"));
    EXPECT_EQ(block.addressText, QStringLiteral("18"));
    EXPECT_EQ(block.ownerId, -1);
    EXPECT_EQ(block.originTag, listtest::kLocalTag);
}

// A driver whose read list holds one stale block and whose read pass is done.
class ReadListRebuild : public ::testing::Test {
protected:
    void SetUp() override {
        velmora::SetComInfo(*drv, &info);
        VarInfo stale;
        stale.area = 9;
        stale.address = 500;
        stale.count = 1;
        drv->lists.readList.append(stale);
        drv->transaction.readCursor = 7;
        info.readCycleDone = 1;
    }
    ComInfo info = listtest::MakeInfo(64, false);
    std::unique_ptr<Velmora> drv = std::make_unique<Velmora>();
};

TEST_F(ReadListRebuild, ReplacesTheOldListAndRestartsThePass) {
    HostList host({{7, "0", 4}});
    EXPECT_EQ(velmora::ReCreatReadVarList(*drv, &host.pointers), 1);
    EXPECT_EQ(listtest::PlacesOf(drv->lists.readList), (std::vector<Place>{{7, 0, 4, kDefaultStation}}));
    EXPECT_EQ(drv->transaction.readCursor, 0);
    EXPECT_EQ(info.readCycleDone, 0);
}

TEST_F(ReadListRebuild, RestartsThePassEvenWhenNoVariableQualifies) {
    HostList host({{3, "7FFF", 4}, {11, "0", 1}});
    EXPECT_EQ(velmora::ReCreatReadVarList(*drv, &host.pointers), 0);
    EXPECT_TRUE(drv->lists.readList.isEmpty());
    EXPECT_EQ(drv->transaction.readCursor, 0);
    EXPECT_EQ(info.readCycleDone, 0);
}

TEST_F(ReadListRebuild, EmptyHostListEmptiesTheListButKeepsThePass) {
    HostList host({});
    EXPECT_EQ(velmora::ReCreatReadVarList(*drv, &host.pointers), 0);
    EXPECT_TRUE(drv->lists.readList.isEmpty());
    EXPECT_EQ(drv->transaction.readCursor, 7);
    EXPECT_EQ(info.readCycleDone, 1);
}

TEST_F(ReadListRebuild, NullListOrNoSettingsChangeNothing) {
    EXPECT_EQ(velmora::ReCreatReadVarList(*drv, nullptr), 0);
    HostList host({{7, "0", 4}});
    drv->comInfo = nullptr;
    EXPECT_EQ(velmora::ReCreatReadVarList(*drv, &host.pointers), 0);
    ASSERT_EQ(drv->lists.readList.size(), 1);
    EXPECT_EQ(drv->lists.readList.at(0).address, 500);
    EXPECT_EQ(drv->transaction.readCursor, 7);
    EXPECT_EQ(info.readCycleDone, 1);
}

TEST_F(ReadListRebuild, NullElementsAreSkipped) {
    HostList host({{7, "0", 4}});
    host.pointers.prepend(nullptr);
    host.pointers.append(nullptr);
    ASSERT_EQ(velmora::ReCreatReadVarList(*drv, &host.pointers), 1);
    EXPECT_EQ(drv->lists.readList.at(0).count, 4);
}

TEST(SortByAddress, SortsAscendingAndKeepsTheOrderOfEqualAddresses) {
    // Enough entries that an unstable sort would reorder equal addresses.
    constexpr int kEntries = 60;
    constexpr int kDistinct = 3;
    QList<VarInfo> list;
    for (int i = 0; i < kEntries; ++i) {
        VarInfo v;
        v.address = (kDistinct - 1 - i % kDistinct) * 100 - 100;  // 100, 0, -100, ...
        v.count = i;
        list.append(v);
    }
    velmora::SortByAddress(list);
    for (int i = 1; i < list.size(); ++i) {
        const VarInfo &before = list.at(i - 1);
        const VarInfo &after = list.at(i);
        ASSERT_LE(before.address, after.address) << i;
        if (before.address == after.address) {
            ASSERT_LT(before.count, after.count) << i;
        }
    }
    EXPECT_EQ(list.first().address, -100);
}

struct SplitCase {
    const char *label;
    int count;
    int limit;
    int address;
    std::vector<std::pair<int, int>> pieces;  // address, count
};

void PrintTo(const SplitCase &c, std::ostream *out) { *out << c.label; }

class SplitRangeCases : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitRangeCases, AppendsThesePieces) {
    const SplitCase &c = GetParam();
    VarInfo tmpl;
    tmpl.name = QStringLiteral("t");
    tmpl.area = 7;
    tmpl.address = c.address;
    QList<VarInfo> out;
    out.append(VarInfo());  // pieces go after what the list holds
    velmora::SplitRange(c.count, c.limit, tmpl, out);
    std::vector<std::pair<int, int>> got;
    for (int i = 1; i < out.size(); ++i) {
        got.emplace_back(out.at(i).address, out.at(i).count);
        EXPECT_EQ(out.at(i).name, QStringLiteral("t"));
        EXPECT_EQ(out.at(i).area, 7);
    }
    EXPECT_EQ(got, c.pieces);
}

const SplitCase kSplitCases[] = {
    {"RestInTheLastPiece", 10, 4, 100, {{100, 4}, {104, 4}, {108, 2}}},
    {"MultipleOfTheLimitEndsWithAFullPiece", 8, 4, 0, {{0, 4}, {4, 4}}},
    {"ShorterThanTheLimitIsOnePiece", 3, 64, 5, {{5, 3}}},
    {"CountZeroAppendsNothing", 0, 4, 0, {}},
    {"NegativeCountAppendsNothing", -7, 4, 0, {}},
    {"LimitOne", 3, 1, 5, {{5, 1}, {6, 1}, {7, 1}}},
    {"NoPieceStartsPastTheLargestAddress", 10, 4, kIntMax - 5, {{kIntMax - 5, 4}, {kIntMax - 1, 4}}},
};

INSTANTIATE_TEST_SUITE_P(SplitRange, SplitRangeCases, ::testing::ValuesIn(kSplitCases),
                         [](const ::testing::TestParamInfo<SplitCase> &info) { return info.param.label; });

}  // namespace
