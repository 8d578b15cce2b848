// Reply judgement, result codes, retries, drops and the bookkeeping of the
// list that fed the frame.
#include "driver/entry_points.h"
#include "engine/engine.h"
#include "tests/engine/engine_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace enginetest;
using velmora::DataCom;

using Notification = std::array<int, 4>;  // notifyId, ownerKind, ownerId, status
std::vector<Notification> gNotifications;
Velmora *gNotifiedDriver = nullptr;
bool gListLockedDuringCallback = false;
bool gImageFreeDuringCallback = false;

void RecordNotification(qint32 notifyId, qint32 ownerKind, qint32 ownerId, qint32 status) {
    gNotifications.push_back({notifyId, ownerKind, ownerId, status});
    if (!gNotifiedDriver) return;
    // tryLock on a plain mutex that this thread holds fails instead of blocking.
    gListLockedDuringCallback = !velmora::ListMutex(gNotifiedDriver->lists).tryLock();
    if (!gListLockedDuringCallback) velmora::ListMutex(gNotifiedDriver->lists).unlock();
    gImageFreeDuringCallback = velmora::ImageMutex(gNotifiedDriver->image).tryLock();
    if (gImageFreeDuringCallback) velmora::ImageMutex(gNotifiedDriver->image).unlock();
}

// The data that every good read reply below carries: word 0x1234, word 7.
const QByteArray kWordData = QByteArray::fromHex("12340007");
constexpr int kWordAddress = 100;
constexpr quint16 kOldWord = 0xAAAA;

class ReplyTest : public ::testing::Test {
protected:
    void SetUp() override {
        velmora::SetComInfo(*drv, &info);
        velmora::RegistCallBackFuncIntf(*drv, RecordNotification);
        gNotifications.clear();
        gNotifiedDriver = drv.get();
        Word(kWordAddress) = kOldWord;
        Word(kWordAddress + 1) = kOldWord;
    }
    void TearDown() override { gNotifiedDriver = nullptr; }

    quint16 &Word(int address, int area = 7) { return velmora::WordArea(drv->image, area).words[address]; }

    // A two-word read of area 7 at kWordAddress, whose good reply is kWordData.
    static VarInfo WordBlock(int ownerKind = 0, int originTag = kLocalTag) {
        VarInfo r = ReadBlock(7, kWordAddress, 2);
        r.ownerKind = ownerKind;
        r.originTag = originTag;
        return r;
    }

    const VarInfo *Reply(const QByteArray &reply) { return DataCom(*drv, &reply, reply.size()); }
    int ReplyCode(const QByteArray &reply) { return Reply(reply)->resultCode; }

    // Ends the head of `list` (fed from activeList) with one reply.
    int EndHead(const QList<VarInfo> &list, int activeList, const QByteArray &reply) {
        PutInFlight(*drv, list.at(0), activeList);
        return ReplyCode(reply);
    }

    static std::vector<int> OwnerIds(const QList<VarInfo> &list) {
        std::vector<int> ids;
        for (const VarInfo &r : list) ids.push_back(r.ownerId);
        return ids;
    }

    std::unique_ptr<Velmora> drv = std::make_unique<Velmora>();
    ComInfo info = DefaultInfo();
};

// ---- Result codes and retries -------------------------------------------

enum class Shape { kGood, kEmpty, kWrongLength, kBadCheck };

struct CodeCase {
    const char *name;
    int retryLimit;
    bool foreign;
    int ownerKind;
    int framesDoneBefore;
    Shape shape;
    int code;      // of the call that ends the frame
    bool decodes;  // whether the reply's words reach the image
};

void PrintTo(const CodeCase &c, std::ostream *os) { *os << c.name; }

class ResultCodeTest : public ReplyTest, public ::testing::WithParamInterface<CodeCase> {
protected:
    QByteArray Shaped(Shape shape) {
        const QByteArray good = ReadReply(kWordData);
        switch (shape) {
            case Shape::kGood:
                return good;
            case Shape::kEmpty:
                return QByteArray();
            case Shape::kWrongLength:
                return good.left(good.size() - 1);
            case Shape::kBadCheck:
                return WithBadCheck(good);
        }
        return good;
    }
};

TEST_P(ResultCodeTest, RetriesThenEndsWithTheCode) {
    const CodeCase &c = GetParam();
    info.retryLimit = c.retryLimit;
    info.readCycleDone = 1;
    const VarInfo block = WordBlock(c.ownerKind, c.foreign ? kForeignTag : kLocalTag);
    Queue(*drv, velmora::kActiveReadList, {block, ReadBlock(9, 0, 2)});
    PutInFlight(*drv, block, velmora::kActiveReadList);
    info.framesDone = c.framesDoneBefore;
    const QByteArray reply = Shaped(c.shape);

    if (c.shape != Shape::kGood) {
        for (int attempt = 1; attempt <= c.retryLimit; ++attempt) {
            EXPECT_EQ(ReplyCode(reply), 0) << "attempt " << attempt;
            EXPECT_EQ(drv->transaction.sendQueue.size(), 1) << "the frame stays in flight";
            EXPECT_EQ(info.errorCount, attempt);
            EXPECT_TRUE(drv->transaction.commFailed);
            EXPECT_EQ(info.readCycleDone, 0);
            EXPECT_EQ(velmora::ReadList(drv->lists).at(0).area, 7) << "no list changes before the drop";
        }
    }
    const VarInfo *result = Reply(reply);
    EXPECT_EQ(result, &drv->transaction.lastResult);
    EXPECT_EQ(result->resultCode, c.code);
    EXPECT_TRUE(drv->transaction.sendQueue.isEmpty());
    EXPECT_EQ(drv->transaction.commFailed, c.shape != Shape::kGood);
    EXPECT_EQ(info.errorCount, 0);
    ASSERT_EQ(velmora::ReadList(drv->lists).size(), 2);
    EXPECT_EQ(velmora::ReadList(drv->lists).at(0).area, 9) << "the block went to the end of the ring";
    EXPECT_EQ(drv->transaction.lastResult.area, 7);
    EXPECT_EQ(drv->transaction.lastResult.ownerKind, c.ownerKind);
    EXPECT_EQ(Word(kWordAddress), c.decodes ? 0x1234 : kOldWord);
    EXPECT_EQ(Word(kWordAddress + 1), c.decodes ? 7 : kOldWord);
}

const CodeCase kCodeCases[] = {
    {"LocalGood", 0, false, 0, 0, Shape::kGood, 1, true},
    {"LocalGoodOwner5HasNoOffset", 0, false, 5, 0, Shape::kGood, 1, true},
    {"LocalEmptyNoRetry", 0, false, 0, 0, Shape::kEmpty, 41, false},
    {"LocalEmptyTwoRetries", 2, false, 0, 0, Shape::kEmpty, 41, false},
    {"LocalWrongLengthTwoRetries", 2, false, 0, 0, Shape::kWrongLength, 71, false},
    {"LocalBadCheckNoRetry", 0, false, 0, 0, Shape::kBadCheck, 11, false},
    {"LocalBadCheckOwner5", 2, false, 5, 0, Shape::kBadCheck, 16, false},
    {"LocalEmptyOwner11", 0, false, 11, 0, Shape::kEmpty, 52, false},
    {"LocalWrongLengthOwner12", 0, false, 12, 0, Shape::kWrongLength, 71, false},
    {"LocalBadCheckOwnerMinus1", 0, false, -1, 0, Shape::kBadCheck, 11, false},
    {"ForeignGoodFramesDone0", 0, true, 0, 0, Shape::kGood, 1, false},
    {"ForeignGoodFramesDone1", 0, true, 0, 1, Shape::kGood, 100, true},
    {"ForeignGoodOwner7FramesDone1", 0, true, 7, 1, Shape::kGood, 100, true},
    {"ForeignEmptyTwoRetries", 2, true, 0, 0, Shape::kEmpty, 141, false},
    {"ForeignWrongLength", 0, true, 3, 0, Shape::kWrongLength, 174, false},
    {"ForeignBadCheckOwner5", 0, true, 5, 1, Shape::kBadCheck, 116, false},
    {"ForeignEmptyOwner12", 0, true, 12, 0, Shape::kEmpty, 141, false},
    {"ForeignBadCheckOwnerMinus1", 2, true, -1, 0, Shape::kBadCheck, 111, false},
    {"ForeignWrongLengthOwner11", 0, true, 11, 0, Shape::kWrongLength, 182, false},
};

INSTANTIATE_TEST_SUITE_P(Replies, ResultCodeTest, ::testing::ValuesIn(kCodeCases),
                         [](const ::testing::TestParamInfo<CodeCase> &p) { return p.param.name; });

// errorCount counts the rejections in a row: an accepted reply clears it, so
// that rejections of a frame long answered never count against the next one.
TEST_F(ReplyTest, TheRetryLimitCountsOnlyTheRejectionsOfTheFrameInFlight) {
    info.retryLimit = 2;
    Queue(*drv, velmora::kActiveReadList, {WordBlock(), ReadBlock(9, 0, 2)});
    PutInFlight(*drv, velmora::ReadList(drv->lists).at(0), velmora::kActiveReadList);
    EXPECT_EQ(ReplyCode(QByteArray()), 0);
    EXPECT_EQ(ReplyCode(QByteArray()), 0);
    EXPECT_EQ(info.errorCount, 2);
    EXPECT_EQ(ReplyCode(ReadReply(kWordData)), 1);
    EXPECT_EQ(info.errorCount, 0) << "an accepted reply ends the run of rejections";

    PutInFlight(*drv, velmora::ReadList(drv->lists).at(0), velmora::kActiveReadList);
    EXPECT_EQ(ReplyCode(QByteArray()), 0);
    EXPECT_EQ(ReplyCode(QByteArray()), 0) << "the earlier frame's rejections do not count";
    EXPECT_EQ(info.errorCount, 2);
    EXPECT_EQ(ReplyCode(QByteArray()), 41) << "the third rejection of this frame exceeds the limit of 2";
    EXPECT_EQ(info.errorCount, 0);
}

TEST(MakeResultCode, OwnerOffsetComesFromTheFrameInFlight) {
    auto drv = std::make_unique<Velmora>();
    ComInfo info = DefaultInfo();
    velmora::SetComInfo(*drv, &info);
    EXPECT_EQ(velmora::MakeResultCode(drv->transaction, velmora::kLocalEmpty), 41)
        << "nothing in flight: offset 0";
    PutInFlight(*drv, OnceRead(9, 1, 7, 0, 1), velmora::kActiveOnceReadList);
    const int expected[] = {1, 20, 50, 80, 100, 120, 150, 180};
    for (int kind = velmora::kLocalAccepted; kind <= velmora::kForeignBadLength; ++kind) {
        EXPECT_EQ(velmora::MakeResultCode(drv->transaction, kind), expected[kind]) << "kind " << kind;
    }
}

// ---- What DataCom hands to the checks --------------------------------------

struct LengthCase {
    const char *name;
    bool foreign;
    bool nullReply;
    int keep;    // bytes of the good reply that the array holds (-1: all)
    int extra;   // bytes appended after them
    int length;  // reported length (-1: the array's size)
    int code;
};

void PrintTo(const LengthCase &c, std::ostream *os) { *os << c.name; }

constexpr int kArraySize = std::numeric_limits<int>::min();  // report the array's own size

class ReplyLengthTest : public ReplyTest, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(ReplyLengthTest, JudgesOnlyTheBytesTheArrayHolds) {
    const LengthCase &c = GetParam();
    Queue(*drv, velmora::kActiveReadList, {WordBlock(0, c.foreign ? kForeignTag : kLocalTag)});
    PutInFlight(*drv, velmora::ReadList(drv->lists).at(0), velmora::kActiveReadList);
    info.framesDone = 1;  // lets a foreign reply decode
    QByteArray reply = ReadReply(kWordData);
    if (c.keep >= 0) reply = reply.left(c.keep);
    reply.append(QByteArray(c.extra, '\x33'));
    const int length = c.length == kArraySize ? reply.size() : c.length;

    const VarInfo *result = DataCom(*drv, c.nullReply ? nullptr : &reply, length);
    ASSERT_EQ(result, &drv->transaction.lastResult);
    EXPECT_EQ(result->resultCode, c.code);
    const bool accepted = c.code == 1 || c.code == 100;
    EXPECT_EQ(Word(kWordAddress), accepted ? 0x1234 : kOldWord);
}

const LengthCase kLengthCases[] = {
    // The good reply is 13 bytes, the frame's replyLength.
    {"NullReplyIsEmpty", false, true, -1, 0, 0, 41},
    {"NullReplyWithALengthIsEmpty", false, true, -1, 0, 13, 41},
    {"ZeroLengthOfAFullArray", false, false, -1, 0, 0, 41},
    {"LengthBeyondTheArray", false, false, 12, 0, 13, 71},
    {"NegativeLength", false, false, -1, 0, -13, 71},
    {"TrailingBytesAfterTheLength", false, false, -1, 4, 13, 1},
    {"LengthCoveringTrailingBytes", false, false, -1, 1, kArraySize, 71},
    {"ForeignNullReply", true, true, -1, 0, 13, 141},
    {"ForeignLengthBeyondTheArray", true, false, 12, 0, 13, 171},
    {"ForeignNegativeLength", true, false, -1, 0, -1000, 171},
    {"ForeignTrailingBytes", true, false, -1, 2, 13, 100},
};

INSTANTIATE_TEST_SUITE_P(Lengths, ReplyLengthTest, ::testing::ValuesIn(kLengthCases),
                         [](const ::testing::TestParamInfo<LengthCase> &p) { return p.param.name; });

TEST_F(ReplyTest, NothingInFlightAnswersOneAndChangesNothing) {
    drv->transaction.lastResult.ownerId = 9;
    drv->transaction.lastResult.resultCode = 55;
    drv->transaction.commFailed = true;
    info.errorCount = 2;
    info.readCycleDone = 0;
    Queue(*drv, velmora::kActiveWriteList, {WriteRequest(7, 0, QByteArray::fromHex("0100"))});
    drv->transaction.activeList = velmora::kActiveWriteList;
    const QByteArray reply = WriteAck();
    const VarInfo *result = DataCom(*drv, &reply, reply.size());
    ASSERT_EQ(result, &drv->transaction.lastResult);
    EXPECT_EQ(result->resultCode, 1);
    EXPECT_EQ(result->ownerId, 9);
    EXPECT_TRUE(drv->transaction.commFailed);
    EXPECT_EQ(info.errorCount, 2);
    EXPECT_EQ(info.readCycleDone, 0);
    EXPECT_EQ(velmora::WriteList(drv->lists).size(), 1);
}

TEST_F(ReplyTest, WithoutSettingsNothingIsJudged) {
    PutInFlight(*drv, WordBlock(), velmora::kActiveReadList);
    drv->comInfo = nullptr;
    drv->transaction.lastResult.resultCode = 55;
    const QByteArray reply = ReadReply(kWordData);
    EXPECT_EQ(DataCom(*drv, &reply, reply.size()), nullptr);
    EXPECT_EQ(drv->transaction.sendQueue.size(), 1);
    EXPECT_EQ(drv->transaction.lastResult.resultCode, 55);
    EXPECT_EQ(Word(kWordAddress), kOldWord);
}

// ---- The ended request and lastResult ----------------------------------------

TEST_F(ReplyTest, EndedWriteIsCopiedWithoutItsValueBytes) {
    VarInfo write = WriteRequest(8, 0x20, QByteArray::fromHex("34127856"), 1);
    write.ownerKind = 4;
    write.ownerId = 12;
    Queue(*drv, velmora::kActiveWriteList, {write, WriteRequest(8, 0x40, QByteArray::fromHex("0100"))});
    EXPECT_EQ(EndHead(velmora::WriteList(drv->lists), velmora::kActiveWriteList, WriteAck()), 1);
    ASSERT_EQ(velmora::WriteList(drv->lists).size(), 1);
    EXPECT_EQ(velmora::WriteList(drv->lists).at(0).address, 0x40);
    EXPECT_EQ(drv->transaction.lastResult.name, write.name);
    EXPECT_EQ(drv->transaction.lastResult.area, 8);
    EXPECT_EQ(drv->transaction.lastResult.address, 0x20);
    EXPECT_EQ(drv->transaction.lastResult.ownerKind, 4);
    EXPECT_EQ(drv->transaction.lastResult.ownerId, 12);
    EXPECT_EQ(drv->transaction.lastResult.direction, 1);
    EXPECT_TRUE(drv->transaction.lastResult.data.isEmpty());

    // Also when the foreign check decodes.
    VarInfo foreign = velmora::WriteList(drv->lists).at(0);
    foreign.originTag = kForeignTag;
    PutInFlight(*drv, foreign, velmora::kActiveWriteList);
    info.framesDone = 1;
    EXPECT_EQ(ReplyCode(WriteAck()), 100);
    EXPECT_TRUE(drv->transaction.lastResult.data.isEmpty());
    EXPECT_TRUE(velmora::WriteList(drv->lists).isEmpty());
}

TEST_F(ReplyTest, RequestOfSeveralFramesStaysFirstUntilItsLastFrame) {
    const VarInfo write = WriteRequest(7, 5, QByteArray::fromHex("0100"));
    Queue(*drv, velmora::kActiveWriteList, {write});
    drv->transaction.lastResult.name = QStringLiteral("before");
    PutInFlight(*drv, write, velmora::kActiveWriteList);
    info.framesTotal = 2;
    EXPECT_EQ(ReplyCode(WriteAck()), 1);
    EXPECT_TRUE(drv->transaction.sendQueue.isEmpty());
    EXPECT_EQ(info.framesDone, 1);
    EXPECT_EQ(velmora::WriteList(drv->lists).size(), 1);
    EXPECT_EQ(drv->transaction.lastResult.name, QStringLiteral("before"));
    EXPECT_EQ(drv->transaction.readCursor, 0) << "an unfinished request is not counted";

    RequestFrame second;
    second.request = write;
    second.replyLength = WriteAck().size();
    drv->transaction.sendQueue.append(second);
    EXPECT_EQ(ReplyCode(WriteAck()), 1);
    EXPECT_TRUE(velmora::WriteList(drv->lists).isEmpty());
    EXPECT_EQ(drv->transaction.lastResult.name, write.name);
}

TEST_F(ReplyTest, ReadListRebuiltWhileInFlightRotatesTheNewHead) {
    PutInFlight(*drv, WordBlock(), velmora::kActiveReadList);
    Queue(*drv, velmora::kActiveReadList, {ReadBlock(9, 5, 2), ReadBlock(10, 6, 2)});
    Word(5, 9) = kOldWord;
    EXPECT_EQ(ReplyCode(ReadReply(kWordData)), 1);
    EXPECT_EQ(Word(kWordAddress), 0x1234) << "decoded by the frame's own copy";
    EXPECT_EQ(Word(5, 9), kOldWord);
    ASSERT_EQ(velmora::ReadList(drv->lists).size(), 2);
    EXPECT_EQ(velmora::ReadList(drv->lists).at(0).area, 10);
    EXPECT_EQ(velmora::ReadList(drv->lists).at(1).area, 9);
    EXPECT_EQ(drv->transaction.lastResult.area, 9);
}

// ---- Read cycle -------------------------------------------------------------

// Events: 'A' accepted local read, 'F' accepted foreign read, 'W' accepted
// local write, 'X' rejected local read (within the retries). Expected:
// readCycleDone after each event.
struct CycleCase {
    const char *name;
    const char *events;
    const char *done;
};

void PrintTo(const CycleCase &c, std::ostream *os) { *os << c.name; }

class ReadCycleTest : public ReplyTest, public ::testing::WithParamInterface<CycleCase> {};

TEST_P(ReadCycleTest, PassOverThreeBlocks) {
    const CycleCase &c = GetParam();
    info.retryLimit = 100;
    Queue(*drv, velmora::kActiveReadList, {ReadBlock(9, 0, 2), ReadBlock(9, 2, 2), ReadBlock(9, 4, 2)});
    for (int i = 0; i < 10; ++i)
        Queue(*drv, velmora::kActiveWriteList, {WriteRequest(7, i, QByteArray::fromHex("0100"))});
    std::string done;
    for (size_t i = 0; c.events[i] != '\0'; ++i) {
        const char event = c.events[i];
        if (drv->transaction.sendQueue.isEmpty()) {
            if (event == 'W') {
                PutInFlight(*drv, velmora::WriteList(drv->lists).at(0), velmora::kActiveWriteList);
            } else {
                VarInfo head = velmora::ReadList(drv->lists).at(0);
                head.originTag = event == 'F' ? kForeignTag : kLocalTag;
                PutInFlight(*drv, head, velmora::kActiveReadList);
            }
        }
        const QByteArray reply =
            event == 'X' ? QByteArray() : GoodReplyFor(drv->transaction.sendQueue.first());
        ASSERT_EQ(ReplyCode(reply), event == 'X' ? 0 : 1) << "event " << i;
        done += char('0' + info.readCycleDone);
    }
    EXPECT_EQ(done, c.done);
}

const CycleCase kCycleCases[] = {
    {"DoneAtTheFourthAcceptedFrame", "AAAA", "0001"},
    {"StaysDone", "AAAAAA", "000111"},
    {"RejectionRestartsThePass", "AAXAAAA", "0000001"},
    {"RejectionClearsDone", "AAAAXAAAA", "000100001"},
    {"ForeignFramesDoNotCount", "FFFFFF", "000000"},
    {"ForeignBetweenLocal", "AFAFAA", "000001"},
    {"WritesDoNotCount", "WWWWA", "00000"},
    {"WritesBetweenReads", "AWAWWAWA", "00000001"},
};

INSTANTIATE_TEST_SUITE_P(Events, ReadCycleTest, ::testing::ValuesIn(kCycleCases),
                         [](const ::testing::TestParamInfo<CycleCase> &p) { return p.param.name; });

// ---- One-time reads and the host's notification -------------------------

TEST_F(ReplyTest, OneTimeReadNotifiesOnceAfterItsLastPiece) {
    Queue(*drv, velmora::kActiveOnceReadList,
          {OnceRead(4, 7, 8, 0, 2), OnceRead(4, 8, 8, 0, 2), OnceRead(4, 7, 8, 2, 2)});
    const QByteArray reply = ReadReply(kWordData);
    EXPECT_EQ(EndHead(velmora::OnceReadList(drv->lists), velmora::kActiveOnceReadList, reply), 1);
    EXPECT_TRUE(gNotifications.empty()) << "a piece of the same read still waits";
    EXPECT_EQ(drv->transaction.lastResult.ownerId, 7);
    EXPECT_EQ(EndHead(velmora::OnceReadList(drv->lists), velmora::kActiveOnceReadList, reply), 1);
    EXPECT_EQ(EndHead(velmora::OnceReadList(drv->lists), velmora::kActiveOnceReadList, reply), 1);
    const std::vector<Notification> expected = {{kNotifyId, 4, 8, 1}, {kNotifyId, 4, 7, 1}};
    EXPECT_EQ(gNotifications, expected);
    EXPECT_TRUE(velmora::OnceReadList(drv->lists).isEmpty());
    EXPECT_FALSE(gListLockedDuringCallback) << "the callback runs after listMutex is released";
    EXPECT_TRUE(gImageFreeDuringCallback) << "and without imageMutex";
}

struct DropNotifyCase {
    const char *name;
    int multiStation;
    std::vector<int> ownerIds;  // one-time reads queued, the first one in flight
    std::vector<int> stations;
    std::vector<Notification> notifications;
    std::vector<int> remaining;
};

void PrintTo(const DropNotifyCase &c, std::ostream *os) { *os << c.name; }

class DropNotifyTest : public ReplyTest, public ::testing::WithParamInterface<DropNotifyCase> {};

TEST_P(DropNotifyTest, DroppedOneTimeRead) {
    const DropNotifyCase &c = GetParam();
    info.multiStation = c.multiStation;
    for (size_t i = 0; i < c.ownerIds.size(); ++i) {
        Queue(*drv, velmora::kActiveOnceReadList,
              {OnceRead(2, c.ownerIds[i], 8, int(i) * 2, 2, c.stations[i])});
    }
    EXPECT_EQ(EndHead(velmora::OnceReadList(drv->lists), velmora::kActiveOnceReadList, QByteArray()), 43);
    EXPECT_EQ(gNotifications, c.notifications);
    EXPECT_EQ(OwnerIds(velmora::OnceReadList(drv->lists)), c.remaining);
}

const DropNotifyCase kDropNotifyCases[] = {
    // Every read that the drop ends, the dropped one first, then those it
    // cleared away, hears once that it failed.
    {"DroppedAndClearedReadsAreToldTheyFailed",
     0,
     {5, 6},
     {1, 1},
     {{kNotifyId, 2, 5, 2}, {kNotifyId, 2, 6, 2}},
     {}},
    {"ADroppedReadWithPiecesLeftIsToldOnce",
     0,
     {5, 5, 6},
     {1, 1, 1},
     {{kNotifyId, 2, 5, 2}, {kNotifyId, 2, 6, 2}},
     {}},
    {"OtherStationsKeepTheirReads",
     1,
     {5, 6, 7},
     {1, 2, 1},
     {{kNotifyId, 2, 5, 2}, {kNotifyId, 2, 7, 2}},
     {6}},
    {"PiecesOnTheFailedStationEndWithOneNotice", 1, {5, 5, 6}, {1, 1, 2}, {{kNotifyId, 2, 5, 2}}, {6}},
};

INSTANTIATE_TEST_SUITE_P(Drops, DropNotifyTest, ::testing::ValuesIn(kDropNotifyCases),
                         [](const ::testing::TestParamInfo<DropNotifyCase> &p) { return p.param.name; });

TEST_F(ReplyTest, ForeignOneTimeReadNeverNotifies) {
    VarInfo read = OnceRead(2, 5, 8, 0, 2);
    read.originTag = kForeignTag;
    Queue(*drv, velmora::kActiveOnceReadList, {read, read});
    EXPECT_EQ(EndHead(velmora::OnceReadList(drv->lists), velmora::kActiveOnceReadList, ReadReply(kWordData)),
              1);
    EXPECT_EQ(EndHead(velmora::OnceReadList(drv->lists), velmora::kActiveOnceReadList, QByteArray()), 143);
    EXPECT_TRUE(gNotifications.empty());
    EXPECT_TRUE(velmora::OnceReadList(drv->lists).isEmpty());
}

TEST_F(ReplyTest, OneTimeReadEndsWithoutARegisteredCallback) {
    velmora::RegistCallBackFuncIntf(*drv, nullptr);
    Queue(*drv, velmora::kActiveOnceReadList, {OnceRead(2, 5, 8, 0, 2)});
    EXPECT_EQ(EndHead(velmora::OnceReadList(drv->lists), velmora::kActiveOnceReadList, ReadReply(kWordData)),
              1);
    EXPECT_TRUE(velmora::OnceReadList(drv->lists).isEmpty());
    EXPECT_TRUE(gNotifications.empty());
}

// ---- Pending work cleared by a drop ------------------------------------------

struct PurgeCase {
    const char *name;
    int multiStation;
    int failingList;
    bool dropped;  // false: the reply is accepted
    std::vector<int> writesLeft;
    std::vector<int> onceReadsLeft;
};

void PrintTo(const PurgeCase &c, std::ostream *os) { *os << c.name; }

class PurgeTest : public ReplyTest, public ::testing::WithParamInterface<PurgeCase> {};

TEST_P(PurgeTest, DropClearsTheAffectedWork) {
    const PurgeCase &c = GetParam();
    info.multiStation = c.multiStation;
    const int writeStations[] = {1, 2, 1};
    const int onceStations[] = {2, 1, 3};
    for (int i = 0; i < 3; ++i) {
        VarInfo write = WriteRequest(7, i, QByteArray::fromHex("0100"), writeStations[i]);
        write.ownerId = 1 + i;
        Queue(*drv, velmora::kActiveWriteList, {write});
        Queue(*drv, velmora::kActiveOnceReadList, {OnceRead(2, 11 + i, 8, i * 2, 2, onceStations[i])});
    }
    Queue(*drv, velmora::kActiveReadList, {ReadBlock(9, 0, 2, 1), ReadBlock(9, 2, 2, 2)});
    const QList<VarInfo> &list = c.failingList == velmora::kActiveWriteList ? velmora::WriteList(drv->lists)
                                 : c.failingList == velmora::kActiveOnceReadList
                                     ? velmora::OnceReadList(drv->lists)
                                     : velmora::ReadList(drv->lists);
    PutInFlight(*drv, list.at(0), c.failingList);
    const QByteArray reply = c.dropped ? QByteArray() : GoodReplyFor(drv->transaction.sendQueue.first());
    const int code = ReplyCode(reply);
    EXPECT_NE(code, 0);
    EXPECT_EQ(OwnerIds(velmora::WriteList(drv->lists)), c.writesLeft);
    EXPECT_EQ(OwnerIds(velmora::OnceReadList(drv->lists)), c.onceReadsLeft);
    EXPECT_EQ(velmora::ReadList(drv->lists).size(), 2) << "the read ring is never cleared";
}

const PurgeCase kPurgeCases[] = {
    // writes: ids 1, 2, 3 on stations 1, 2, 1; one-time reads: ids 11, 12, 13 on stations 2, 1, 3;
    // the read ring's head is on station 1.
    {"CyclicReadMultiStation", 1, velmora::kActiveReadList, true, {2}, {11, 13}},
    {"CyclicReadSingleStation", 0, velmora::kActiveReadList, true, {}, {}},
    {"OneTimeReadMultiStation", 1, velmora::kActiveOnceReadList, true, {1, 3}, {12, 13}},
    {"WriteMultiStation", 1, velmora::kActiveWriteList, true, {2}, {11, 13}},
    {"WriteSingleStation", 0, velmora::kActiveWriteList, true, {}, {}},
    {"AcceptedWriteClearsNothing", 0, velmora::kActiveWriteList, false, {2, 3}, {11, 12, 13}},
    {"AcceptedReadClearsNothing", 1, velmora::kActiveReadList, false, {1, 2, 3}, {11, 12, 13}},
};

INSTANTIATE_TEST_SUITE_P(Drops, PurgeTest, ::testing::ValuesIn(kPurgeCases),
                         [](const ::testing::TestParamInfo<PurgeCase> &p) { return p.param.name; });

TEST_F(ReplyTest, DroppedCyclicReadMovesToTheEndInMultiStationMode) {
    info.multiStation = 1;
    Queue(*drv, velmora::kActiveReadList, {ReadBlock(9, 0, 2, 1), ReadBlock(9, 2, 2, 2)});
    EXPECT_EQ(EndHead(velmora::ReadList(drv->lists), velmora::kActiveReadList, QByteArray()), 41);
    EXPECT_EQ(velmora::ReadList(drv->lists).at(0).station, 2);
    EXPECT_EQ(velmora::ReadList(drv->lists).at(1).station, 1);
}

}  // namespace
