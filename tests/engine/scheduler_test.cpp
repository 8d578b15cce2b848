// Which list gets each turn, which builder serves it, and the frame in flight.
#include "driver/entry_points.h"
#include "lists/request_lists.h"
#include "tests/engine/engine_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace {

using namespace enginetest;
using velmora::ComCommunication;

class SchedulerTest : public ::testing::Test {
protected:
    void SetUp() override { velmora::SetComInfo(*drv, &info); }

    // Fills the chosen lists with more requests than the turns below use.
    void FillLists(bool writes, bool onceReads, bool reads) {
        constexpr int kPending = 40;
        for (int i = 0; i < kPending; ++i) {
            if (writes)
                Queue(*drv, velmora::kActiveWriteList, {WriteRequest(7, i, QByteArray::fromHex("3412"))});
            if (onceReads) Queue(*drv, velmora::kActiveOnceReadList, {OnceRead(1, i, 8, i, 2)});
            if (reads) Queue(*drv, velmora::kActiveReadList, {ReadBlock(9, i, 2)});
        }
    }

    // Runs one turn and lets its frame end at once, leaving the lists alone:
    // 'W', 'O', 'R' by the list that the frame served, '-' for no frame.
    char Turn() {
        info.readCycleDone = 0;
        const RequestFrame *frame = ComCommunication(*drv);
        if (!frame) {
            EXPECT_EQ(info.readCycleDone, 1) << "an idle turn marks the read cycle done";
            return '-';
        }
        EXPECT_EQ(info.readCycleDone, 0);
        const char served = frame->request.direction == 1 ? 'W' : frame->request.area == 8 ? 'O' : 'R';
        drv->transaction.sendQueue.clear();
        return served;
    }

    std::unique_ptr<Velmora> drv = std::make_unique<Velmora>();
    ComInfo info = DefaultInfo();
};

struct TurnOrderCase {
    const char *name;
    bool writes;
    bool onceReads;
    bool reads;
    const char *turns;
};

void PrintTo(const TurnOrderCase &c, std::ostream *os) { *os << c.name; }

class TurnOrderTest : public SchedulerTest, public ::testing::WithParamInterface<TurnOrderCase> {};

TEST_P(TurnOrderTest, BurstsOfFiveThenOneReadOrIdleTurn) {
    const TurnOrderCase &c = GetParam();
    FillLists(c.writes, c.onceReads, c.reads);
    std::string turns;
    for (size_t i = 0; c.turns[i] != '\0'; ++i) turns += Turn();
    EXPECT_EQ(turns, c.turns);
}

const TurnOrderCase kTurnOrderCases[] = {
    {"AllThreeLists", true, true, true, "WWWWWOOOOORWWWWWOOOOORW"},
    {"OnlyWrites", true, false, false, "WWWWW-WWWWW-W"},
    {"WritesAndReads", true, false, true, "WWWWWRWWWWWRW"},
    {"OnceReadsAndReads", false, true, true, "OOOOOROOOOORO"},
    {"WritesAndOnceReadsWithoutReadList", true, true, false, "WWWWWOOOOO-WWWWWOOOOO-"},
    {"OnlyOnceReads", false, true, false, "OOOOO-OOOOO-"},
    {"OnlyReads", false, false, true, "RRRR"},
    {"NothingPending", false, false, false, "---"},
};

INSTANTIATE_TEST_SUITE_P(Lists, TurnOrderTest, ::testing::ValuesIn(kTurnOrderCases),
                         [](const ::testing::TestParamInfo<TurnOrderCase> &p) { return p.param.name; });

TEST_F(SchedulerTest, IdleTurnKeepsActiveList) {
    drv->transaction.activeList = velmora::kActiveOnceReadList;
    EXPECT_EQ(ComCommunication(*drv), nullptr);
    EXPECT_EQ(info.readCycleDone, 1);
    EXPECT_EQ(drv->transaction.activeList, velmora::kActiveOnceReadList);
}

TEST_F(SchedulerTest, ListThatFillsWhileItsCountIsUsedUpWaitsForTheNextReadTurn) {
    Queue(*drv, velmora::kActiveWriteList, {WriteRequest(7, 0, QByteArray::fromHex("0100"))});
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Turn(), 'W');
    Queue(*drv, velmora::kActiveReadList, {ReadBlock(9, 0, 2)});
    EXPECT_EQ(Turn(), 'R');
    EXPECT_EQ(Turn(), 'W');
}

TEST_F(SchedulerTest, FrameInFlightIsReturnedAgainUntouched) {
    Queue(*drv, velmora::kActiveReadList, {ReadBlock(9, 4, 2)});
    const RequestFrame *first = ComCommunication(*drv);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(drv->transaction.activeList, velmora::kActiveReadList);
    EXPECT_EQ(velmora::ReadList(drv->lists).size(), 1) << "the request stays in its list";
    EXPECT_EQ(first->request.address, 4);

    // A write queued meanwhile does not replace the frame in flight.
    Queue(*drv, velmora::kActiveWriteList, {WriteRequest(7, 0, QByteArray::fromHex("0100"))});
    info.framesDone = 5;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ComCommunication(*drv), first);
    EXPECT_EQ(drv->transaction.sendQueue.size(), 1);
    EXPECT_EQ(drv->transaction.activeList, velmora::kActiveReadList);
    EXPECT_EQ(info.framesDone, 5) << "a repeat builds nothing";

    // Neither does a rejected reply within the retry limit.
    info.retryLimit = 3;
    const QByteArray empty;
    ASSERT_NE(velmora::DataCom(*drv, &empty, 0), nullptr);
    EXPECT_EQ(ComCommunication(*drv), first);
    EXPECT_EQ(velmora::WriteList(drv->lists).size(), 1);
    EXPECT_EQ(velmora::ReadList(drv->lists).size(), 1);
}

TEST_F(SchedulerTest, WithoutSettingsNothingIsScheduled) {
    drv->comInfo = nullptr;
    Queue(*drv, velmora::kActiveReadList, {ReadBlock(9, 0, 2)});
    EXPECT_EQ(ComCommunication(*drv), nullptr);
    EXPECT_TRUE(drv->transaction.sendQueue.isEmpty());
    EXPECT_EQ(drv->transaction.activeList, velmora::kActiveNone);
    EXPECT_EQ(velmora::ReadList(drv->lists).size(), 1);
}

// The frame family follows frameMode at each turn; the lengths tell the
// builders apart (PLC read 13, tagged read 22, PLC word write 2m + 13,
// tagged write 22 + value bytes).
struct FamilyCase {
    const char *name;
    int frameMode;
    int list;
    int area;
    int frameLength;
};

void PrintTo(const FamilyCase &c, std::ostream *os) { *os << c.name; }

class FrameFamilyTest : public SchedulerTest, public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(FrameFamilyTest, BuilderFollowsFrameMode) {
    const FamilyCase &c = GetParam();
    info.frameMode = c.frameMode;
    if (c.list == velmora::kActiveWriteList) {
        Queue(
            *drv, velmora::kActiveWriteList,
            {WriteRequest(c.area, 1, QByteArray::fromHex(velmora::IsWordArea(c.area) ? "34127856" : "01"))});
    } else if (c.list == velmora::kActiveOnceReadList) {
        Queue(*drv, velmora::kActiveOnceReadList, {OnceRead(2, 3, c.area, 0, 2)});
    } else {
        Queue(*drv, velmora::kActiveReadList, {ReadBlock(c.area, 0, 2)});
    }
    const RequestFrame *frame = ComCommunication(*drv);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->frameBytes.size(), c.frameLength);
    EXPECT_EQ(drv->transaction.activeList, c.list);
}

const FamilyCase kFamilyCases[] = {
    {"PlcWordRead", 0, velmora::kActiveReadList, 7, 13},
    {"TaggedWordRead", 1, velmora::kActiveReadList, 7, 22},
    {"PlcBitOnceRead", 0, velmora::kActiveOnceReadList, 2, 13},
    {"TaggedBitOnceRead", 5, velmora::kActiveOnceReadList, 2, 22},
    {"PlcWordWrite", 0, velmora::kActiveWriteList, 8, 17},
    {"TaggedWordWrite", 1, velmora::kActiveWriteList, 8, 26},
    {"PlcBitWrite", 0, velmora::kActiveWriteList, 1, 13},
    {"TaggedBitWrite", 1, velmora::kActiveWriteList, 1, 23},
};

INSTANTIATE_TEST_SUITE_P(Modes, FrameFamilyTest, ::testing::ValuesIn(kFamilyCases),
                         [](const ::testing::TestParamInfo<FamilyCase> &p) { return p.param.name; });

// A head that no builder encodes is dropped in its turn, which counts as one
// of that list's turns; the request behind it is served next.
struct UnencodableCase {
    const char *name;
    int frameMode;
    int list;
    int area;
    int writeBurstAfter;
    int onceBurstAfter;
};

void PrintTo(const UnencodableCase &c, std::ostream *os) { *os << c.name; }

class UnencodableHeadTest : public SchedulerTest, public ::testing::WithParamInterface<UnencodableCase> {};

TEST_P(UnencodableHeadTest, IsDroppedAndTheNextOneServed) {
    const UnencodableCase &c = GetParam();
    info.frameMode = c.frameMode;
    const QList<VarInfo> *list = c.list == velmora::kActiveWriteList      ? &velmora::WriteList(drv->lists)
                                 : c.list == velmora::kActiveOnceReadList ? &velmora::OnceReadList(drv->lists)
                                                                          : &velmora::ReadList(drv->lists);
    VarInfo bad = c.list == velmora::kActiveWriteList ? WriteRequest(7, 0, QByteArray::fromHex("0100"))
                                                      : ReadBlock(7, 0, 2);
    bad.area = c.area;
    VarInfo good = bad;
    good.area = 7;
    good.address = 42;
    // The entry points refuse such a request; it can only be there already.
    if (c.list == velmora::kActiveWriteList) {
        drv->lists.writeList.append(bad);
    } else if (c.list == velmora::kActiveOnceReadList) {
        velmora::AppendOnceRead(drv->lists, bad);
    } else {
        drv->lists.readList.append(bad);
    }
    Queue(*drv, c.list, {good});
    drv->lists.writeBurst = 1;
    drv->lists.onceBurst = 1;

    EXPECT_EQ(ComCommunication(*drv), nullptr);
    EXPECT_TRUE(drv->transaction.sendQueue.isEmpty());
    ASSERT_EQ(list->size(), 1);
    EXPECT_EQ(list->at(0).address, 42);
    EXPECT_EQ(drv->lists.writeBurst, c.writeBurstAfter);
    EXPECT_EQ(drv->lists.onceBurst, c.onceBurstAfter);

    const RequestFrame *next = ComCommunication(*drv);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->request.address, 42);
}

const UnencodableCase kUnencodableCases[] = {
    // Both counts start at 1; a read turn resets them.
    {"PlcWriteArea11", 0, velmora::kActiveWriteList, 11, 2, 1},
    {"TaggedWriteAreaMinus1", 1, velmora::kActiveWriteList, -1, 2, 1},
    {"PlcOnceReadArea11", 0, velmora::kActiveOnceReadList, 11, 1, 2},
    {"TaggedOnceReadArea11", 1, velmora::kActiveOnceReadList, 11, 1, 2},
    {"PlcReadAreaMinus1", 0, velmora::kActiveReadList, -1, 0, 0},
    {"TaggedReadArea12", 1, velmora::kActiveReadList, 12, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Areas, UnencodableHeadTest, ::testing::ValuesIn(kUnencodableCases),
                         [](const ::testing::TestParamInfo<UnencodableCase> &p) { return p.param.name; });

// A frame that goes out becomes the one frame of its request (tagged writes
// leave the host's frame counters alone), and a write shows its values in
// the image from then on, in both families and whatever the link's state
// (a write queued with AddListWriteVar was shown by no writer).
struct SendCase {
    const char *name;
    int frameMode;
    int list;
    bool linkFailing;
    bool imageShowsWrite;
    bool countersReset;
};

void PrintTo(const SendCase &c, std::ostream *os) { *os << c.name; }

class SendTest : public SchedulerTest, public ::testing::WithParamInterface<SendCase> {};

TEST_P(SendTest, MarksTheFrameAndShowsWrittenValues) {
    const SendCase &c = GetParam();
    info.frameMode = c.frameMode;
    info.framesDone = 5;
    info.framesTotal = 9;
    drv->transaction.commFailed = c.linkFailing;
    if (c.list == velmora::kActiveWriteList) {
        Queue(*drv, c.list, {WriteRequest(7, 0x10, QByteArray::fromHex("34127856"))});
    } else {
        Queue(*drv, c.list, {ReadBlock(7, 0x10, 2)});
    }
    ASSERT_NE(ComCommunication(*drv), nullptr);
    EXPECT_EQ(info.framesDone, c.countersReset ? 0 : 5);
    EXPECT_EQ(info.framesTotal, c.countersReset ? 1 : 9);
    const quint16 *words = velmora::WordArea(drv->image, 7).words;
    EXPECT_EQ(words[0x10] == 0x1234 && words[0x11] == 0x5678, c.imageShowsWrite);
}

const SendCase kSendCases[] = {
    {"PlcWriteWhileTheLinkWorks", 0, velmora::kActiveWriteList, false, true, true},
    {"PlcWriteWhileTheLinkFails", 0, velmora::kActiveWriteList, true, true, true},
    {"TaggedWriteWhileTheLinkWorks", 1, velmora::kActiveWriteList, false, true, false},
    {"TaggedWriteWhileTheLinkFails", 1, velmora::kActiveWriteList, true, true, false},
    {"PlcRead", 0, velmora::kActiveReadList, false, false, true},
    {"TaggedRead", 1, velmora::kActiveReadList, true, false, true},
};

INSTANTIATE_TEST_SUITE_P(Frames, SendTest, ::testing::ValuesIn(kSendCases),
                         [](const ::testing::TestParamInfo<SendCase> &p) { return p.param.name; });

}  // namespace
