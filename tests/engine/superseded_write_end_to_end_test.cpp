// Writes that leave the queue unsent, with the whole driver against the PLC
// model: a write replaced by a newer one to the same place, a write that no
// frame can carry any more, and the writes of several stations at one word.
// What they put into the image goes back once they end unacknowledged, and
// only theirs.
#include "tests/engine/link_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace linktest;
using namespace linkfixture;

constexpr int kArea = 9;
constexpr int kWord = 40;
constexpr int kOtherWord = 700;
constexpr int kReplacing = 0;  // AddListWriteVar: replace a queued write to the same place

QByteArray Word(quint16 value) { return QByteArray().append(char(value & 0xFF)).append(char(value >> 8)); }

// A link whose read frame is out and was answered badly once: with a retry
// left it stays in flight, and the link counts as failing, so that writes
// show in the image as soon as they are queued.
class SupersededWriteEndToEnd : public LinkTest {
protected:
    void Start(const LinkMode &mode, int blockLimit = 64, Variable read = MakeVariable(7, 0, 1)) {
        info.errorCount = 0;
        Configure(mode, blockLimit);
        info.retryLimit = 1;
        read.station = StationOf(read.station);
        Register({read});
        ExpectCode(Fault::kSilent, 0);
    }

    void ExpectCode(Fault fault, int code) {
        const Host::Exchange ex = host->Run(fault);
        ASSERT_TRUE(ex.sent);
        ASSERT_EQ(ex.code, code) << "frame " << Hex(ex.frame);
    }

    // Silence until the frame in flight is dropped.
    void Drop() {
        for (int i = 0; i <= info.retryLimit; ++i) {
            const Host::Exchange ex = host->Run(Fault::kSilent);
            ASSERT_TRUE(ex.sent);
            if (ex.code > 1) return;
            ASSERT_EQ(ex.code, 0) << "frame " << Hex(ex.frame);
        }
        FAIL() << "not dropped";
    }
};

// Nothing has been sent: the first write is the head, the second goes behind
// it, and the third takes the second's place, so the queue holds two.
TEST_F(SupersededWriteEndToEnd, WritesToOneWordWithNothingSentQueueBehindTheHeadAndReplaceThere) {
    Configure(kLinkModes[0], 64);
    const Variable v = MakeVariable(kArea, kWord, 1);
    EXPECT_EQ(Write(v, Word(0x1111)), 1);
    EXPECT_EQ(Write(v, Word(0x2222)), 2);
    EXPECT_EQ(Write(v, Word(0x3333)), 2);
    ServePendingWork();
    EXPECT_EQ(Hex(PlcValues(*plc, v, false)), Hex(Word(0x3333)));
}

// X is the head; A and then B go to one word, B taking A's place. All are
// dropped: the word shows what it held before both.
TEST_F(SupersededWriteEndToEnd, AReplacedWriteAndItsReplacementBothGiveBackTheValueBeforeThem) {
    for (const LinkMode &mode : kLinkModes) {
        SCOPED_TRACE(mode.name);
        drv = std::make_unique<Velmora>();
        ASSERT_NO_FATAL_FAILURE(Start(mode));
        const Variable head = MakeVariable(kArea, kOtherWord, 1);
        const Variable v = MakeVariable(kArea, kWord, 1);
        const QByteArray before = HostRead(v);
        ASSERT_GT(Write(head, Word(0x0BAD)), 0);
        ASSERT_GT(Write(v, Word(0xAAAA)), 0);
        ASSERT_GT(Write(v, Word(0xBBBB)), 0);
        ASSERT_EQ(velmora::WriteList(drv->lists).size(), 2);
        EXPECT_EQ(Hex(HostRead(v)), Hex(Word(0xBBBB)));
        ASSERT_NO_FATAL_FAILURE(Drop());  // the read frame; the pending writes go with it
        ASSERT_TRUE(velmora::WriteList(drv->lists).isEmpty());
        EXPECT_EQ(Hex(HostRead(v)), Hex(before));
    }
}

// A write shown at once is replaced by the host's own request to the same
// place, which no writer shows before its frame: the replaced value goes.
TEST_F(SupersededWriteEndToEnd, AWriteReplacedThroughAddListWriteVarNoLongerShows) {
    for (const LinkMode &mode : kLinkModes) {
        SCOPED_TRACE(mode.name);
        drv = std::make_unique<Velmora>();
        ASSERT_NO_FATAL_FAILURE(Start(mode));
        const Variable v = MakeVariable(kArea, kWord, 1);
        const QByteArray before = HostRead(v);
        ASSERT_GT(Write(MakeVariable(kArea, kOtherWord, 1), Word(0x0BAD)), 0);
        ASSERT_GT(Write(v, Word(0xAAAA)), 0);
        ASSERT_EQ(Hex(HostRead(v)), Hex(Word(0xAAAA)));
        VarInfo request = enginetest::WriteRequest(kArea, kWord, Word(0xBBBB), StationOf(kDefaultStation));
        request.originTag = info.localTag;
        ASSERT_EQ(velmora::AddListWriteVar(*drv, &request, kReplacing), 2);
        EXPECT_EQ(Hex(HostRead(v)), Hex(before));
    }
}

// A write shown at once that no frame can carry once the settings changed
// (more value bytes than a tagged frame holds) leaves the queue unsent, and
// its values leave the image.
TEST_F(SupersededWriteEndToEnd, AWriteNoFrameCarriesAnyMoreGivesBackWhatItReplaced) {
    constexpr int kWords = 120;  // one PLC frame, more than one tagged frame holds
    ASSERT_NO_FATAL_FAILURE(Start(kLinkModes[0], kWords));
    const Variable v = MakeVariable(kArea, 0, kWords);
    const QByteArray before = HostRead(v);
    ASSERT_EQ(Write(v, Complement(before)), 1);
    ASSERT_EQ(Hex(HostRead(v)), Hex(Complement(before)));
    info.frameMode = 1;
    ExpectCode(Fault::kNone, 1);  // the read frame in flight, as it was built
    EXPECT_FALSE(host->Run().sent) << "no frame carries the write";
    EXPECT_TRUE(velmora::WriteList(drv->lists).isEmpty());
    EXPECT_EQ(Hex(HostRead(v)), Hex(before));
}

// Station 1 and station 2 write the same word of their own memories.
class StationWritesEndToEnd : public SupersededWriteEndToEnd {
protected:
    const Variable one = MakeVariable(kArea, kWord, 1, 1);
    const Variable two = MakeVariable(kArea, kWord, 1, 2);
};

// A read of station 2's word does not make station 1's write there the PLC's.
TEST_F(StationWritesEndToEnd, AReadOfAnotherStationKeepsAWriteToBeGivenBack) {
    ASSERT_NO_FATAL_FAILURE(Start(kLinkModes[2], 64, two));  // station 2's read frame, answered badly
    const QByteArray before = HostRead(one);
    ASSERT_GT(Write(one, Word(0xAAAA)), 0);
    ExpectCode(Fault::kNone, 1);  // station 2's word is read
    ASSERT_EQ(Hex(HostRead(one)), Hex(Word(0xAAAA)));
    ASSERT_NO_FATAL_FAILURE(Drop());  // station 1's write
    EXPECT_EQ(Hex(HostRead(one)), Hex(before));
}

// Station 1's newer write is acknowledged; station 2's older one to the same
// word is then dropped and gives back what station 2's word held.
TEST_F(StationWritesEndToEnd, AnAcknowledgementOfOneStationKeepsAnotherStationsWriteToBeGivenBack) {
    ASSERT_NO_FATAL_FAILURE(Start(kLinkModes[2]));
    const QByteArray before = HostRead(two);
    ASSERT_GT(Write(MakeVariable(kArea, kOtherWord, 1, 1), Word(0x0BAD)), 0);  // the head
    ASSERT_GT(Write(one, Word(0x1111)), 0);
    ASSERT_GT(Write(two, Word(0x2222)), 0);
    ASSERT_GT(Write(one, Word(0x3333)), 0);  // takes the place of station 1's first
    ASSERT_EQ(velmora::WriteList(drv->lists).size(), 3);
    ExpectCode(Fault::kNone, 1);  // the read frame
    ExpectCode(Fault::kNone, 1);  // the head
    ExpectCode(Fault::kNone, 1);  // station 1's newer write
    ASSERT_EQ(Hex(HostRead(two)), Hex(Word(0x2222)));
    ASSERT_NO_FATAL_FAILURE(Drop());  // station 2's write
    EXPECT_EQ(Hex(HostRead(two)), Hex(before));
}

}  // namespace
