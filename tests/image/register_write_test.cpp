// The host's writes: into the image at once, and online as write requests.
#include "image_fixture.h"

#include <atomic>
#include <climits>
#include <thread>

namespace {

using image_test::Hex;
using image_test::ImageTest;
using image_test::ToHex;

// Checks where a host write lands: in the image, in the queue of write requests, or in both. With
// runMode left at 0 the image changes at once and nothing is queued; with kOnline the write is cut
// into requests, and the image changes during the call only if linkFailing is set. The last tests
// hand requests straight to WriteImageValues, to check its bounds and that a read on another
// thread never meets half of a write. Tests set info before calling Write, which passes it on with
// the call.
constexpr int kOnline = 2;

struct ImageWriteCase {
    const char *what;
    int area;
    const char *address;
    const char *values;
    int count;
    int presetFrom;  // bytes or words set to the preset before the write
    int checkFrom;
    const char *expected;  // AreaHex from checkFrom afterwards
};

class ImageOnlyWrite : public ImageTest, public ::testing::WithParamInterface<ImageWriteCase> {};

// Success is 1 here however many values are written, unlike the online path, whose result follows
// the queue.
TEST_P(ImageOnlyWrite, ChangesTheImageAndQueuesNothing) {
    const ImageWriteCase &c = GetParam();
    FillImage(0xEE);
    EXPECT_EQ(Write(c.area, c.address, c.values, c.count), 1);
    // Works out how many elements the expected text holds: a byte takes two digits and a space, a
    // word four and a space, with 1 added for the space missing at the end. "EEEE 1234 EEEE" has
    // 14 characters, so 15 / 5 = 3 words are compared, which includes the untouched neighbours.
    const int items = int(std::strlen(c.expected) + 1) / (velmora::IsBitArea(c.area) ? 3 : 5);
    EXPECT_EQ(AreaHex(c.area, c.checkFrom, items), c.expected);
    EXPECT_TRUE(velmora::WriteList(drv->lists).isEmpty());
}

// Image bytes start as EE: 1110 1110, so set and cleared bits both show.
const ImageWriteCase kImageWrites[] = {
    {"a word from its two host bytes", 7, "64", "34 12", 1, 0, 99, "EEEE 1234 EEEE"},
    {"only whole words are written", 7, "0", "11 22 33", 2, 0, 0, "2211 EEEE"},
    {"area 8 from text 8000", 8, "8002", "CD AB 01 00", 2, 0, 1, "EEEE ABCD 0001 EEEE"},
    {"byte 1 sets, 0 and 2 clear", 2, "8", "01 00 02", 3, 0, 1, "E9"},
    {"missing bytes leave points alone", 2, "0", "01", 3, 0, 0, "EF"},
    {"0xFF clears a point", 1, "1", "FF", 1, 0, 0, "EC"},
    {"bits across a byte boundary", 0, "7", "00 01", 2, 0, 0, "6E EF"},
    {"area 0 is written in the image", 0, "0", "01", 1, 0, 0, "EF"},
    {"the last point of area 6", 6, "3FF", "00", 1, 0, 127, "6E"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ImageOnlyWrite, ::testing::ValuesIn(kImageWrites));

// The word is held as 0x1234 in between, so write and read must agree on low byte first.
TEST_F(ImageTest, AWrittenWordReadsBackAsWritten) {
    ASSERT_EQ(Write(7, "64", "34 12", 1), 1);
    QByteArray output;
    ASSERT_EQ(Read(7, "64", 1, &output), 1);
    EXPECT_EQ(ToHex(output), "34 12");
}

struct RefusedWrite {
    const char *what;
    int runMode;
    int area;
    const char *address;
    int count;
    // Not 0 in every row: image-only writes with area 11 or count 0 change nothing and still
    // return 1.
    int result;
};

class WritesThatChangeNothing : public ImageTest, public ::testing::WithParamInterface<RefusedWrite> {};

TEST_P(WritesThatChangeNothing, LeaveTheImageAndTheQueueAlone) {
    const RefusedWrite &c = GetParam();
    info.runMode = c.runMode;
    info.blockLimit = 4;
    // Compares the whole image, so a write that strayed into another area would show as well.
    const QByteArray before = Snapshot();
    EXPECT_EQ(Write(c.area, c.address, "01 01 01 01", c.count), c.result);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(velmora::WriteList(drv->lists).isEmpty());
}

// The two run modes are listed side by side because they check separately and differ in places:
// area 0 can be written in the image but is refused online, and count 0 gives 1 in the image but 0
// online. The range rows go just past the end, as 3FE is word 1022 and three words from there
// would need word 1024 of an area that ends at 1023.
const RefusedWrite kRefusedWrites[] = {
    {"area 3 below 8000, image only", 0, 3, "10", 1, 0},
    {"area 3 below 8000, online", kOnline, 3, "10", 1, 0},
    {"negative address", 0, 7, "-2", 1, 0},
    {"past a bit area's end, image only", 0, 5, "3FF", 2, 0},
    {"past a bit area's end, online", kOnline, 5, "3FF", 2, 0},
    {"past a word area's end, image only", 0, 9, "3FE", 3, 0},
    {"past a word area's end, online", kOnline, 9, "3FE", 3, 0},
    {"huge count, image only", 0, 7, "0", INT_MAX, 0},
    {"huge count, online words", kOnline, 7, "0", INT_MAX, 0},
    {"huge count, online bits", kOnline, 1, "0", INT_MAX, 0},
    {"area 0 online", kOnline, 0, "0", 1, 0},
    {"area 11 online", kOnline, 11, "0", 1, 0},
    {"area -1 online", kOnline, -1, "0", 1, 0},
    {"count 0 online words", kOnline, 7, "0", 0, 0},
    {"count 0 online bits", kOnline, 2, "0", 0, 0},
    {"negative count online", kOnline, 7, "0", -3, 0},
    {"area 11 image only", 0, 11, "0", 1, 1},
    {"count 0 image only", 0, 7, "0", 0, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, WritesThatChangeNothing, ::testing::ValuesIn(kRefusedWrites));

TEST_F(ImageTest, NullArgumentsAndMissingSettingsWriteNothing) {
    const QString address = QStringLiteral("0");
    const QByteArray values = Hex("34 12");
    EXPECT_EQ(velmora::SetRegisterData(*drv, nullptr, 7, nullptr, 0, &values, 1, 0, 0), 0);
    EXPECT_EQ(velmora::SetRegisterData(*drv, nullptr, 7, &address, 0, nullptr, 1, 0, 0), 0);
    auto fresh = std::make_unique<Velmora>();
    EXPECT_EQ(velmora::SetRegisterData(*fresh, nullptr, 7, &address, 0, &values, 1, 0, 0), 0);
    EXPECT_EQ(velmora::WordArea(fresh->image, 7).words[0], 0);
    // Neither call with a null argument got as far as the image.
    EXPECT_EQ(velmora::WordArea(drv->image, 7).words[0], 0);
    // A missing name is an empty one.
    EXPECT_EQ(velmora::SetRegisterData(*drv, nullptr, 7, &address, 0, &values, 1, 0, 0), 1);
    EXPECT_EQ(velmora::WordArea(drv->image, 7).words[0], 0x1234);
}

struct SplitCase {
    const char *what;
    int area;
    const char *address;
    const char *values;
    int count;
    int blockLimit;
    // Addresses are decimal here, while the address field above is hex text: A becomes 10.
    const char *requests;  // "address/count/data" per queued request
};

class OnlineWrite : public ImageTest, public ::testing::WithParamInterface<SplitCase> {
protected:
    OnlineWrite() { info.runMode = kOnline; }

    // Prints the queue from front to back, so one comparison covers the number of requests, their
    // order, where they were cut and their data.
    std::string Requests() const {
        std::string text;
        for (const VarInfo &r : velmora::WriteList(drv->lists)) {
            if (!text.empty()) text += " | ";
            text += std::to_string(r.address) + "/" + std::to_string(r.count) + "/" + ToHex(r.data);
        }
        return text;
    }
};

TEST_P(OnlineWrite, SplitsIntoPointsOrChunks) {
    const SplitCase &c = GetParam();
    info.blockLimit = c.blockLimit;
    const int result = Write(c.area, c.address, c.values, c.count);
    EXPECT_EQ(Requests(), c.requests);
    // The queue was empty before the call, so its length is the number of requests this call made.
    EXPECT_EQ(result, velmora::WriteList(drv->lists).size());
}

// Bit points go out one per request whatever the limit; words go out in chunks of up to
// blockLimit. Ten words with a limit of 4 give chunks of 4, 4 and 2 at addresses 0, 4 and 8. Every
// request carries data for its full count, so host bytes that are missing are filled with 0 and
// surplus ones dropped.
const SplitCase kSplits[] = {
    {"each bit point its own request", 1, "A", "01", 3, 64, "10/1/01 | 11/1/00 | 12/1/00"},
    {"bit bytes passed as given", 6, "0", "01 02 FF", 3, 64, "0/1/01 | 1/1/02 | 2/1/FF"},
    {"words cut at the block limit", 7, "0", "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13",
     10, 4, "0/4/00 01 02 03 04 05 06 07 | 4/4/08 09 0A 0B 0C 0D 0E 0F | 8/2/10 11 12 13"},
    {"count a multiple of the limit", 7, "0", "", 10, 5,
     "0/5/00 00 00 00 00 00 00 00 00 00 | 5/5/00 00 00 00 00 00 00 00 00 00"},
    {"missing bytes sent as 0", 8, "8010", "AA BB CC DD", 3, 64, "16/3/AA BB CC DD 00 00"},
    {"one chunk when the limit covers all", 9, "3FE", "11 22 33 44", 2, 2, "1022/2/11 22 33 44"},
    {"limit below 1 taken as 1", 10, "0", "11 22 33 44", 2, 0, "0/1/11 22 | 1/1/33 44"},
    {"extra host bytes ignored", 7, "1", "11 22 33 44", 1, 64, "1/1/11 22"},
    {"the last bit point of area 1", 1, "7FF", "01", 1, 64, "2047/1/01"},
};

INSTANTIATE_TEST_SUITE_P(Cases, OnlineWrite, ::testing::ValuesIn(kSplits));

// The 3 and 9 come from the Write helper; modeTag and originTag come from frameMode and localTag
// in the settings.
TEST_F(OnlineWrite, RequestsCarryTheCallsIdentityAndTheSettingsTags) {
    info.frameMode = 1;
    info.localTag = 6;
    // One word per request, so the loop below sees two requests and shows that the second also
    // keeps the call's own text, 20, although its address is one further on.
    info.blockLimit = 1;
    ASSERT_EQ(Write(7, "20", "01 00 02 00", 2, 8), 2);
    for (const VarInfo &r : velmora::WriteList(drv->lists)) {
        EXPECT_EQ(r.ownerKind, 3);
        EXPECT_EQ(r.ownerId, 9);
        EXPECT_EQ(r.direction, 1);
        EXPECT_EQ(r.modeTag, 1);
        EXPECT_EQ(r.originTag, 6);
        EXPECT_EQ(r.resultCode, 0);
        EXPECT_EQ(r.name, QStringLiteral("var"));
        EXPECT_EQ(r.addressText, QStringLiteral("20"));
        EXPECT_EQ(r.area, 7);
        EXPECT_EQ(r.station, 5);  // defaultStation with one station
        EXPECT_EQ(r.aux1, 0);
        EXPECT_EQ(r.aux2, 0);
    }
    info.multiStation = 1;
    // The two requests of the first call are still queued, so the result is 3 and the new request
    // is at index 2. With multiStation set, the call's station 8 is used instead of the default 5.
    ASSERT_EQ(Write(7, "40", "01 00", 1, 8), 3);
    EXPECT_EQ(velmora::WriteList(drv->lists).at(2).station, 8);
}

// While replies are accepted, the host goes on seeing the old values until the write's frame is
// built.
TEST_F(OnlineWrite, TheImageWaitsForTheFrameWhileTheLinkWorks) {
    FillImage(0xEE);
    const QByteArray before = Snapshot();
    ASSERT_EQ(Write(7, "0", "34 12", 1), 1);
    ASSERT_EQ(Write(2, "0", "01", 1), 2);
    EXPECT_EQ(Snapshot(), before);
}

// Missing host bytes count as 0 on this path, so the image shows exactly what the requests carry.
// For the points, EE becomes E9: bit 0 is set and bits 1 and 2 are cleared. The image-only path
// would have left those two alone.
TEST_F(OnlineWrite, AFailedLinkWritesEachRequestIntoTheImageAtOnce) {
    FillImage(0xEE);
    linkFailing = true;
    info.blockLimit = 1;
    ASSERT_EQ(Write(7, "0", "34 12 78", 2), 2);  // the second word is sent, and written, as 00 78
    EXPECT_EQ(AreaHex(7, 0, 3), "1234 0078 EEEE");
    ASSERT_EQ(Write(2, "8", "01", 3), 5);  // points 9 and 10 go out as 0 and clear
    EXPECT_EQ(AreaHex(2, 1, 1), "E9");
}

// Writes that the host queues itself reach the image through the write
// frames: they are kept inside their area however far they reach.
TEST_F(ImageTest, WriteImageValuesStaysInsideTheArea) {
    FillImage(0xEE);
    const QByteArray before = Snapshot();
    VarInfo write;
    write.area = 5;
    write.address = 1020;
    write.count = 8;
    write.data = Hex("01 01 01 01 01 01 01 01");
    velmora::WriteImageValues(drv->image, info, write);  // points 1020..1023 set: byte 127 EE -> FE
    // The data stays tied to its own points: bytes 0 and 1 belong to points -2 and -1 and are
    // skipped, and bytes 2 and 3 set points 0 and 1.
    write.address = -2;
    write.count = 4;
    velmora::WriteImageValues(drv->image, info, write);  // points 0 and 1 set: byte 0 EE -> EF
    // Address plus count would overflow an int here, and no point lies inside the area.
    write.address = INT_MAX;
    velmora::WriteImageValues(drv->image, info, write);
    write.area = 9;
    write.address = 1023;
    write.count = INT_MAX;
    write.data = Hex("11 22 33 44");
    velmora::WriteImageValues(drv->image, info, write);  // word 1023 only
    // INT_MIN plus INT_MAX is -1, so this range ends before word 0 and writes nothing.
    write.address = INT_MIN;
    velmora::WriteImageValues(drv->image, info, write);
    write.area = 12;
    write.address = 0;
    velmora::WriteImageValues(drv->image, info, write);

    EXPECT_EQ(AreaHex(5, 0, 1) + " " + AreaHex(5, 127, 1), "EF FE");
    EXPECT_EQ(AreaHex(9, 1023, 1), "2211");
    const QByteArray after = Snapshot();
    int changed = 0;
    // Counts differing bytes over the entire image, so a value that landed outside areas 5 and 9
    // would raise the total.
    for (int i = 0; i < after.size(); ++i) changed += after.at(i) != before.at(i);
    EXPECT_EQ(changed, 4);  // bytes 0 and 127 of area 5, both bytes of word 1023
}

// Reads and writes take imageMutex for their whole work, so a reader never
// sees a two-word write half done.
TEST_F(ImageTest, AReadNeverSeesAWriteHalfApplied) {
    constexpr int kRounds = 500;
    constexpr int kWords = 1024;  // all of area 9, so a write takes a while
    std::atomic<bool> done{false};
    std::thread writer([&] {
        VarInfo write;
        write.area = 9;
        write.count = kWords;
        for (int v = 1; v <= kRounds; ++v) {
            // One value fills the whole block, so a mixed block can only come from two different
            // rounds. The cast to char wraps, round 256 giving 0, but neighbouring rounds still
            // differ.
            write.data = QByteArray(2 * kWords, char(v));
            velmora::WriteImageValues(drv->image, info, write);
        }
        done = true;
    });
    int torn = 0;
    while (!done) {
        QByteArray output;
        ASSERT_EQ(Read(9, "0", kWords, &output), 1);
        // A whole block holds its first byte throughout, also before the first round, when it is
        // still zero. One differing byte makes the read count as torn.
        torn += output.count(output.at(0)) != output.size();
    }
    writer.join();
    EXPECT_EQ(torn, 0);
}

}  // namespace
