// What the image shows of writes that the PLC acknowledged, with the whole
// driver against the PLC model: a write queued while the link still counts
// as failing shows once acknowledged, and an older write sent after a newer
// one was shown leaves the newer values where both meet.
#include "tests/engine/link_fixture.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>

namespace {

using namespace linktest;
using namespace linkfixture;

constexpr int kReplacing = 0;  // AddListWriteVar: replace a queued write to the same place

struct QueuedWriteCase {
    const char *name;
    int area;
    int address;
    int count;
    const char *values;  // host bytes: one per point, or per word low byte first
};

void PrintTo(const QueuedWriteCase &c, std::ostream *os) { *os << c.name; }

const QueuedWriteCase kQueuedWriteCases[] = {
    {"OneWord", 9, 5, 1, "34 12"},
    {"SeveralWords", 7, 300, 3, "01 02 03 04 05 06"},
    {"OnePoint", 1, 77, 1, "01"},
    {"SeveralPoints", 2, 13, 5, "01 00 01 01 00"},
};

// One station's link just after a dropped read frame: with no retries the
// frame is dropped at once, and the link counts as failing until a reply is
// accepted.
class AfterADrop : public LinkTest {
protected:
    void Start(const LinkMode &mode) {
        Configure(mode, 64);
        Register({MakeVariable(7, 0, 1)});
        const Host::Exchange ex = host->Run(Fault::kSilent);
        ASSERT_TRUE(ex.sent);
        ASSERT_EQ(ex.list, velmora::kActiveReadList);
        ASSERT_GT(ex.code, 1);
    }

    // The host's own write request, as a panel queues it without SetRegisterData.
    void QueueRequest(int area, int address, int count, const QByteArray &values) {
        VarInfo request = enginetest::WriteRequest(area, address, values, StationOf(kDefaultStation));
        request.count = count;
        request.originTag = info.localTag;
        ASSERT_GT(velmora::AddListWriteVar(*drv, &request, kReplacing), 0);
    }

    void ExpectAcknowledgedWrite() {
        const Host::Exchange ex = host->Run();
        ASSERT_TRUE(ex.sent);
        ASSERT_EQ(ex.list, velmora::kActiveWriteList);
        ASSERT_EQ(ex.code, 1) << "frame " << Hex(ex.frame);
    }

    void ServeWrites() {
        while (!velmora::WriteList(drv->lists).isEmpty()) ASSERT_NO_FATAL_FAILURE(ExpectAcknowledgedWrite());
    }
};

class WriteAfterADropEndToEnd : public AfterADrop,
                                public ::testing::WithParamInterface<std::tuple<LinkMode, QueuedWriteCase>> {
};

class OlderWriteAfterADropEndToEnd : public AfterADrop, public ::testing::WithParamInterface<LinkMode> {};

// The write is the host's own request, as a panel queues it without
// SetRegisterData; its values are shown from its acknowledgement on, with no
// read of those points to bring them.
TEST_P(WriteAfterADropEndToEnd, AWriteQueuedAfterADropShowsOnceThePlcAcknowledgesIt) {
    const auto &[mode, c] = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(mode));
    const Variable v = MakeVariable(c.area, c.address, c.count);
    const QByteArray values = QByteArray::fromHex(c.values);
    ASSERT_NO_FATAL_FAILURE(QueueRequest(c.area, c.address, c.count, values));
    ASSERT_NO_FATAL_FAILURE(ServeWrites());
    ASSERT_EQ(Hex(PlcValues(*plc, v, false)), Hex(values)) << "the PLC obeyed";
    EXPECT_EQ(Hex(HostRead(v)), Hex(ReadBack(v)));
}

// An older write goes out after a newer one to some of its words was shown at
// once (the link failing): the older one's frame shows its own words, and the
// newer one's stay where both meet, as the PLC holds them once both are in.
TEST_P(OlderWriteAfterADropEndToEnd, AnOlderWriteSentAfterANewerOneKeepsTheNewerValuesWhereTheyMeet) {
    ASSERT_NO_FATAL_FAILURE(Start(GetParam()));
    ASSERT_NO_FATAL_FAILURE(QueueRequest(9, 10, 4, QByteArray::fromHex("11 11 22 22 33 33 44 44")));
    const Variable newer = MakeVariable(9, 12, 4);
    ASSERT_GT(Write(newer, QByteArray::fromHex("AA AA BB BB CC CC DD DD")), 0);
    const Variable both = MakeVariable(9, 10, 6);
    ExpectAcknowledgedWrite();  // the older write
    EXPECT_EQ(Hex(HostRead(both)), "11 11 22 22 AA AA BB BB CC CC DD DD");
    ExpectAcknowledgedWrite();  // the newer write
    EXPECT_EQ(Hex(HostRead(both)), Hex(ReadBack(both)));
    EXPECT_EQ(Hex(ReadBack(both)), "11 11 22 22 AA AA BB BB CC CC DD DD");
}

INSTANTIATE_TEST_SUITE_P(LinkModes, WriteAfterADropEndToEnd,
                         ::testing::Combine(::testing::ValuesIn(kLinkModes),
                                            ::testing::ValuesIn(kQueuedWriteCases)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

INSTANTIATE_TEST_SUITE_P(LinkModes, OlderWriteAfterADropEndToEnd, ::testing::ValuesIn(kLinkModes),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
