// What INTEGRATION.md tells an integrator about the driver's behaviour, held
// against the whole driver on a link to the PLC model, one section per statement.
#include "tests/engine/link_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace linktest;
using namespace linkfixture;

constexpr int kWordArea = 7;
constexpr int kBitArea = 2;
constexpr int kOtherWordArea = 9;  // read in between, so that the loop has a read list
constexpr int kRetries = 3;

// The two single-station link modes, in which the host reads words low byte first.
const LinkMode kOneStationModes[] = {kLinkModes[0], kLinkModes[1]};

std::string ModeName(const ::testing::TestParamInfo<LinkMode> &p) { return p.param.name; }

// ---- When an online write's values show in the image ----------------------------

class OnlineWriteImage : public LinkTest, public ::testing::WithParamInterface<LinkMode> {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        Configure(GetParam(), 64);
        info.retryLimit = kRetries;
        words = MakeVariable(kWordArea, 0x40, 2);
        bits = MakeVariable(kBitArea, 0x21, 3);
        Register({words, bits, MakeVariable(kOtherWordArea, 0, 4)});
        host->RunReadCycle();
        info.readCycleDone = 0;
    }

    // The values the host writes: every point or word differs from the PLC's.
    QByteArray NewValues(const Variable &v) {
        return plcsim::IsBitArea(v.area) ? BitComplement(ReadBack(v)) : Complement(ReadBack(v));
    }

    // Builds the next frame and leaves it in flight, unanswered.
    const RequestFrame &BuildFrame() {
        const RequestFrame *frame = velmora::ComCommunication(*drv);
        EXPECT_NE(frame, nullptr);
        static const RequestFrame none;
        return frame ? *frame : none;
    }

    // Answers the frame in flight as the PLC does, or not at all.
    int Answer(bool silent) {
        const RequestFrame *frame = velmora::ComCommunication(*drv);
        const QByteArray reply = silent || !frame ? QByteArray() : plc->answer(frame->frameBytes);
        return velmora::DataCom(*drv, &reply, reply.size())->resultCode;
    }

    Variable words, bits;
};

TEST_P(OnlineWriteImage, AWordWriteShowsWhenTheNextTurnBuildsItsFrame) {
    const QByteArray before = HostRead(words);
    const QByteArray written = NewValues(words);
    ASSERT_GT(Write(words, written), 0);
    EXPECT_EQ(Hex(HostRead(words)), Hex(before))
        << "a read straight after the call still gives the old values";

    const RequestFrame &frame = BuildFrame();
    EXPECT_EQ(frame.request.direction, velmora::kDirectionWrite);
    EXPECT_EQ(Hex(HostRead(words)), Hex(written)) << "the frame is built: the image holds the written values";
    EXPECT_EQ(Answer(false), velmora::kResultAccepted);
    EXPECT_EQ(Hex(HostRead(words)), Hex(written));
}

TEST_P(OnlineWriteImage, ABitWriteGoesOnePointPerFrameAndShowsPointByPoint) {
    const QByteArray before = HostRead(bits);
    const QByteArray written = NewValues(bits);
    ASSERT_EQ(Write(bits, written), bits.count) << "one request per point";
    EXPECT_EQ(Hex(HostRead(bits)), Hex(before));

    for (int i = 0; i < bits.count; ++i) {
        SCOPED_TRACE("point " + std::to_string(i));
        const RequestFrame &frame = BuildFrame();
        EXPECT_EQ(frame.request.direction, velmora::kDirectionWrite);
        EXPECT_EQ(frame.request.address, bits.address + i);
        EXPECT_EQ(frame.request.count, 1);
        const QByteArray expected = written.left(i + 1) + before.mid(i + 1);
        EXPECT_EQ(Hex(HostRead(bits)), Hex(expected))
            << "the points of frames not yet built keep their values";
        EXPECT_EQ(Answer(false), velmora::kResultAccepted);
    }
    EXPECT_EQ(Hex(HostRead(bits)), Hex(written));
}

TEST_P(OnlineWriteImage, WhileTheLinkFailsTheCallWritesTheImageAtOnce) {
    const RequestFrame &read = BuildFrame();
    ASSERT_EQ(read.request.direction, 0);
    ASSERT_EQ(Answer(true), velmora::kResultRejected) << "the reply is missing: the link is failing";

    const QByteArray wordValues = NewValues(words), bitValues = NewValues(bits);
    ASSERT_GT(Write(words, wordValues), 0);
    ASSERT_GT(Write(bits, bitValues), 0);
    EXPECT_EQ(Hex(HostRead(words)), Hex(wordValues));
    EXPECT_EQ(Hex(HostRead(bits)), Hex(bitValues)) << "every point at once, before any of their frames";
}

INSTANTIATE_TEST_SUITE_P(Modes, OnlineWriteImage, ::testing::ValuesIn(kOneStationModes), ModeName);

}  // namespace
