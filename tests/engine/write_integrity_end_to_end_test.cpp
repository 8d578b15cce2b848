// What the host's writes leave in the PLC and in the image, with the whole
// driver against the PLC model: the newest write to a point wins however the
// queue merged the writes before it, and a write that the PLC never
// acknowledged does not stay in the image as if it were the PLC's.
#include "tests/engine/link_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <tuple>
#include <vector>

namespace {

using namespace linktest;
using namespace linkfixture;

constexpr int kWordArea = 7;
constexpr int kHeadWord = 100;  // a first write that stays at the head of the queue

// One host write of consecutive words, each value given as a number.
struct WordWrite {
    int address;
    std::vector<quint16> values;
};

QByteArray HostWords(const std::vector<quint16> &values) {
    QByteArray bytes;
    for (quint16 v : values) bytes.append(char(v & 0xFF)).append(char(v >> 8));
    return bytes;
}

// ---- The newest write to a point wins --------------------------------------------------

struct WriteOrderCase {
    const char *name;
    int blockLimit;
    std::vector<WordWrite> writes;  // in the order the host makes them
};

void PrintTo(const WriteOrderCase &c, std::ostream *os) { *os << c.name; }

const WriteOrderCase kWriteOrderCases[] = {
    {"WholePairPatchWholePair", 64, {{0, {0x1111, 0x1111}}, {1, {0x2222}}, {0, {0x3333, 0x3333}}}},
    {"RecipePatchRecipe",
     4,
     {{0, {1, 2, 3, 4, 5, 6, 7, 8}}, {5, {0x55}}, {2, {0x22, 0x33}}, {0, {11, 12, 13, 14, 15, 16, 17, 18}}}},
    {"PatchesOverBothChunks",
     2,
     {{0, {1, 2, 3, 4}}, {1, {0xA1, 0xA2}}, {0, {5, 6, 7, 8}}, {3, {0xB3}}, {0, {9, 10, 11, 12}}}},
    {"SamePlaceTwiceWithoutOverlap", 64, {{0, {1, 2}}, {2, {3}}, {0, {4, 5}}, {2, {6}}}},
};

class WriteOrderEndToEnd : public LinkTest,
                           public ::testing::WithParamInterface<std::tuple<LinkMode, WriteOrderCase>> {};

TEST_P(WriteOrderEndToEnd, ThePlcAndTheImageHoldTheNewestValueOfEveryWord) {
    const auto &[mode, c] = GetParam();
    Configure(mode, c.blockLimit);
    const Variable head = MakeVariable(kWordArea, kHeadWord, 1);
    ASSERT_GT(Write(head, HostWords({0x0BAD})), 0);
    plcsim::Memory expected = PlcMemory(*plc, kDefaultStation);
    Apply(expected, head, HostWords({0x0BAD}));
    int span = 0;
    for (const WordWrite &w : c.writes) {
        span = std::max(span, w.address + int(w.values.size()));
        const Variable v = MakeVariable(kWordArea, w.address, int(w.values.size()));
        ASSERT_GT(Write(v, HostWords(w.values)), 0);
        Apply(expected, v, HostWords(w.values));
    }
    ServePendingWork();
    EXPECT_EQ(Differences(PlcMemory(*plc, kDefaultStation), expected), "");
    const Variable all = MakeVariable(kWordArea, 0, span);
    EXPECT_EQ(Hex(HostRead(all)), Hex(ReadBack(all)));
}

INSTANTIATE_TEST_SUITE_P(Sequences, WriteOrderEndToEnd,
                         ::testing::Combine(::testing::ValuesIn(kLinkModes), ::testing::ValuesIn(kWriteOrderCases)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// ---- A write that ends unacknowledged gives the image back ----------------------------

class UnacknowledgedWriteEndToEnd : public LinkTest,
                                    public ::testing::WithParamInterface<std::tuple<LinkMode, int>> {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        Configure(std::get<0>(GetParam()), 64);
        info.retryLimit = 1;
        const int area = std::get<1>(GetParam());
        read = MakeVariable(area, 48, 1);
        unread = MakeVariable(area, 200, 1);
        Register({read});
        host->RunReadCycle();
    }

    // Values that differ from `now` at every point.
    QByteArray Other(const Variable &v, const QByteArray &now) const {
        return plcsim::IsBitArea(v.area) ? BitComplement(now) : Complement(now);
    }

    void ExpectCode(Fault fault, int code) {
        const Host::Exchange ex = host->Run(fault);
        ASSERT_TRUE(ex.sent);
        ASSERT_EQ(ex.code, code) << "frame " << Hex(ex.frame);
    }
    void Reject() { ExpectCode(Fault::kSilent, 0); }
    void Drop() {
        const Host::Exchange ex = host->Run(Fault::kSilent);
        ASSERT_TRUE(ex.sent);
        ASSERT_GT(ex.code, 1) << "frame " << Hex(ex.frame);
    }

    Variable read, unread;
};

TEST_P(UnacknowledgedWriteEndToEnd, ADroppedWriteFrameGivesBackWhatThePointHeld) {
    for (const Variable &v : {read, unread}) {
        const QByteArray before = HostRead(v);
        ASSERT_GT(Write(v, Other(v, before)), 0);
        Reject();
        EXPECT_NE(Hex(HostRead(v)), Hex(before)) << "shown while its frame is out";
        Drop();
        EXPECT_EQ(Hex(HostRead(v)), Hex(before)) << v.name.toStdString();
        ExpectCode(Fault::kNone, 1);  // the link works again
    }
}

TEST_P(UnacknowledgedWriteEndToEnd, AWriteMadeWhileTheLinkFailsShowsAtOnceAndGoesWhenAPurgeTakesIt) {
    const QByteArray before = HostRead(unread);
    Reject();  // the read frame is out again
    ASSERT_GT(Write(unread, Other(unread, before)), 0);
    EXPECT_EQ(Hex(HostRead(unread)), Hex(Other(unread, before)));
    Drop();  // the read frame is dropped; the pending write goes with it
    ASSERT_TRUE(velmora::WriteList(drv->lists).isEmpty());
    EXPECT_EQ(Hex(HostRead(unread)), Hex(before));
}

TEST_P(UnacknowledgedWriteEndToEnd, OneDropGivesBackAWholeAreaWrittenWhileTheLinkFailed) {
    const int area = std::get<1>(GetParam());
    const Variable all = MakeVariable(area, 0, plcsim::IsBitArea(area) ? 2048 : 1024);
    const QByteArray before = HostRead(all);
    Reject();  // the read frame is out again
    ASSERT_GT(Write(all, Other(all, before)), 0);
    EXPECT_NE(Hex(HostRead(all)), Hex(before));
    Drop();
    EXPECT_EQ(Hex(HostRead(all)), Hex(before));
}

TEST_P(UnacknowledgedWriteEndToEnd, ANewerWriteThatEndsTooGivesBackTheValueBeforeBoth) {
    const QByteArray before = HostRead(unread);
    ASSERT_GT(Write(unread, Other(unread, before)), 0);
    Reject();  // the write frame has put its values into the image
    QByteArray newer = before;
    for (int i = 0; i < newer.size(); ++i) newer[i] = char(newer.at(i) ^ 0x5A);
    if (plcsim::IsBitArea(unread.area)) newer = before;  // a point has no third value
    ASSERT_GT(Write(unread, newer), 0);
    EXPECT_EQ(Hex(HostRead(unread)), Hex(newer));
    Drop();  // the first write is dropped, the second purged
    EXPECT_EQ(Hex(HostRead(unread)), Hex(before));
}

TEST_P(UnacknowledgedWriteEndToEnd, APointReadSinceKeepsTheValueRead) {
    const QByteArray before = HostRead(read);
    Reject();  // the read frame of `read` is out again
    ASSERT_GT(Write(read, Other(read, before)), 0);
    Apply(PlcMemory(*plc, StationOf(read.station)), read, Other(read, PlcValues(*plc, read, false)));
    ExpectCode(Fault::kNone, 1);  // the read comes back with the PLC's new value
    const QByteArray plcNow = ReadBack(read);
    ASSERT_NE(Hex(plcNow), Hex(before));
    EXPECT_EQ(Hex(HostRead(read)), Hex(plcNow));
    Reject();  // the write frame
    Drop();
    EXPECT_EQ(Hex(HostRead(read)), Hex(plcNow));
}

TEST_P(UnacknowledgedWriteEndToEnd, APointTheHostWroteSinceKeepsTheHostsValue) {
    const QByteArray before = HostRead(unread);
    ASSERT_GT(Write(unread, Other(unread, before)), 0);
    Reject();  // the write frame has put its values into the image
    info.runMode = 0;
    QByteArray hostValue(before.size(), '\0');
    hostValue[0] = 1;
    ASSERT_EQ(Write(unread, hostValue), 1);  // into the image only
    info.runMode = velmora::kRunModeOnline;
    const QByteArray shown = HostRead(unread);
    Drop();
    EXPECT_EQ(Hex(HostRead(unread)), Hex(shown));
}

INSTANTIATE_TEST_SUITE_P(LinkModesAndAreas, UnacknowledgedWriteEndToEnd,
                         ::testing::Combine(::testing::ValuesIn(kLinkModes), ::testing::Values(1, 7)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == 1 ? "_Bits" : "_Words");
                         });

// ---- Writes do not count towards a pass over the read list -----------------------------

class ReadPassEndToEnd : public LinkTest, public ::testing::WithParamInterface<LinkMode> {};

TEST_P(ReadPassEndToEnd, APassIsDoneOnlyOnceEveryBlockWasRead) {
    Configure(GetParam(), 4);
    Register({MakeVariable(kWordArea, 0, 4), MakeVariable(kWordArea, 100, 4), MakeVariable(kWordArea, 200, 4)});
    for (int i = 0; i < 4; ++i) ASSERT_GT(Write(MakeVariable(9, 10 * i, 1), HostWords({quint16(i)})), 0);
    host->RunReadCycle();
    for (const Variable &v : vars) EXPECT_EQ(Hex(HostRead(v)), Hex(ReadBack(v))) << v.name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(LinkModes, ReadPassEndToEnd, ::testing::ValuesIn(kLinkModes),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Writes are queued whole or not at all -------------------------------------------

constexpr int kQueueCap = 1024;

// Point values 0/1 in a pattern that no shift of it repeats.
QByteArray PointValues(int count, int seed) {
    QByteArray values;
    for (int i = 0; i < count; ++i) values.append(char(((i * 7 + seed) % 3) == 0 ? 1 : 0));
    return values;
}

class WholeWriteEndToEnd : public LinkTest, public ::testing::WithParamInterface<LinkMode> {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        Configure(GetParam(), 64);
        info.retryLimit = 1;
    }
    void ExpectInPlc(const Variable &v, const QByteArray &values) {
        EXPECT_EQ(Hex(PlcValues(*plc, v, false)), Hex(values)) << v.name.toStdString();
        EXPECT_EQ(Hex(HostRead(v)), Hex(values)) << v.name.toStdString();
    }
};

TEST_P(WholeWriteEndToEnd, OneCallWritesAWholeBitArea) {
    const Variable all = MakeVariable(1, 0, 2048);
    const QByteArray values = PointValues(all.count, 1);
    EXPECT_EQ(Write(all, values), all.count);
    ServePendingWork();
    ExpectInPlc(all, values);
}

TEST_P(WholeWriteEndToEnd, ACallWithWritesPendingIsQueuedWhole) {
    const Variable pending = MakeVariable(2, 0, 1000);
    ASSERT_EQ(Write(pending, PointValues(pending.count, 2)), pending.count);
    const Variable more = MakeVariable(1, 0, kQueueCap);
    const QByteArray values = PointValues(more.count, 3);
    EXPECT_EQ(Write(more, values), pending.count + more.count);
    ServePendingWork();
    ExpectInPlc(pending, PointValues(pending.count, 2));
    ExpectInPlc(more, values);
}

TEST_P(WholeWriteEndToEnd, AtTheCapACallIsRefusedWholeAndLeavesTheImageAlone) {
    Register({MakeVariable(7, 0, 1)});
    host->RunReadCycle();
    const Host::Exchange rejected = host->Run(Fault::kSilent);
    ASSERT_EQ(rejected.code, 0);  // the link is failing: writes show in the image at once
    const Variable full = MakeVariable(2, 0, kQueueCap);
    ASSERT_EQ(Write(full, PointValues(full.count, 4)), kQueueCap);

    const Variable refused = MakeVariable(2, 2000, 24);
    const QByteArray shown = HostRead(refused);
    const QByteArray inPlc = PlcValues(*plc, refused, false);
    EXPECT_EQ(Write(refused, BitComplement(shown)), 0);
    EXPECT_EQ(velmora::WriteList(drv->lists).size(), kQueueCap);
    EXPECT_EQ(Hex(HostRead(refused)), Hex(shown)) << "a refused write leaves the image alone";
    const Variable wordsRefused = MakeVariable(7, 300, 2);
    const QByteArray wordsShown = HostRead(wordsRefused);
    EXPECT_EQ(Write(wordsRefused, Complement(wordsShown)), 0);
    EXPECT_EQ(Hex(HostRead(wordsRefused)), Hex(wordsShown));

    // Writes to points already queued take their places and are not refused.
    const Variable again = MakeVariable(2, 10, 20);
    EXPECT_EQ(Write(again, PointValues(again.count, 5)), kQueueCap);

    host->Run();  // the link works again
    ServePendingWork();
    EXPECT_EQ(Hex(PlcValues(*plc, refused, false)), Hex(inPlc)) << "nothing of it went out";
    ExpectInPlc(again, PointValues(again.count, 5));
    EXPECT_EQ(Write(refused, BitComplement(shown)), refused.count) << "taken once there is room";
}

// A bit request of several points that the host queues itself is carried
// whole, one PLC frame per point, as SetRegisterData splits its values.
TEST_P(WholeWriteEndToEnd, AMultiPointBitRequestIsCarriedWhole) {
    const Variable v = MakeVariable(1, 16, 8);
    const QByteArray values = PointValues(v.count, 6);
    VarInfo request = enginetest::WriteRequest(v.area, v.address, values, StationOf(v.station));
    request.count = v.count;
    request.originTag = info.localTag;
    EXPECT_GT(velmora::AddListWriteVar(*drv, &request, 0), 0);
    ServePendingWork();
    ExpectInPlc(v, values);
}

TEST_F(LinkTest, AMultiPointBitRequestWithFewerValuesClearsTheRestAsSetRegisterDataDoes) {
    Configure(kLinkModes[0], 64);
    const Variable v = MakeVariable(1, 40, 6);
    Apply(PlcMemory(*plc, kDefaultStation), v, QByteArray(v.count, '\1'));
    VarInfo request = enginetest::WriteRequest(v.area, v.address, QByteArray::fromHex("010001"));
    request.count = v.count;
    request.originTag = info.localTag;
    EXPECT_EQ(velmora::AddListWriteVar(*drv, &request, 0), v.count);
    ServePendingWork();
    EXPECT_EQ(Hex(PlcValues(*plc, v, false)), "01 00 01 00 00 00");
}

INSTANTIATE_TEST_SUITE_P(LinkModes, WholeWriteEndToEnd, ::testing::ValuesIn(kLinkModes),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
