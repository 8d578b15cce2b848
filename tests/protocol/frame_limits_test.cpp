// The largest request of each frame kind is built with every length and
// count field true and a reply that its check bytes still cover; one unit
// more is refused, since no PLC could take the frame.
#include "codec_fixture.h"

#include "driver/areas.h"

#include "protocol/frame_limits.h"
#include "protocol/frames.h"

namespace {

using codec_test::CodecTest;

enum class Kind { PlcRead, TaggedRead, PlcWrite, TaggedWrite };

struct LimitCase {
    const char *name;
    Kind kind;
    int area;
    int count;      // words or bytes of a read, words of a word write
    int dataBytes;  // value bytes of a write
    bool fits;
};

void PrintTo(const LimitCase &c, std::ostream *os) { *os << c.name; }

const LimitCase kLimitCases[] = {
    {"PlcWordReadLargest", Kind::PlcRead, 8, 32764, 0, true},
    {"PlcWordReadOneMore", Kind::PlcRead, 8, 32765, 0, false},
    {"PlcBitReadLargest", Kind::PlcRead, 3, 65527, 0, true},
    {"PlcBitReadOneMore", Kind::PlcRead, 3, 65528, 0, false},
    {"PlcReadNegativeCount", Kind::PlcRead, 7, -1, 0, false},
    {"TaggedWordReadLargest", Kind::TaggedRead, 8, 32764, 0, true},
    {"TaggedWordReadOneMore", Kind::TaggedRead, 8, 32765, 0, false},
    {"TaggedBitReadLargest", Kind::TaggedRead, 2, 65527, 0, true},
    {"TaggedBitReadOneMore", Kind::TaggedRead, 2, 65528, 0, false},
    {"PlcWordWriteLargest", Kind::PlcWrite, 7, 122, 244, true},
    {"PlcWordWriteOneMore", Kind::PlcWrite, 7, 123, 246, false},
    {"TaggedWordWriteLargest", Kind::TaggedWrite, 7, 116, 232, true},
    {"TaggedWordWriteOneMore", Kind::TaggedWrite, 7, 117, 234, false},
    {"TaggedWriteLargestData", Kind::TaggedWrite, 2, 1, 233, true},
    {"TaggedWriteDataOneMore", Kind::TaggedWrite, 2, 1, 234, false},
    {"TaggedWriteCountPastItsField", Kind::TaggedWrite, 7, 0x10000, 2, false},
};

class FrameLimit : public CodecTest, public ::testing::WithParamInterface<LimitCase> {
protected:
    static codec_test::Builder BuilderOf(Kind kind) {
        switch (kind) {
            case Kind::PlcRead:
                return velmora::BuildReadFrame;
            case Kind::TaggedRead:
                return velmora::BuildTaggedReadFrame;
            case Kind::PlcWrite:
                return velmora::BuildWriteFrame;
            case Kind::TaggedWrite:
                break;
        }
        return velmora::BuildTaggedWriteFrame;
    }

    static int At(const QByteArray &bytes, int i) { return quint8(bytes.at(i)); }

    // A reply of the frame's length with the right check bytes.
    static QByteArray GoodReply(int length) {
        QByteArray reply(length, '\x5A');
        quint32 sum = 0;
        for (int i = 1; i < length - 2; ++i) sum += quint8(reply.at(i));
        reply[length - 2] = char((256 - sum % 256) % 256);
        reply[length - 1] = char(sum % 256);
        return reply;
    }
};

TEST_P(FrameLimit, TheLargestFitsAndOneMoreIsRefused) {
    const LimitCase &c = GetParam();
    VarInfo request = codec_test::Request(c.area, 0, c.count);
    request.direction = (c.kind == Kind::PlcWrite || c.kind == Kind::TaggedWrite) ? 1 : 0;
    request.data = QByteArray(c.dataBytes, '\x11');
    Build(BuilderOf(c.kind), request);
    if (!c.fits) {
        EXPECT_FALSE(built) << "no frame for a request that does not fit";
        return;
    }
    const RequestFrame &frame = OnlyFrame();
    const QByteArray &bytes = frame.frameBytes;
    switch (c.kind) {
        case Kind::PlcRead:
            EXPECT_EQ(At(bytes, 1), bytes.size() - 2);
            EXPECT_EQ(At(bytes, 9) + 256 * At(bytes, 10), frame.dataLength / 2);
            break;
        case Kind::PlcWrite:
            EXPECT_EQ(At(bytes, 1), bytes.size() - 2);
            EXPECT_EQ(At(bytes, 9) + 256 * At(bytes, 10), c.count);
            EXPECT_EQ(bytes.size(), 13 + c.dataBytes);
            break;
        case Kind::TaggedRead:
        case Kind::TaggedWrite:
            EXPECT_EQ(At(bytes, 0), bytes.size());
            // A bit read carries no more bytes than its area's words hold.
            if (c.kind == Kind::TaggedRead && velmora::IsBitArea(c.area)) {
                EXPECT_LE(2 * ((256 * At(bytes, 11) + At(bytes, 12)) / 2 + 1), velmora::BitAreaBytes(c.area));
            } else {
                EXPECT_EQ(256 * At(bytes, 11) + At(bytes, 12), c.count);
            }
            break;
    }
    // The reply that the frame expects is judged over all its bytes.
    const QByteArray reply = GoodReply(frame.replyLength);
    EXPECT_EQ(velmora::ValidateReply(frame, reply, reply.size()), request.direction == 0 ? 1 : 2);
}

INSTANTIATE_TEST_SUITE_P(Frames, FrameLimit, ::testing::ValuesIn(kLimitCases),
                         [](const ::testing::TestParamInfo<LimitCase> &p) { return p.param.name; });

// A tagged frame carries the station in one byte: a station it cannot hold
// gets no frame rather than the frame of another station.
TEST_F(CodecTest, TaggedFramesCarryStationsFrom0To255Only) {
    const struct {
        int station;
        bool fits;
    } cases[] = {{0, true}, {255, true}, {256, false}, {257, false}, {-1, false}};
    for (const auto &c : cases) {
        for (const auto builder : {velmora::BuildTaggedReadFrame, velmora::BuildTaggedWriteFrame}) {
            VarInfo request = codec_test::Request(7, 0, 1);
            request.station = c.station;
            request.data = QByteArray(2, '\x11');
            Build(builder, request);
            EXPECT_EQ(built.has_value(), c.fits) << "station " << c.station;
            if (c.fits) {
                EXPECT_EQ(quint8(OnlyFrame().frameBytes.at(4)), c.station);
            }
        }
    }
}

struct ChunkLimitCase {
    const char *name;
    int frameMode;
    int area;
    int blockLimit;
    int readLimit;
    int writeLimit;
};

void PrintTo(const ChunkLimitCase &c, std::ostream *os) { *os << c.name; }

const ChunkLimitCase kChunkLimitCases[] = {
    {"HostLimitBelowTheFrames", 0, 7, 64, 64, 64},   {"PlcFramesWords", 0, 8, 100000, 32764, 122},
    {"TaggedFramesWords", 1, 8, 100000, 32764, 116}, {"BitAreaBytes", 0, 3, 100000, 65527, 122},
    {"LimitBelowOneIsOne", 1, 7, 0, 1, 1},
};

class ChunkLimit : public ::testing::TestWithParam<ChunkLimitCase> {};

TEST_P(ChunkLimit, IsTheHostsLimitCutToWhatAFrameHolds) {
    const ChunkLimitCase &c = GetParam();
    ComInfo info{};
    info.frameMode = c.frameMode;
    info.blockLimit = c.blockLimit;
    EXPECT_EQ(velmora::ReadBlockLimit(info, c.area), c.readLimit);
    EXPECT_EQ(velmora::WriteChunkLimit(info), c.writeLimit);
}

INSTANTIATE_TEST_SUITE_P(Settings, ChunkLimit, ::testing::ValuesIn(kChunkLimitCases),
                         [](const ::testing::TestParamInfo<ChunkLimitCase> &p) { return p.param.name; });

}  // namespace
