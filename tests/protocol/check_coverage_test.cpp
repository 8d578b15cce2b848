// What the check bytes of a reply catch. For a read of words, a read of bits
// and a write, in both frame families, the PLC model's reply is accepted;
// every strict prefix of it, and every change of one byte among those that
// the check covers (bytes 1 to the end, the check bytes included), is
// rejected, leaves the frame in flight and stores nothing. A swap of two
// data bytes is not: the sum cannot see it.
#include "driver/entry_points.h"
#include "tools/plcsim/plc_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <vector>

namespace {

struct FrameKind {
    const char *name;
    int frameMode;
    int direction;
    int area;
    int address;
    int count;
    const char *dataHex;
};

void PrintTo(const FrameKind &k, std::ostream *os) { *os << k.name; }

const FrameKind kKinds[] = {
    {"PlcWordRead", 0, 0, 7, 0x100, 10, ""},
    {"PlcBitRead", 0, 0, 2, 32, 4, ""},
    {"PlcWordWrite", 0, 1, 7, 0x10, 2, "34 12 78 56"},
    {"PlcBitWrite", 0, 1, 1, 5, 1, "01"},
    {"TaggedWordRead", 1, 0, 8, 0x40, 6, ""},
    {"TaggedBitRead", 1, 0, 3, 16, 3, ""},
    {"TaggedWordWrite", 1, 1, 9, 0x20, 1, "CD AB"},
    {"TaggedBitWrite", 1, 1, 4, 9, 1, "01"},
};

constexpr quint32 kFillSeed = 21;

class CheckCoverage : public ::testing::TestWithParam<FrameKind> {
protected:
    void SetUp() override {
        const FrameKind &kind = GetParam();
        info.frameMode = kind.frameMode;
        info.blockLimit = 64;
        info.retryLimit = std::numeric_limits<qint32>::max();  // every rejection keeps the frame in flight
        velmora::SetComInfo(*drv, &info);
        VarInfo request;
        request.direction = kind.direction;
        request.area = kind.area;
        request.address = kind.address;
        request.count = kind.count;
        request.data = QByteArray::fromHex(kind.dataHex);
        if (kind.direction == 1) {
            velmora::AddListWriteVar(*drv, &request, 1);
        } else {
            velmora::AddListReadVar(*drv, &request);
        }
        frame = velmora::ComCommunication(*drv);
        ASSERT_NE(frame, nullptr);
        plcsim::PlcModel plc(kind.frameMode != 0);
        plc.setFillSeed(kFillSeed);
        reply = plc.answer(frame->frameBytes);
        ASSERT_EQ(reply.size(), frame->replyLength) << "the PLC model answers the frame";
        image = Image();
    }

    std::vector<char> Image() const {
        const velmora::RegisterImage &image = drv->image;
        std::vector<char> bytes(sizeof image.bits + sizeof image.words);
        std::memcpy(bytes.data(), image.bits, sizeof image.bits);
        std::memcpy(bytes.data() + sizeof image.bits, image.words, sizeof image.words);
        return bytes;
    }

    // Hands the bytes to DataCom with the reported length; true when the
    // reply was rejected and the same frame is still to be sent again.
    bool Rejected(const QByteArray &bytes, int length) {
        const int code = velmora::DataCom(*drv, &bytes, length)->resultCode;
        return code == 0 && velmora::ComCommunication(*drv) == frame;
    }

    ComInfo info{};
    std::unique_ptr<Velmora> drv = std::make_unique<Velmora>();
    RequestFrame *frame = nullptr;
    QByteArray reply;
    std::vector<char> image;
};

TEST_P(CheckCoverage, EveryStrictPrefixIsRejected) {
    for (int length = 0; length < reply.size(); ++length) {
        const QByteArray prefix = reply.left(length);
        EXPECT_TRUE(Rejected(prefix, length)) << "prefix of " << length << " bytes";
        EXPECT_TRUE(Rejected(prefix, reply.size())) << "prefix of " << length << " bytes, full length reported";
    }
    EXPECT_EQ(Image(), image) << "a rejected reply stores nothing";
    EXPECT_EQ(velmora::DataCom(*drv, &reply, reply.size())->resultCode, 1) << "the whole reply is accepted";
}

TEST_P(CheckCoverage, EverySingleByteChangeOfTheCoveredBytesIsRejected) {
    for (int at = 1; at < reply.size(); ++at) {
        for (int flip = 1; flip < 256; ++flip) {
            QByteArray changed = reply;
            changed[at] = char(quint8(changed.at(at)) ^ flip);
            ASSERT_TRUE(Rejected(changed, changed.size())) << "byte " << at << " xor " << flip;
        }
    }
    EXPECT_EQ(Image(), image) << "a rejected reply stores nothing";
    EXPECT_EQ(velmora::DataCom(*drv, &reply, reply.size())->resultCode, 1) << "the right reply is accepted";
    if (GetParam().direction == 0) {
        EXPECT_NE(Image(), image) << "and its data are stored";
    }
}

// What the check cannot see: two adjacent data bytes that trade places keep
// the sum, so the reply is accepted and its values are stored swapped.
using SwapOfDataBytes = CheckCoverage;

TEST_P(SwapOfDataBytes, PassesUnseen) {
    int at = 7;
    while (at + 1 < reply.size() - 2 && reply.at(at) == reply.at(at + 1)) ++at;
    ASSERT_LT(at + 1, reply.size() - 2) << "the PLC model's data has two different adjacent bytes";
    QByteArray swapped = reply;
    swapped[at] = reply.at(at + 1);
    swapped[at + 1] = reply.at(at);
    EXPECT_EQ(velmora::DataCom(*drv, &swapped, swapped.size())->resultCode, 1);
    const std::vector<char> wrong = Image();
    velmora::ComCommunication(*drv);
    EXPECT_EQ(velmora::DataCom(*drv, &reply, reply.size())->resultCode, 1);
    EXPECT_NE(Image(), wrong) << "the right reply stores other values than the swapped one";
}

std::vector<FrameKind> ReadKinds() {
    std::vector<FrameKind> reads;
    for (const FrameKind &kind : kKinds)
        if (kind.direction == 0) reads.push_back(kind);
    return reads;
}

INSTANTIATE_TEST_SUITE_P(Kinds, CheckCoverage, ::testing::ValuesIn(kKinds),
                         [](const auto &info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Reads, SwapOfDataBytes, ::testing::ValuesIn(ReadKinds()),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
