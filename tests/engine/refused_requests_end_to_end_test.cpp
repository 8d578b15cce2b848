// Requests that no frame can carry as the host meant them: a mistyped address
// text, a station or address that the wire's fields cannot hold, an area that
// does not exist. Every entry point refuses them with 0, and nothing reaches
// the PLC, the queues or the image.
#include "tests/engine/link_fixture.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace linktest;
using namespace linkfixture;

// The registered variable covers words 0 to 7 of this area and the refused calls aim at word 0 of
// it where they can, so a value that slipped through would land where the test looks.
constexpr int kWordArea = 7;
constexpr int kStationTooLarge = 257;  // a tagged frame carries the station in one byte
constexpr int kPastArea8 = 65543;      // area 8 has 33280 words; 65543 would wrap to word 7
constexpr int kNoSuchArea = 11;

// Which links a request is refused on: a station is carried only by tagged
// frames, and the host's station counts only with several stations.
enum class Links { kAll, kTagged, kTaggedOneStation, kTaggedSeveralStations };

// `call` is a plain function pointer, so the table's lambdas cannot capture; each gets the
// fixture's driver and returns the entry point's own result, 0 meaning refused.
struct RefusalCase {
    const char *name;
    Links links;
    int (*call)(Velmora &drv);
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.name; }

// Two equal bytes make one word, 0x4242, which reads the same in either byte order.
const QByteArray kValues = QByteArray::fromHex("4242");
const QString kName = QStringLiteral("refused");

// The text goes in unparsed, with one word of data to match the count of 1, so only the text or
// the station can be the reason for a refusal.
int SetWordAt(Velmora &drv, const char *text, int station = kDefaultStation) {
    const QString address = QString::fromLatin1(text);
    return velmora::SetRegisterData(drv, &kName, kWordArea, &address, station, &kValues, 1, 0, -1);
}

// Carries a numeric address and no text from the caller, so range checks are reached without any
// address parsing.
VarInfo WriteOf(int area, int address, int station) {
    VarInfo w = enginetest::WriteRequest(area, address, kValues, station);
    w.originTag = enginetest::kLocalTag;
    return w;
}

int QueueWrite(Velmora &drv, const VarInfo &w) { return velmora::AddListWriteVar(drv, &w, 0); }

// The station argument stays valid here; the bad one comes only from the shared settings. They are
// changed in place, so the old value must be put back before the test goes on to read the image
// and run the loop.
int SetWithDefaultStation(Velmora &drv, int station) {
    const int kept = drv.comInfo.load()->defaultStation;
    drv.comInfo.load()->defaultStation = station;
    const int result = SetWordAt(drv, "0");
    drv.comInfo.load()->defaultStation = kept;
    return result;
}

// Passes 1 instead of `kCutIntoPieces`. On this path the request's own station counts even on a
// tagged link with one station, hence `kTagged` in the table.
int OnceReadAsGiven(Velmora &drv, int station) {
    VarInfo r = enginetest::OnceRead(kOwnerKind, 1, kWordArea, 0, 4, station);
    r.originTag = drv.comInfo.load()->localTag;
    return velmora::AddListOnceReadVar(drv, &r, 1);
}

// The text must be replaced after the request is built, since `MakeVariable` starts from the valid
// address 0.
int OnceReadAt(Velmora &drv, int area, const char *text, int station) {
    VarInfo r = OnceReadOf(MakeVariable(area, 0, 4, station), 1, drv.comInfo.load()->localTag);
    r.addressText = QString::fromLatin1(text);
    return velmora::AddListOnceReadVar(drv, &r, kCutIntoPieces);
}

int GetWordAt(Velmora &drv, int area, const char *text) {
    const QString address = QString::fromLatin1(text);
    QByteArray out;
    return velmora::GetRegisterData(drv, area, &address, kDefaultStation, &out, 1);
}

// Names become part of the test names, so they must be unique and use only letters, digits and
// underscores. FFFFFFFF has valid digits, but its value 4294967295 does not fit a signed 32-bit
// address.
const RefusalCase kRefusalCases[] = {
    // Address texts that are not hexadecimal addresses.
    {"SetRegisterDataXYZ", Links::kAll, [](Velmora &d) { return SetWordAt(d, "XYZ"); }},
    {"SetRegisterData12G", Links::kAll, [](Velmora &d) { return SetWordAt(d, "12G"); }},
    {"SetRegisterDataEmptyText", Links::kAll, [](Velmora &d) { return SetWordAt(d, ""); }},
    {"SetRegisterDataFFFFFFFF", Links::kAll, [](Velmora &d) { return SetWordAt(d, "FFFFFFFF"); }},
    {"AddListOnceReadVarXYZ", Links::kAll, [](Velmora &d) { return OnceReadAt(d, kWordArea, "XYZ", 1); }},
    {"GetRegisterDataXYZ", Links::kAll, [](Velmora &d) { return GetWordAt(d, kWordArea, "XYZ"); }},
    // Stations, addresses and areas that the frames cannot carry.
    {"SetRegisterDataStation257", Links::kTaggedSeveralStations,
     [](Velmora &d) { return SetWordAt(d, "0", kStationTooLarge); }},
    {"SetRegisterDataDefaultStation257", Links::kTaggedOneStation,
     [](Velmora &d) { return SetWithDefaultStation(d, kStationTooLarge); }},
    {"AddListWriteVarStation257", Links::kTagged,
     [](Velmora &d) { return QueueWrite(d, WriteOf(kWordArea, 0, kStationTooLarge)); }},
    {"AddListWriteVarWord65543OfArea8", Links::kAll,
     [](Velmora &d) { return QueueWrite(d, WriteOf(8, kPastArea8, kDefaultStation)); }},
    {"AddListWriteVarArea11", Links::kAll,
     [](Velmora &d) { return QueueWrite(d, WriteOf(kNoSuchArea, 0, kDefaultStation)); }},
    {"AddListReadVarWord65543OfArea8", Links::kAll,
     [](Velmora &d) {
         const VarInfo block = enginetest::ReadBlock(8, kPastArea8, 1);
         return velmora::AddListReadVar(d, &block);
     }},
    {"AddListOnceReadVarStation257", Links::kTaggedSeveralStations,
     [](Velmora &d) { return OnceReadAt(d, kWordArea, "0", kStationTooLarge); }},
    {"AddListOnceReadVarAsGivenStation257", Links::kTagged,
     [](Velmora &d) { return OnceReadAsGiven(d, kStationTooLarge); }},
    {"GetRegisterDataArea11", Links::kAll, [](Velmora &d) { return GetWordAt(d, kNoSuchArea, "0"); }},
};

// With tagged frames and one station, `kAll`, `kTagged` and `kTaggedOneStation` apply; with
// untagged frames only `kAll` does, by falling through to the end.
bool Applies(const LinkMode &mode, Links links) {
    if (links == Links::kTagged) return mode.frameMode != 0;
    if (links == Links::kTaggedOneStation) return mode.frameMode != 0 && mode.multiStation == 0;
    if (links == Links::kTaggedSeveralStations) return mode.frameMode != 0 && mode.multiStation != 0;
    return true;
}

// Every case on every link where it is refused.
std::vector<std::tuple<LinkMode, RefusalCase>> RefusalsByLink() {
    // Pairs that do not apply are left out here, so they never appear as skipped tests.
    std::vector<std::tuple<LinkMode, RefusalCase>> all;
    for (const LinkMode &mode : kLinkModes) {
        for (const RefusalCase &c : kRefusalCases) {
            if (Applies(mode, c.links)) all.emplace_back(mode, c);
        }
    }
    return all;
}

class RefusedRequestEndToEnd : public LinkTest,
                               public ::testing::WithParamInterface<std::tuple<LinkMode, RefusalCase>> {};

TEST_P(RefusedRequestEndToEnd, IsRefusedAndChangesNothing) {
    const auto &[mode, c] = GetParam();
    // The limit of 64 leaves the eight registered words in one block, which the read list size of
    // 1 below relies on.
    Configure(mode, 64);
    Register({MakeVariable(kWordArea, 0, 8)});
    host->RunReadCycle();
    // Copies of every station's memory, because a station cut to one byte would hit another one:
    // 257 is 0x101, which would become station 1.
    std::vector<plcsim::Memory> before;
    for (int station : kStations) before.push_back(PlcMemory(*plc, station));
    const QByteArray shown = HostRead(vars.at(0));

    // Queues and image are checked before any further loop turn, as a turn could send a queued
    // request or refresh the image and hide the change.
    EXPECT_EQ(c.call(*drv), 0);
    EXPECT_TRUE(velmora::WriteList(drv->lists).isEmpty());
    EXPECT_TRUE(velmora::OnceReadList(drv->lists).isEmpty());
    EXPECT_EQ(velmora::ReadList(drv->lists).size(), 1);
    EXPECT_EQ(Hex(HostRead(vars.at(0))), Hex(shown)) << "nothing stored";
    // Gives anything wrongly accepted several turns to reach the PLC before its memory is
    // compared.
    for (int i = 0; i < 8; ++i) host->Run();
    for (size_t s = 0; s < before.size(); ++s)
        EXPECT_EQ(Differences(PlcMemory(*plc, kStations[s]), before[s]), "") << "station " << kStations[s];
    EXPECT_TRUE(heard.empty());
}

INSTANTIATE_TEST_SUITE_P(Requests, RefusedRequestEndToEnd,
                         ::testing::ValuesIn(RefusalsByLink()),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
