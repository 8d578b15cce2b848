// What the host's writes leave in the PLC and in the image, with the whole
// driver against the PLC model: the newest write to a point wins however the
// queue merged the writes before it.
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

}  // namespace
