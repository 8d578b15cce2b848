// The write queue's replacing rule and cap, the one-time read queue's pieces,
// repeats, cap and refusals, and appends to the cyclic read list.
#include "driver/entry_points.h"
#include "lists/lists.h"

#include "list_test_support.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

namespace {

using listtest::kDefaultStation;
using listtest::Place;

constexpr int kCap = 1024;
constexpr int kIntMax = std::numeric_limits<int>::max();

// Queues a one-time read exactly as given, as a host may.
void QueueAsGiven(Velmora &drv, VarInfo request) {
    velmora::AddListOnceReadVar(drv, &request, velmora::kAppendUnchanged);
}

VarInfo Write(int station, int area, int address, int count, const char *data = "") {
    VarInfo w;
    w.direction = 1;
    w.station = station;
    w.area = area;
    w.address = address;
    w.count = count;
    w.data = QByteArray(data);
    return w;
}

void ExpectSameRecord(const VarInfo &a, const VarInfo &b) {
    EXPECT_EQ(a.ownerKind, b.ownerKind);
    EXPECT_EQ(a.ownerId, b.ownerId);
    EXPECT_EQ(a.direction, b.direction);
    EXPECT_EQ(a.modeTag, b.modeTag);
    EXPECT_EQ(a.originTag, b.originTag);
    EXPECT_EQ(a.resultCode, b.resultCode);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.addressText, b.addressText);
    EXPECT_EQ(a.area, b.area);
    EXPECT_EQ(a.address, b.address);
    EXPECT_EQ(a.station, b.station);
    EXPECT_EQ(a.count, b.count);
    EXPECT_EQ(a.aux1, b.aux1);
    EXPECT_EQ(a.aux2, b.aux2);
    EXPECT_EQ(a.data, b.data);
}

// ---- AddListReadVar

TEST(AddListReadVar, AppendsAnUnchangedCopyAfterTheBuiltBlocks) {
    ComInfo info = listtest::MakeInfo(64, false);
    auto drv = listtest::MakeDriver(info);
    listtest::HostList host({{7, "0", 4}, {9, "0", 2}});
    ASSERT_EQ(velmora::ReCreatReadVarList(*drv, &host.pointers), 2);
    VarInfo block = Write(5, 0, 13, 70, "x");  // not converted or checked
    block.name = QStringLiteral("extra");
    ASSERT_EQ(velmora::AddListReadVar(*drv, &block), 3);
    ExpectSameRecord(drv->lists.readList.at(2), block);
    EXPECT_EQ(drv->lists.readList.at(0).area, 7);
}

TEST(AddListReadVar, NeedsNoSettingsAndRefusesANullRecord) {
    auto drv = std::make_unique<Velmora>();
    const VarInfo block = Write(0, 7, 0, 1);
    EXPECT_EQ(velmora::AddListReadVar(*drv, &block), 1);
    EXPECT_EQ(velmora::AddListReadVar(*drv, nullptr), 0);
    EXPECT_EQ(drv->lists.readList.size(), 1);
}

// ---- AddListWriteVar

TEST(AddListWriteVar, TheHeadIsNeverReplaced) {
    auto drv = std::make_unique<Velmora>();
    const VarInfo w = Write(1, 7, 16, 2, "ab");
    EXPECT_EQ(velmora::AddListWriteVar(*drv, &w, 0), 1);
    const VarInfo again = Write(1, 7, 16, 2, "cd");
    ASSERT_EQ(velmora::AddListWriteVar(*drv, &again, 0), 2);
    EXPECT_EQ(drv->lists.writeList.at(0).data, QByteArray("ab"));
    EXPECT_EQ(drv->lists.writeList.at(1).data, QByteArray("cd"));
}

// PLC frames carry one point each, so a bit request of several points is
// queued as one request per point; tagged frames carry it whole; with no
// settings the family is unknown and the request is refused.
TEST(AddListWriteVar, ABitRequestOfSeveralPointsIsQueuedAsItsFramesCarryIt) {
    const VarInfo w = Write(1, 2, 20, 3, "\x01\x00");
    auto bare = std::make_unique<Velmora>();
    EXPECT_EQ(velmora::AddListWriteVar(*bare, &w, 0), 0);
    EXPECT_TRUE(bare->lists.writeList.isEmpty());

    ComInfo plc = listtest::MakeInfo(64, false);
    plc.frameMode = 0;
    auto drv = listtest::MakeDriver(plc);
    ASSERT_EQ(velmora::AddListWriteVar(*drv, &w, 0), 3);
    EXPECT_EQ(listtest::PlacesOf(drv->lists.writeList),
              (std::vector<Place>{{2, 20, 1, 1}, {2, 21, 1, 1}, {2, 22, 1, 1}}));
    EXPECT_EQ(drv->lists.writeList.at(0).data, QByteArray(1, '\1'));
    EXPECT_EQ(drv->lists.writeList.at(1).data, QByteArray(1, '\0'));
    EXPECT_EQ(drv->lists.writeList.at(2).data, QByteArray(1, '\0')) << "a missing value clears its point";

    ComInfo tagged = listtest::MakeInfo(64, false);
    auto drvTagged = listtest::MakeDriver(tagged);
    ASSERT_EQ(velmora::AddListWriteVar(*drvTagged, &w, 0), 1);
    EXPECT_EQ(drvTagged->lists.writeList.at(0).count, 3);
}

// A write queue holding W0 (the head) and W1.
class WriteQueue : public ::testing::Test {
protected:
    void SetUp() override {
        drv->lists.writeList.append(Write(1, 7, 0, 1, "w0"));
        drv->lists.writeList.append(Write(1, 7, 8, 2, "w1"));
    }
    std::unique_ptr<Velmora> drv = std::make_unique<Velmora>();
};

TEST_F(WriteQueue, AWriteToW1sPlaceReplacesItInPlaceWithEveryField) {
    VarInfo w = Write(1, 7, 8, 2, "new");
    w.ownerKind = 4;
    w.ownerId = 12;
    w.modeTag = 1;
    w.originTag = 7;
    w.resultCode = 3;
    w.name = QStringLiteral("n");
    w.addressText = QStringLiteral("8");
    w.aux1 = 5;
    w.aux2 = 6;
    ASSERT_EQ(velmora::AddListWriteVar(*drv, &w, 0), 2);
    ExpectSameRecord(drv->lists.writeList.at(1), w);
    EXPECT_EQ(drv->lists.writeList.at(0).data, QByteArray("w0"));
}

TEST_F(WriteQueue, AWriteToTheHeadsPlaceIsAppended) {
    const VarInfo w = Write(1, 7, 0, 1, "late");
    ASSERT_EQ(velmora::AddListWriteVar(*drv, &w, 0), 3);
    EXPECT_EQ(drv->lists.writeList.at(0).data, QByteArray("w0"));
    EXPECT_EQ(drv->lists.writeList.at(2).data, QByteArray("late"));
}

// A match with a later overlapping write is not replaced in place: the new
// write goes last, and the match it supersedes leaves the queue.
TEST_F(WriteQueue, AMatchWithALaterOverlappingWriteMakesTheNewWriteGoLast) {
    struct Case {
        const char *later;
        VarInfo write;
    };
    const Case cases[] = {
        {"same place", Write(1, 7, 8, 2, "w2")},
        {"first word", Write(1, 7, 7, 2, "w2")},
        {"last word", Write(1, 7, 9, 1, "w2")},
    };
    for (const Case &c : cases) {
        auto fresh = std::make_unique<Velmora>();
        fresh->lists.writeList = drv->lists.writeList;
        fresh->lists.writeList.append(c.write);
        const VarInfo w = Write(1, 7, 8, 2, "new");
        ASSERT_EQ(velmora::AddListWriteVar(*fresh, &w, 0), 3) << c.later;
        EXPECT_EQ(listtest::PlacesOf(fresh->lists.writeList).back(), (Place{7, 8, 2, 1})) << c.later;
        EXPECT_EQ(fresh->lists.writeList.at(1).data, QByteArray("w2")) << c.later;
        EXPECT_EQ(fresh->lists.writeList.at(2).data, QByteArray("new")) << c.later;
    }
}

TEST_F(WriteQueue, ALaterWriteThatSharesNoPointKeepsTheReplacementInPlace) {
    drv->lists.writeList.append(Write(1, 7, 10, 2, "w2"));
    drv->lists.writeList.append(Write(2, 7, 8, 2, "w3"));
    drv->lists.writeList.append(Write(1, 8, 8, 2, "w4"));
    const VarInfo w = Write(1, 7, 8, 2, "new");
    ASSERT_EQ(velmora::AddListWriteVar(*drv, &w, 0), 5);
    EXPECT_EQ(drv->lists.writeList.at(1).data, QByteArray("new"));
}

TEST_F(WriteQueue, EachPlaceFieldTellsWritesApart) {
    struct Case {
        const char *field;
        VarInfo write;
    };
    const Case cases[] = {
        {"station", Write(2, 7, 8, 2)},
        {"area", Write(1, 8, 8, 2)},
        {"address", Write(1, 7, 9, 2)},
        {"count", Write(1, 7, 8, 1)},
    };
    for (const Case &c : cases) {
        auto fresh = std::make_unique<Velmora>();
        fresh->lists.writeList = drv->lists.writeList;
        EXPECT_EQ(velmora::AddListWriteVar(*fresh, &c.write, 0), 3) << c.field;
        EXPECT_EQ(fresh->lists.writeList.at(1).data, QByteArray("w1")) << c.field;
    }
}

TEST_F(WriteQueue, AppendAlwaysAddsEvenARepeat) {
    const VarInfo w = Write(1, 7, 8, 2, "again");
    ASSERT_EQ(velmora::AddListWriteVar(*drv, &w, 1), 3);
    EXPECT_EQ(drv->lists.writeList.at(1).data, QByteArray("w1"));
    EXPECT_EQ(drv->lists.writeList.at(2).data, QByteArray("again"));
}

TEST_F(WriteQueue, ANullRecordChangesNothing) {
    EXPECT_EQ(velmora::AddListWriteVar(*drv, nullptr, 0), 0);
    EXPECT_EQ(velmora::AddListWriteVar(*drv, nullptr, 1), 0);
    EXPECT_EQ(drv->lists.writeList.size(), 2);
}

// A write queue already at the cap, every entry a different address.
class FullWriteQueue : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < kCap; ++i) drv->lists.writeList.append(Write(1, 8, i, 1));
    }
    std::unique_ptr<Velmora> drv = std::make_unique<Velmora>();
};

// 0 is never the length of a queue that has just taken a write.
TEST_F(FullWriteQueue, ANewPlaceIsRefusedWithZero) {
    const VarInfo w = Write(1, 8, kCap, 1);
    EXPECT_EQ(velmora::AddListWriteVar(*drv, &w, 0), 0);
    EXPECT_EQ(drv->lists.writeList.size(), kCap);
    EXPECT_EQ(drv->lists.writeList.last().address, kCap - 1);
}

TEST_F(FullWriteQueue, AQueuedPlaceIsStillReplaced) {
    const VarInfo w = Write(1, 8, kCap - 1, 1, "v");
    EXPECT_EQ(velmora::AddListWriteVar(*drv, &w, 0), kCap);
    EXPECT_EQ(drv->lists.writeList.last().data, QByteArray("v"));
}

TEST_F(FullWriteQueue, AppendAlwaysGoesPastTheCap) {
    const VarInfo w = Write(1, 8, 0, 1);
    EXPECT_EQ(velmora::AddListWriteVar(*drv, &w, 1), kCap + 1);
}

// ---- AddListOnceReadVar, cutting path

VarInfo OnceRead(int area, const char *text, int count, int station = 0) {
    VarInfo r;
    r.ownerKind = 2;
    r.ownerId = 40;
    r.area = area;
    r.addressText = QString::fromLatin1(text);
    r.count = count;
    r.station = station;
    return r;
}

struct OnceCase {
    const char *label;
    bool multiStation;
    int blockLimit;
    int area;
    const char *text;
    int count;
    int station;
    std::vector<std::pair<int, int>> pieces;  // address, count
    int queuedStation;
};

void PrintTo(const OnceCase &c, std::ostream *out) { *out << c.label; }

class OnceReadPieces : public ::testing::TestWithParam<OnceCase> {};

TEST_P(OnceReadPieces, QueuesThesePiecesAndLeavesTheLastInTheRecord) {
    const OnceCase &c = GetParam();
    ComInfo info = listtest::MakeInfo(c.blockLimit, c.multiStation);
    auto drv = listtest::MakeDriver(info);
    VarInfo request = OnceRead(c.area, c.text, c.count, c.station);
    request.aux1 = 11;
    request.aux2 = 12;
    const int result = velmora::AddListOnceReadVar(*drv, &request, 0);
    EXPECT_EQ(result, int(c.pieces.size()));
    std::vector<std::pair<int, int>> got;
    for (const VarInfo &q : drv->lists.onceReadList) {
        got.emplace_back(q.address, q.count);
        EXPECT_EQ(q.station, c.queuedStation);
        EXPECT_EQ(q.area, c.area);
        EXPECT_EQ(q.aux1, 0);
        EXPECT_EQ(q.aux2, 0);
    }
    EXPECT_EQ(got, c.pieces);
    ASSERT_FALSE(c.pieces.empty());
    EXPECT_EQ(request.address, c.pieces.back().first);
    EXPECT_EQ(request.count, c.pieces.back().second);
    EXPECT_EQ(request.station, c.queuedStation);
    EXPECT_EQ(request.aux1, 0);
    EXPECT_EQ(request.aux2, 0);
}

const OnceCase kOnceCases[] = {
    {"WordsCutAtTheLimit", false, 64, 7, "10", 100, 0, {{16, 64}, {80, 36}}, kDefaultStation},
    {"WordsEndingOnTheLimitEndWithAFullPiece",
     false,
     64,
     9,
     "0",
     128,
     0,
     {{0, 64}, {64, 64}},
     kDefaultStation},
    {"HighTextAreaWords", false, 64, 8, "8010", 5, 0, {{16, 5}}, kDefaultStation},
    {"BitsWidenToTheirBytes", false, 64, 0, "D", 10, 0, {{8, 2}}, kDefaultStation},
    {"BitsOnAByteBoundaryGetAnExtraByte", false, 64, 0, "0", 16, 0, {{0, 3}}, kDefaultStation},
    {"BitCountZeroIsOneByte", false, 64, 4, "A", 0, 0, {{8, 1}}, kDefaultStation},
    {"BitPiecesStepInPoints", false, 4, 3, "8003", 70, 0, {{0, 4}, {32, 4}, {64, 2}}, kDefaultStation},
    {"SingleStationIgnoresTheHostsStation", false, 64, 7, "0", 1, 77, {{0, 1}}, kDefaultStation},
    {"MultiStationKeepsTheHostsStation", true, 4, 3, "8003", 70, 77, {{0, 4}, {32, 4}, {64, 2}}, 77},
    {"BlockLimitBelowOneIsOne", false, 0, 7, "5", 3, 0, {{5, 1}, {6, 1}, {7, 1}}, kDefaultStation},
    {"RangeEndingAtTheAreaEnd", false, 64, 7, "1FC0", 64, 0, {{8128, 64}}, kDefaultStation},
    {"HugeBlockLimitDoesNotOverflow", false, kIntMax, 3, "8000", 33280, 0, {{0, 4159}}, kDefaultStation},
};

INSTANTIATE_TEST_SUITE_P(AddListOnceReadVar, OnceReadPieces, ::testing::ValuesIn(kOnceCases),
                         [](const ::testing::TestParamInfo<OnceCase> &info) { return info.param.label; });

TEST(AddListOnceReadVar, CopiesTheRequestersFieldsUnchanged) {
    ComInfo info = listtest::MakeInfo(64, false);
    auto drv = listtest::MakeDriver(info);
    VarInfo request = OnceRead(7, "10", 4);
    request.direction = 0;
    request.modeTag = 5;
    request.originTag = 66;
    request.resultCode = 9;
    request.name = QStringLiteral("gauge");
    request.data = QByteArray("keep");
    ASSERT_EQ(velmora::AddListOnceReadVar(*drv, &request, 0), 1);
    const VarInfo &q = drv->lists.onceReadList.at(0);
    EXPECT_EQ(q.ownerKind, 2);
    EXPECT_EQ(q.ownerId, 40);
    EXPECT_EQ(q.modeTag, 5);
    EXPECT_EQ(q.originTag, 66);
    EXPECT_EQ(q.resultCode, 9);
    EXPECT_EQ(q.name, QStringLiteral("gauge"));
    EXPECT_EQ(q.addressText, QStringLiteral("10"));
    EXPECT_EQ(q.data, QByteArray("keep"));
}

TEST(AddListOnceReadVar, WordCountZeroQueuesNothing) {
    ComInfo info = listtest::MakeInfo(64, false);
    auto drv = listtest::MakeDriver(info);
    QueueAsGiven(*drv, OnceRead(9, "0", 1));
    VarInfo request = OnceRead(7, "10", 0);
    EXPECT_EQ(velmora::AddListOnceReadVar(*drv, &request, 0), 1);
    EXPECT_EQ(drv->lists.onceReadList.size(), 1);
}

// One-time reads queued into an empty queue with block limit 64.
class OnceReadRepeats : public ::testing::Test {
protected:
    int Ask(VarInfo request) { return velmora::AddListOnceReadVar(*drv, &request, 0); }
    ComInfo info = listtest::MakeInfo(64, false);
    std::unique_ptr<Velmora> drv = listtest::MakeDriver(info);
};

TEST_F(OnceReadRepeats, TheSameRangeFromTheSameRequesterIsQueuedOnce) {
    EXPECT_EQ(Ask(OnceRead(7, "10", 100)), 2);
    EXPECT_EQ(Ask(OnceRead(7, "10", 100)), 2);
}

TEST_F(OnceReadRepeats, AnotherRequesterGetsItsOwnPieces) {
    VarInfo otherId = OnceRead(7, "10", 100);
    otherId.ownerId = 41;
    VarInfo otherKind = OnceRead(7, "10", 100);
    otherKind.ownerKind = 3;
    EXPECT_EQ(Ask(OnceRead(7, "10", 100)), 2);
    EXPECT_EQ(Ask(otherId), 4);
    EXPECT_EQ(Ask(otherKind), 6);
}

TEST_F(OnceReadRepeats, OnlyPiecesNotQueuedYetAreAdded) {
    EXPECT_EQ(Ask(OnceRead(7, "0", 128)), 2);
    EXPECT_EQ(Ask(OnceRead(7, "40", 128)), 3);
    EXPECT_EQ(listtest::PlacesOf(drv->lists.onceReadList),
              (std::vector<Place>{
                  {7, 0, 64, kDefaultStation}, {7, 64, 64, kDefaultStation}, {7, 128, 64, kDefaultStation}}));
}

TEST_F(OnceReadRepeats, AtTheCapARequestIsQueuedWhollyOrRefused) {
    VarInfo filler = OnceRead(7, "0", 64);
    for (int i = 0; i < kCap - 2; ++i) {
        filler.ownerId = 1000 + i;
        QueueAsGiven(*drv, filler);
    }
    ASSERT_EQ(Ask(OnceRead(7, "40", 64)), kCap - 1);  // piece (64, 64) queued
    VarInfo request = OnceRead(7, "40", 192);  // (64, 64) queued; (128, 64) and (192, 64) need two places
    const VarInfo before = request;
    EXPECT_EQ(velmora::AddListOnceReadVar(*drv, &request, 0), 0) << "refused: one place is left";
    EXPECT_EQ(drv->lists.onceReadList.size(), kCap - 1) << "nothing of it is queued";
    ExpectSameRecord(request, before);

    request = OnceRead(7, "40", 128);  // (64, 64) queued, (128, 64) takes the last place
    EXPECT_EQ(velmora::AddListOnceReadVar(*drv, &request, 0), kCap);
    EXPECT_EQ(drv->lists.onceReadList.last().address, 128);
    EXPECT_EQ(request.address, 128);
    EXPECT_EQ(Ask(OnceRead(9, "0", 1)), 0) << "a full queue refuses a new read";
    EXPECT_EQ(Ask(OnceRead(7, "40", 64)), kCap) << "a read whose pieces are all queued needs no room";
}

struct RefusedCase {
    const char *label;
    int area;
    const char *text;
    int count;
};

void PrintTo(const RefusedCase &c, std::ostream *out) { *out << c.label; }

class OnceReadRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(OnceReadRefused, QueuesNothingAndLeavesTheRecordAlone) {
    const RefusedCase &c = GetParam();
    ComInfo info = listtest::MakeInfo(64, false);
    auto drv = listtest::MakeDriver(info);
    QueueAsGiven(*drv, OnceRead(9, "0", 1));
    VarInfo request = OnceRead(c.area, c.text, c.count, 77);
    request.address = 555;
    request.aux1 = 1;
    const VarInfo before = request;
    EXPECT_EQ(velmora::AddListOnceReadVar(*drv, &request, 0), 0);
    EXPECT_EQ(drv->lists.onceReadList.size(), 1);
    ExpectSameRecord(request, before);
}

const RefusedCase kRefusedCases[] = {
    {"HighAreaTextBelow8000", 3, "7FFF", 8},
    {"NegativeAddress", 7, "-1", 1},
    {"AreaAboveTen", 11, "0", 1},
    {"NegativeArea", -1, "0", 1},
    {"NegativeCount", 7, "0", -1},
    {"WordsPastTheAreaEnd", 7, "1FF0", 17},
    {"BitsPastTheAreaEnd", 5, "3F8", 9},
    {"StartAtTheAreaEnd", 9, "400", 0},
    {"HugeCount", 8, "8010", kIntMax},
    {"HugeAddress", 7, "7FFFFFFF", 1},
};

INSTANTIATE_TEST_SUITE_P(AddListOnceReadVar, OnceReadRefused, ::testing::ValuesIn(kRefusedCases),
                         [](const ::testing::TestParamInfo<RefusedCase> &info) { return info.param.label; });

TEST(AddListOnceReadVar, RefusedWithoutSettingsOrRecord) {
    auto drv = std::make_unique<Velmora>();
    VarInfo request = OnceRead(7, "10", 4, 77);
    EXPECT_EQ(velmora::AddListOnceReadVar(*drv, &request, 0), 0);
    EXPECT_EQ(request.station, 77);
    EXPECT_EQ(request.address, 0);
    EXPECT_EQ(velmora::AddListOnceReadVar(*drv, nullptr, 0), 0);
    EXPECT_EQ(velmora::AddListOnceReadVar(*drv, nullptr, 1), 0);
    EXPECT_TRUE(drv->lists.onceReadList.isEmpty());
}

// ---- AddListOnceReadVar, appending unchanged

TEST(AddListOnceReadVar, AppendUnchangedNeitherConvertsNorStopsAtTheCutterCap) {
    auto drv = std::make_unique<Velmora>();  // no settings needed
    VarInfo request = OnceRead(11, "zz", -4, 77);
    request.aux1 = 3;
    for (int i = 0; i < kCap; ++i) QueueAsGiven(*drv, request);
    ASSERT_EQ(velmora::AddListOnceReadVar(*drv, &request, 1), kCap + 1);
    ExpectSameRecord(drv->lists.onceReadList.last(), request);
    EXPECT_EQ(request.aux1, 3);
    EXPECT_EQ(request.station, 77);
}

TEST(AddListOnceReadVar, AppendUnchangedIsRefusedAtItsOwnBound) {
    ComInfo info = listtest::MakeInfo(64, false);
    auto drv = listtest::MakeDriver(info);
    VarInfo request = OnceRead(7, "10", 4);
    for (int i = 1; i <= velmora::kOnceReadAppendCap; ++i) {
        ASSERT_EQ(velmora::AddListOnceReadVar(*drv, &request, 1), i);
    }
    EXPECT_EQ(velmora::AddListOnceReadVar(*drv, &request, 1), 0) << "refused past the bound";
    EXPECT_EQ(velmora::AddListOnceReadVar(*drv, &request, 0), 0) << "and the cutting path is full as well";
    EXPECT_EQ(drv->lists.onceReadList.size(), velmora::kOnceReadAppendCap);
}

// ---- all three from several threads at once

TEST(RequestLists, AppendsFromSeveralThreadsAreAllKept) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 200;
    ComInfo info = listtest::MakeInfo(64, false);
    auto drv = listtest::MakeDriver(info);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&drv, t] {
            for (int i = 0; i < kPerThread; ++i) {
                const VarInfo w = Write(1, 7, t * kPerThread + i, 1);
                velmora::AddListWriteVar(*drv, &w, 0);
                velmora::AddListReadVar(*drv, &w);
                VarInfo r = OnceRead(9, "0", 1);
                r.ownerId = t * kPerThread + i;
                velmora::AddListOnceReadVar(*drv, &r, 0);
            }
        });
    }
    for (std::thread &thread : threads) thread.join();
    EXPECT_EQ(drv->lists.writeList.size(), kThreads * kPerThread);
    EXPECT_EQ(drv->lists.readList.size(), kThreads * kPerThread);
    EXPECT_EQ(drv->lists.onceReadList.size(), kThreads * kPerThread);
}

}  // namespace
