// The whole driver against the PLC model: read cycles that bring the PLC's
// values into the image, writes that reach the PLC, and a wire that damages
// replies without ever letting a wrong value into the image.
#include "driver/settings.h"
#include "driver/entry_points.h"
#include "engine/engine.h"
#include "image/image.h"
#include "tests/engine/engine_test_support.h"
#include "tests/support/plc_link.h"
#include "tools/plcsim/plc_model.h"
#include "tools/plcsim/random.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace enginetest;
using namespace linktest;

// The upper bounds of the random draws. Areas must have at least this many points or words, as
// RandomVariable subtracts the count from the area's size.
constexpr int kMaxBitPoints = 200;
constexpr int kMaxWords = 150;
constexpr int kMaxBlockLimit = 128;
constexpr int kStationCount = 3;

// A variable somewhere in its area; bit variables start at an odd byte half
// of the time, and some end exactly at the area's last point.
Variable RandomVariable(plcsim::Random &rnd, int area, int stations) {
    Variable v;
    v.area = area;
    const int size = plcsim::AreaSize(area);
    const bool bits = plcsim::IsBitArea(area);
    v.count = 1 + int(rnd.below(bits ? kMaxBitPoints : kMaxWords));
    // The highest start address that still keeps the whole variable inside the area. Drawing below
    // room + 1 makes that address itself possible.
    const int room = size - v.count;
    v.address = int(rnd.below(quint32(room + 1)));
    if (bits && rnd.below(2) == 0) {
        // An area of size points has size / 16 byte pairs, and the second byte of a pair is the
        // odd one. Pair 3 gives byte 7, so the start falls on points 56 to 63, unless room is
        // lower and pulls it back.
        const int oddByte = 2 * int(rnd.below(quint32(size / 16))) + 1;
        v.address = qMin(oddByte * 8 + int(rnd.below(8)), room);
    }
    // This comes last so that it overrides both draws above: about one variable in eight, of bits
    // or words, ends at its area's last point.
    if (rnd.below(8) == 0) v.address = room;
    v.station = stations > 1 ? 1 + int(rnd.below(quint32(stations))) : kDefaultStation;
    // The text and the name are made from the address, so they must follow its last change.
    v.text = AddressText(area, v.address);
    v.name = QStringLiteral("var%1_%2").arg(area).arg(v.address);
    return v;
}

// Every area at least once, then a few more anywhere.
std::vector<Variable> RandomVariables(plcsim::Random &rnd, int stations) {
    std::vector<Variable> vars;
    for (int area = 0; area < plcsim::kAreaCount; ++area) vars.push_back(RandomVariable(rnd, area, stations));
    // Between 0 and 19 more, which may overlap variables already chosen; the read blocks then have
    // to serve both.
    const int extra = int(rnd.below(20));
    for (int i = 0; i < extra; ++i) {
        vars.push_back(RandomVariable(rnd, int(rnd.below(plcsim::kAreaCount)), stations));
    }
    return vars;
}

// The reply check kind that each fault must produce for a local frame.
int KindOf(Fault fault) {
    switch (fault) {
        case Fault::kCorrupt:
            return velmora::kLocalBadCheck;
        case Fault::kTruncate:
            return velmora::kLocalBadLength;
        case Fault::kSilent:
            return velmora::kLocalEmpty;
        case Fault::kNone:
            break;
    }
    return velmora::kLocalAccepted;
}

// Code of a dropped frame from a request of owner kind 0: base + 1.
int DropCode(Fault fault) {
    // The reply check kind is the index here, so the bases must stay in the order of those kinds.
    // The three faults give 11, 41 and 71 in some order, while kNone would give 1, the code of an
    // accepted reply.
    constexpr int kBases[] = {0, 10, 40, 70};
    return kBases[KindOf(fault)] + 1;
}

// Holds one driver, one PLC model and the host that carries frames between them. Configure comes
// first, as it creates plc and host; then variables are registered and exchanges run. Members are
// destroyed in reverse order, so host goes before the plc and drv it was built on.
class EndToEndTest : public ::testing::Test {
protected:
    void Configure(const LinkMode &mode, quint32 seed, int blockLimit) {
        info.frameMode = mode.frameMode;
        info.multiStation = mode.multiStation;
        info.blockLimit = blockLimit;
        info.defaultStation = kDefaultStation;
        // The driver keeps this pointer rather than a copy, so a test may still change runMode or
        // retryLimit in info after Configure.
        velmora::SetComInfo(*drv, &info);
        plc = std::make_unique<plcsim::PlcModel>(mode.frameMode != 0);
        plc->setFillSeed(seed);
        // Built last, from the current driver and model. A test that replaces drv must call
        // Configure again, or host would still be tied to the old driver.
        host = std::make_unique<Host>(*drv, *plc);
    }

    void RegisterVariables(const std::vector<Variable> &variables) {
        // The set is kept in the fixture because ExpectHostReadsThePlc later walks vars to know
        // what to compare.
        vars = variables;
        ASSERT_GT(linktest::RegisterVariables(*drv, vars, descs), 0);
    }

    const plcsim::Memory &PlcMemory(int station) { return linktest::PlcMemory(*plc, station); }

    QByteArray PlcValues(const Variable &v, bool highByteFirst) {
        return linktest::PlcValues(*plc, v, highByteFirst);
    }

    // What GetRegisterData must give after a read cycle.
    QByteArray ReadBackValues(const Variable &v) { return PlcValues(v, info.multiStation != 0); }

    void ExpectHostReadsThePlc() {
        for (const Variable &v : vars) {
            QByteArray out;
            ASSERT_EQ(velmora::GetRegisterData(*drv, v.area, &v.text, v.station, &out, v.count), 1);
            EXPECT_EQ(Hex(out), Hex(ReadBackValues(v))) << "area " << v.area << " address " << v.address
                                                        << " count " << v.count << " station " << v.station;
        }
    }

    std::unique_ptr<Velmora> drv = std::make_unique<Velmora>();
    ComInfo info = DefaultInfo();
    std::unique_ptr<plcsim::PlcModel> plc;
    std::unique_ptr<Host> host;
    std::vector<Variable> vars;
    std::vector<HostVarDesc> descs;
};

// ---- Read cycles ---------------------------------------------------------------

class ReadCycleEndToEnd : public EndToEndTest,
                          public ::testing::WithParamInterface<std::tuple<LinkMode, quint32>> {};

TEST_P(ReadCycleEndToEnd, OneCycleBringsEveryRegisteredPointFromThePlc) {
    const LinkMode mode = std::get<0>(GetParam());
    const quint32 seed = std::get<1>(GetParam());
    SCOPED_TRACE("seed " + std::to_string(seed));
    plcsim::Random rnd(seed);
    // The limit is drawn before the variables, from 1 to 128. The order of draws is part of what a
    // seed means: swapping them would turn each seed into another case.
    Configure(mode, seed, 1 + int(rnd.below(kMaxBlockLimit)));
    SCOPED_TRACE("blockLimit " + std::to_string(info.blockLimit));
    RegisterVariables(RandomVariables(rnd, mode.multiStation ? kStationCount : 1));
    // An ASSERT inside a helper only leaves the helper, so this wrapper is needed to stop the test
    // before it compares an image that was never filled.
    ASSERT_NO_FATAL_FAILURE(host->RunReadCycle());
    ExpectHostReadsThePlc();
}

// Range leaves out its end, so the seeds are 1 to 12, each run in every link mode.
INSTANTIATE_TEST_SUITE_P(RandomSets, ReadCycleEndToEnd,
                         ::testing::Combine(::testing::ValuesIn(kLinkModes), ::testing::Range(1u, 13u)),
                         [](const ::testing::TestParamInfo<std::tuple<LinkMode, quint32>> &p) {
                             return std::string(std::get<0>(p.param).name) + "_seed" +
                                    std::to_string(std::get<1>(p.param));
                         });

TEST_F(EndToEndTest, SmallestAndLargestBlockLimitsReadTheSameValues) {
    for (const int limit : {1, 2, 7, 8, 64, kMaxBlockLimit}) {
        SCOPED_TRACE("blockLimit " + std::to_string(limit));
        // A new driver for each limit starts with an empty image. With the old one, values read
        // under the previous limit could hide a block that this limit fails to read.
        drv = std::make_unique<Velmora>();
        Configure(kLinkModes[0], 99, limit);
        // The same seed on each pass gives the same variables and PLC contents, so the block limit
        // is all that differs.
        plcsim::Random rnd(99);
        RegisterVariables(RandomVariables(rnd, 1));
        ASSERT_NO_FATAL_FAILURE(host->RunReadCycle());
        ExpectHostReadsThePlc();
    }
}

// Points at the very end of each area: the read blocks and frames that
// cover them must stay inside the area, and the PLC answers them.
struct AreaEndCase {
    const char *name;
    LinkMode mode;
    int blockLimit;
};

// GoogleTest finds this by its name and prints the case's name in place of the raw bytes of the
// struct.
void PrintTo(const AreaEndCase &c, std::ostream *os) { *os << c.name; }

class AreaEndEndToEnd : public EndToEndTest, public ::testing::WithParamInterface<AreaEndCase> {};

TEST_P(AreaEndEndToEnd, LastPointsOfEveryAreaAreRead) {
    const AreaEndCase &c = GetParam();
    Configure(c.mode, 5, c.blockLimit);
    std::vector<Variable> ends;
    for (int area = 0; area < plcsim::kAreaCount; ++area) {
        const int size = plcsim::AreaSize(area);
        // The last point, the last byte (an odd one) and the last two words of points.
        for (const int count : {1, 8, 32}) {
            Variable v;
            v.area = area;
            // In word areas the counts 1, 8 and 32 become 1, 2 and 2, so the last two words are
            // registered twice under different names.
            v.count = plcsim::IsBitArea(area) ? count : qMin(count, 2);
            // The start is counted back from the end: 32 points of a 1024-point area start at 992
            // and end with point 1023.
            v.address = size - v.count;
            v.station = c.mode.multiStation ? 2 : kDefaultStation;
            v.text = AddressText(area, v.address);
            v.name = QStringLiteral("end%1_%2").arg(area).arg(count);
            ends.push_back(v);
        }
    }
    RegisterVariables(ends);
    ASSERT_NO_FATAL_FAILURE(host->RunReadCycle());
    ExpectHostReadsThePlc();
}

// The entries pick link modes by position, so their names are right only while kLinkModes keeps
// its order: PLC frames, tagged frames, tagged frames with several stations.
const AreaEndCase kAreaEndCases[] = {
    {"PlcFramesBlockLimit1", kLinkModes[0], 1},
    {"PlcFramesBlockLimit3", kLinkModes[0], 3},
    {"PlcFramesBlockLimit64", kLinkModes[0], 64},
    {"TaggedFramesBlockLimit1", kLinkModes[1], 1},
    {"TaggedFramesSeveralStationsBlockLimit2", kLinkModes[2], 2},
    {"TaggedFramesSeveralStationsBlockLimit64", kLinkModes[2], 64},
};

INSTANTIATE_TEST_SUITE_P(Limits, AreaEndEndToEnd, ::testing::ValuesIn(kAreaEndCases),
                         [](const ::testing::TestParamInfo<AreaEndCase> &p) { return p.param.name; });

// ---- Writes --------------------------------------------------------------------

class WriteEndToEnd : public EndToEndTest,
                      public ::testing::WithParamInterface<std::tuple<LinkMode, quint32>> {
protected:
    // Random values written online into random places of areas 1 to 10.
    void WriteRandomValues(plcsim::Random &rnd, std::vector<Variable> &written) {
        // Area 0 is left out of the writes. The others get one variable each, so no write overlaps
        // another and the PLC must end up with exactly the bytes of each.
        for (int area = 1; area < plcsim::kAreaCount; ++area) {
            Variable v = RandomVariable(rnd, area, info.multiStation ? kStationCount : 1);
            // Cutting the count after the address was drawn only moves the variable's end down, so
            // it still lies inside its area.
            v.count = qMin(v.count, plcsim::IsBitArea(area) ? 24 : 40);
            QByteArray values;
            for (int i = 0; i < v.count; ++i) {
                if (plcsim::IsBitArea(area)) {
                    // The host's form for bits is one byte per point, holding 0 or 1; a word takes
                    // two bytes, low byte first.
                    values.append(char(rnd.below(2)));
                } else {
                    values.append(char(rnd.below(256))).append(char(rnd.below(256)));
                }
            }
            const int queued =
                velmora::SetRegisterData(*drv, &v.name, area, &v.text, v.station, &values, v.count, 0, -1);
            ASSERT_GT(queued, 0) << "area " << area;
            // Both vectors grow together, so index i names a variable in one and its bytes in the
            // other.
            written.push_back(v);
            expected.push_back(values);
        }
    }

    std::vector<QByteArray> expected;  // host bytes of each written variable
};

TEST_P(WriteEndToEnd, WrittenValuesReachThePlcAndReadBack) {
    const LinkMode mode = std::get<0>(GetParam());
    const quint32 seed = std::get<1>(GetParam());
    SCOPED_TRACE("seed " + std::to_string(seed));
    plcsim::Random rnd(seed);
    Configure(mode, seed, 1 + int(rnd.below(kMaxBlockLimit)));
    // Must be set before WriteRandomValues: the run mode decides whether a write is queued for the
    // PLC or reaches the image only.
    info.runMode = velmora::kRunModeOnline;
    std::vector<Variable> written;
    WriteRandomValues(rnd, written);
    RegisterVariables(written);  // reads take turns between the writes
    const int writes = velmora::WriteList(drv->lists).size();
    // The bound leaves room for reads between the writes and stops a write that never completes
    // from hanging the test: 10 queued writes allow 56 exchanges. The check after the loop tells
    // which way it ended.
    for (int i = 0; i < 4 * writes + 16 && !velmora::WriteList(drv->lists).isEmpty(); ++i) {
        const Host::Exchange ex = host->Run();
        if (ex.sent) {
            ASSERT_EQ(ex.code, 1) << "frame " << Hex(ex.frame);
        }
    }
    ASSERT_TRUE(velmora::WriteList(drv->lists).isEmpty());
    // Without registering again, the read cycle could rest on blocks read while writes were still
    // waiting.
    RegisterVariables(written);  // a fresh pass, after the last write
    ASSERT_NO_FATAL_FAILURE(host->RunReadCycle());
    for (size_t i = 0; i < written.size(); ++i) {
        const Variable &v = written[i];
        SCOPED_TRACE("area " + std::to_string(v.area) + " address " + std::to_string(v.address));
        QByteArray out;
        ASSERT_EQ(velmora::GetRegisterData(*drv, v.area, &v.text, v.station, &out, v.count), 1);
        // The two checks use different byte orders. What the PLC holds is compared low byte first,
        // as the host wrote it; what the host reads back follows the link mode.
        EXPECT_EQ(Hex(PlcValues(v, false)), Hex(expected[i])) << "the PLC holds what the host wrote";
        EXPECT_EQ(Hex(out), Hex(ReadBackValues(v))) << "and the host reads it back";
    }
}

INSTANTIATE_TEST_SUITE_P(RandomWrites, WriteEndToEnd,
                         ::testing::Combine(::testing::ValuesIn(kLinkModes), ::testing::Range(1u, 5u)),
                         [](const ::testing::TestParamInfo<std::tuple<LinkMode, quint32>> &p) {
                             return std::string(std::get<0>(p.param).name) + "_seed" +
                                    std::to_string(std::get<1>(p.param));
                         });

// ---- A damaged wire ------------------------------------------------------------

class FaultyWireEndToEnd : public EndToEndTest, public ::testing::WithParamInterface<quint32> {
protected:
    // One fault in three: corrupted byte, truncated reply or silence.
    static Fault DrawFault(plcsim::Random &rnd) {
        // Three of nine equally likely draws are faults, one for each kind, which makes one
        // exchange in three.
        switch (rnd.below(9)) {
            case 0:
                return Fault::kCorrupt;
            case 1:
                return Fault::kTruncate;
            case 2:
                return Fault::kSilent;
            default:
                return Fault::kNone;
        }
    }

    // Image bytes (bit areas) or words (word areas) that a read of this
    // request may store: from the word that holds its first point, for the
    // frame's data length; clipped to the area.
    struct Span {
        // The range is half open: end is the first index not stored. Indexes count bytes in bit
        // areas and words in word areas.
        int area, first, end;
    };
    Span SpanOf(const RequestFrame &frame) {
        const VarInfo &r = frame.request;
        if (plcsim::IsBitArea(r.area)) {
            // Bit data starts on a 16-point word, thus at an even byte. A request at point 77
            // gives 2 * (77 / 16) = 8, though the point itself lies in byte 9.
            const int first = 2 * (r.address / 16);
            return {r.area, first, qMin(first + frame.dataLength, velmora::BitArea(drv->image, r.area).size)};
        }
        // The data length is in bytes, two per word: address 300 with 6 bytes covers words 300 to
        // 302, so end is 303.
        return {r.area, r.address,
                qMin(r.address + frame.dataLength / 2, velmora::WordArea(drv->image, r.area).size)};
    }

    int ImageAt(int area, int index) {
        return plcsim::IsBitArea(area) ? velmora::BitArea(drv->image, area).bytes[index]
                                       : velmora::WordArea(drv->image, area).words[index];
    }
    int PlcAt(int area, int index) {
        // Looks at the default station only, so this and the helpers built on it suit tests with a
        // single station.
        const plcsim::Memory &memory = PlcMemory(kDefaultStation);
        return plcsim::IsBitArea(area) ? memory.byte(area, index) : memory.word(area, index);
    }
    // The mask drops the high bits that ~ sets in an int: for a bit area 0x5A becomes 0xA5, not
    // 0xFFFFFFA5.
    int Complement(int area, int value) { return (plcsim::IsBitArea(area) ? 0xFF : 0xFFFF) & ~value; }

    // Every bit of the image differs from the PLC, so each byte or word is
    // either still the old one or exactly the PLC's: nothing in between.
    void StartFromTheComplement() {
        // Covers whole areas, not just the registered points, because a read block may also bring
        // in their neighbours. The PLC must be filled by then, so Configure has to come first.
        for (int area = 0; area < plcsim::kAreaCount; ++area) {
            const int size = plcsim::IsBitArea(area) ? velmora::BitArea(drv->image, area).size
                                                     : velmora::WordArea(drv->image, area).size;
            for (int i = 0; i < size; ++i) {
                const int value = Complement(area, PlcAt(area, i));
                if (plcsim::IsBitArea(area)) {
                    velmora::BitArea(drv->image, area).bytes[i] = quint8(value);
                } else {
                    velmora::WordArea(drv->image, area).words[i] = quint16(value);
                }
            }
        }
    }

    std::vector<int> Snapshot(const Span &span) {
        std::vector<int> values;
        for (int i = span.first; i < span.end; ++i) values.push_back(ImageAt(span.area, i));
        return values;
    }

    void ExpectOnlyOldOrPlcValues(const Span &span) {
        for (int i = span.first; i < span.end; ++i) {
            const int value = ImageAt(span.area, i);
            // A value never equals its own complement, so old and new can't be confused, and a
            // byte or word mixed from both fails. This relies on the PLC's memory staying the same
            // throughout the test.
            ASSERT_TRUE(value == PlcAt(span.area, i) || value == Complement(span.area, PlcAt(span.area, i)))
                << "area " << span.area << " index " << i << " holds " << value;
        }
    }
};

TEST_P(FaultyWireEndToEnd, DamagedRepliesNeverReachTheImage) {
    const quint32 seed = GetParam();
    SCOPED_TRACE("seed " + std::to_string(seed));
    plcsim::Random rnd(seed);
    Configure(kLinkModes[0], seed, 1 + int(rnd.below(kMaxBlockLimit)));
    // From 0 to 3 retries. With 0 the first fault already drops the frame, so both ways of ending
    // get tested.
    info.retryLimit = int(rnd.below(4));
    SCOPED_TRACE("blockLimit " + std::to_string(info.blockLimit) + " retryLimit " +
                 std::to_string(info.retryLimit));
    RegisterVariables(RandomVariables(rnd, 1));
    StartFromTheComplement();

    const int exchanges = 3 * velmora::ReadList(drv->lists).size() + 60;
    for (int n = 0; n < exchanges; ++n) {
        // Fetches the frame early, to learn what it may store. While it is in flight the driver
        // gives the same frame again, so host->Run below exchanges this very one.
        const RequestFrame *frame = velmora::ComCommunication(*drv);
        ASSERT_NE(frame, nullptr);
        const Span span = SpanOf(*frame);
        // The snapshot and the error count must both be taken before host->Run, which changes
        // them.
        const std::vector<int> before = Snapshot(span);
        const Fault fault = DrawFault(rnd);
        const int errorsBefore = info.errorCount;
        const Host::Exchange ex = host->Run(fault, &rnd);
        ASSERT_TRUE(ex.sent);

        // With a retryLimit of 2, the first and second fault in a row give code 0 and leave
        // errorCount at 1 and 2. The third makes 3 > 2: the frame is dropped with its fault's code
        // and the count returns to 0.
        const bool ends = fault == Fault::kNone || errorsBefore + 1 > info.retryLimit;
        const int code = fault == Fault::kNone ? 1 : ends ? DropCode(fault) : 0;
        ASSERT_EQ(ex.code, code) << "exchange " << n << " fault " << int(fault) << " reply " << Hex(ex.reply);
        EXPECT_EQ(drv->transaction.sendQueue.isEmpty(), ends);
        EXPECT_EQ(info.errorCount, ends ? 0 : errorsBefore + 1);
        // The flag follows the latest reply alone: a fault that still has retries left sets it
        // too, and the next accepted reply clears it.
        EXPECT_EQ(drv->transaction.commFailed, fault != Fault::kNone);
        if (fault != Fault::kNone) {
            EXPECT_EQ(Snapshot(span), before) << "a rejected reply stores nothing";
        }
        // Checked after accepted replies as well, so a good reply stored at the wrong place or in
        // the wrong byte order is caught here.
        ExpectOnlyOldOrPlcValues(span);
    }

    // A clean wire then brings every registered point in.
    ASSERT_NO_FATAL_FAILURE(host->RunReadCycle());
    // The image began as the complement of the PLC, so a registered point that was never read
    // can't match by chance.
    ExpectHostReadsThePlc();
}

// Seeds 1 to 16; the end of the range is left out.
INSTANTIATE_TEST_SUITE_P(Seeds, FaultyWireEndToEnd, ::testing::Range(1u, 17u),
                         [](const ::testing::TestParamInfo<quint32> &p) {
                             return "seed" + std::to_string(p.param);
                         });

// ---- Host threads while the loop runs -----------------------------------------

TEST_F(EndToEndTest, HostThreadsWriteAndReadWhileTheLoopRuns) {
    constexpr quint32 kSeed = 7;
    constexpr int kWrites = 200;
    constexpr int kWriteArea = 9;
    Configure(kLinkModes[0], kSeed, 16);
    info.runMode = velmora::kRunModeOnline;
    plcsim::Random rnd(kSeed);
    RegisterVariables(RandomVariables(rnd, 1));

    std::atomic<bool> writerDone{false};
    std::thread writer([&] {
        // Each write goes to its own word, so none replaces another and all 200 values can be
        // checked at the end.
        for (int i = 0; i < kWrites; ++i) {
            const QString text = AddressText(kWriteArea, i);
            // The low byte carries the word's index and the high byte is fixed: write 10 sends 0A
            // 5A, which the PLC must hold as 0x5A0A. Indexes stay below 200, so they fit in one
            // byte.
            const QByteArray value = QByteArray(1, char(i)) + QByteArray(1, char(0x5A));
            velmora::SetRegisterData(*drv, &text, kWriteArea, &text, kDefaultStation, &value, 1, 0, -1);
        }
        // Set only after the last write is queued. The loop below tests this flag before the list,
        // so an empty list then really means that nothing more will come.
        writerDone = true;
    });
    // Reads the same variable over and over, to meet the moments when the loop stores replies. It
    // only reads vars, which no other thread changes meanwhile, and out is its own.
    std::thread reader([&] {
        const Variable &v = vars.front();
        QByteArray out;
        while (!writerDone) velmora::GetRegisterData(*drv, v.area, &v.text, v.station, &out, v.count);
    });
    // The result is kept for later instead of asserted in the loop: a failed ASSERT would return
    // while both threads still run, and destroying a joinable std::thread ends the program.
    int failedCode = 1;
    for (int n = 0;
         n < 100000 && failedCode == 1 && !(writerDone && velmora::WriteList(drv->lists).isEmpty()); ++n) {
        // This thread alone runs the exchanges, as a host's communication loop does, while the
        // other two only call the register functions.
        const Host::Exchange ex = host->Run();
        if (ex.sent) failedCode = ex.code;
    }
    // The writer is joined first because the reader runs until writerDone is set. Both use locals
    // of this test by reference, so they must end before it returns.
    writer.join();
    reader.join();
    ASSERT_EQ(failedCode, 1) << "every reply of a clean wire is accepted";
    {
        QMutexLocker lock(&velmora::ListMutex(drv->lists));
        ASSERT_TRUE(velmora::WriteList(drv->lists).isEmpty());
    }
    for (int i = 0; i < kWrites; ++i) {
        // Looks into the PLC's memory, not the image, which could show a value that was never
        // sent.
        EXPECT_EQ(PlcMemory(kDefaultStation).word(kWriteArea, i), 0x5A00 | i) << "word " << i;
    }
}

}  // namespace
