// Who gets the image next when the loop waits for it: a write frame's turn
// that waits (holding listMutex) while a screen copies goes before every
// host read and write that comes after it, so a screen that reads flat out
// cannot keep the loop waiting for copy after copy.
#include "driver/entry_points.h"
#include "image/image.h"
#include "image/image_lock.h"
#include "lists/lists.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kOnline = 2;

// A driver that writes online to station 1.
std::unique_ptr<Velmora> OnlineDriver(ComInfo &info) {
    auto drv = std::make_unique<Velmora>();
    info = ComInfo{};
    info.blockLimit = 64;
    info.defaultStation = 1;
    info.runMode = kOnline;
    velmora::SetComInfo(*drv, &info);
    return drv;
}

TEST(ImageLock, HostCallsThatComeWhileTheLoopWaitsGoAfterIt) {
    ComInfo info{};
    auto drv = OnlineDriver(info);
    const QString text = QStringLiteral("10");
    const QByteArray written = QByteArray::fromHex("efbe");
    QByteArray seen, mark = QByteArray::fromHex("3412");
    ASSERT_GT(velmora::SetRegisterData(*drv, &text, 7, &text, 1, &written, 1, 0, -1), 0);

    // A screen is in the middle of a copy.
    velmora::ImageMutex(drv->image).lock();
    std::thread loop([&] { velmora::ComCommunication(*drv); });  // the write frame's image update waits
    while (drv->image.loopWaiting.load() == 0) std::this_thread::yield();
    std::thread screen([&] { velmora::GetRegisterData(*drv, 7, &text, 1, &seen, 1); });
    info.runMode = 0;  // image only: the host writes the image directly
    std::thread writer([&] { velmora::SetRegisterData(*drv, &text, 7, &text, 1, &mark, 1, 0, -1); });
    std::this_thread::yield();
    velmora::ImageMutex(drv->image).unlock();
    loop.join();
    screen.join();
    writer.join();

    QByteArray now;
    ASSERT_EQ(velmora::GetRegisterData(*drv, 7, &text, 1, &now, 1), 1);
    EXPECT_EQ(now.toHex(), mark.toHex()) << "the host's later write came after the loop's";
    EXPECT_TRUE(seen == written || seen == mark) << "the screen read after the loop: " << seen.toHex().data();
}

struct FailingLinkWrite {
    const char *name;
    int area;
    const char *addressText;
    int count;
    int frameAddress;     // of the first write's frame
    int queuedAtTheTurn;  // at most this many writes were queued when the loop's turn came
};

// One word; and all of area 3, which is queued in steps, the loop's turn
// coming between them.
const FailingLinkWrite kFailingLinkWrites[] = {
    {"OneWord", 7, "20", 1, 0x20, 1},
    {"AWholeBitArea", 3, "8000", 33280, 0, 256},
};

class WriterWhileTheLinkFails : public ::testing::TestWithParam<FailingLinkWrite> {};

// While the link fails, a writer shows its values in the image itself. If it
// waited for the image while holding listMutex, a screen's copy would hold up
// the loop's turn behind it; the loop must get through listMutex and wait for
// that one copy at most while the writer still waits, and the values must land.
TEST_P(WriterWhileTheLinkFails, HoldsNoLockTheLoopNeedsWhileItWaitsForTheImage) {
    const FailingLinkWrite &c = GetParam();
    ComInfo info{};
    auto drv = OnlineDriver(info);
    HostVarDesc var{};
    var.area = 7;
    var.addressText = QStringLiteral("0");
    var.count = 1;
    QList<HostVarDesc *> vars{&var};
    ASSERT_EQ(velmora::ReCreatReadVarList(*drv, &vars), 1);
    ASSERT_NE(velmora::ComCommunication(*drv), nullptr);
    const QByteArray nothing;
    ASSERT_EQ(velmora::DataCom(*drv, &nothing, 0)->resultCode, 41) << "the read is dropped: the link fails";

    const QString text = QString::fromLatin1(c.addressText);
    const int bytes = velmora::IsBitArea(c.area) ? c.count : 2 * c.count;
    QByteArray values(bytes, '\1');
    for (int i = 0; i < bytes; i += 7) values[i] = '\0';
    std::atomic<int> result{-1};
    velmora::LockDriverMutex(velmora::ImageMutex(drv->image));  // a screen is in the middle of a copy
    std::thread writer(
        [&] { result = velmora::SetRegisterData(*drv, &text, c.area, &text, 1, &values, c.count, 0, -1); });
    while (drv->image.hostsWaiting.load() == 0) std::this_thread::yield();

    const bool listsFree = velmora::ListMutex(drv->lists).tryLock();
    EXPECT_TRUE(listsFree) << "the writer holds listMutex while it waits for the image";
    const RequestFrame *frame = nullptr;
    int queued = 0;
    std::thread loop;
    std::atomic<bool> loopDone{false};
    if (listsFree) {
        queued = velmora::WriteList(drv->lists).size();
        velmora::ListMutex(drv->lists).unlock();
        // The loop's turn, while the screen still copies: the write frame shows
        // its values in the image, so the loop waits for that one copy only.
        loop = std::thread([&] {
            frame = velmora::ComCommunication(*drv);
            loopDone = true;
        });
        while (drv->image.loopWaiting.load() == 0 && !loopDone) std::this_thread::yield();
    }
    velmora::UnlockDriverMutex(velmora::ImageMutex(drv->image));
    if (loop.joinable()) loop.join();
    writer.join();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->request.direction, 1) << "the write's frame";
    EXPECT_EQ(frame->request.address, c.frameAddress);
    EXPECT_LE(queued, c.queuedAtTheTurn);
    EXPECT_EQ(result, c.count) << "every write of the call is queued";
    QByteArray seen;
    ASSERT_EQ(velmora::GetRegisterData(*drv, c.area, &text, 1, &seen, c.count), 1);
    EXPECT_TRUE(seen == values) << "the writer's values are in the image";
}

INSTANTIATE_TEST_SUITE_P(ImageLock, WriterWhileTheLinkFails, ::testing::ValuesIn(kFailingLinkWrites),
                         [](const ::testing::TestParamInfo<FailingLinkWrite> &info) {
                             return info.param.name;
                         });

// Waits until `calls` host calls have taken their tickets: a call's place in
// the queue is fixed by that step alone, so this tells the order of arrival
// whatever the call does before or after it.
void WaitUntilQueued(velmora::RegisterImage &image, unsigned calls) {
    while (image.hostQueue.nextTicket.load() < calls) std::this_thread::yield();
}

// Who took the image in which order, in one round: a host call holds it;
// then, each only once the one before has its place (the loop counted as
// waiting, a host call holding its ticket), the loop (if asked) and
// `parked` further host calls come; then the holder lets go and at once
// asks again. The names are noted while each holds the image.
std::string OrderOfOneRound(bool withLoop, int parked) {
    velmora::RegisterImage image;
    std::string order;
    std::atomic<bool> holding{false};
    std::atomic<bool> letGo{false};
    std::thread holder([&] {
        {
            velmora::ImageLock lock(image, velmora::ImageUser::kHost);
            order += "H";
            holding = true;
            while (!letGo) std::this_thread::yield();
        }
        velmora::ImageLock again(image, velmora::ImageUser::kHost);
        order += "h";
    });
    while (!holding) std::this_thread::yield();
    std::vector<std::thread> others;
    if (withLoop) {
        others.emplace_back([&] {
            velmora::ImageLock lock(image, velmora::ImageUser::kLoop);
            order += "L";
        });
        while (image.loopWaiting.load() == 0) std::this_thread::yield();
    }
    for (int i = 0; i < parked; ++i) {
        const char name = char('1' + i);
        others.emplace_back([&image, &order, name] {
            velmora::ImageLock lock(image, velmora::ImageUser::kHost);
            order += name;
        });
        WaitUntilQueued(image, unsigned(i) + 2);  // the holder's first call and parked calls 1 to i + 1
    }
    letGo = true;
    holder.join();
    for (std::thread &t : others) t.join();
    return order;
}

struct TurnCase {
    const char *name;
    bool withLoop;
    int parked;
    const char *order;
};

// The loop goes before every host call that came while it waited, the
// holder's next call among them; host calls go in the order they came.
const TurnCase kTurnCases[] = {
    {"HolderComesBackBehindTheLoop", true, 0, "HLh"},
    {"ParkedCallsGoAfterTheLoop", true, 3, "HL123h"},
    {"HostCallsGoInTheOrderTheyCame", false, 1, "H1h"},
    {"TheHolderQueuesBehindParkedCalls", false, 4, "H1234h"},
};

class ImageTurns : public ::testing::TestWithParam<TurnCase> {};

// Many rounds, since a lock that lets a call overtake shows it only now and then.
TEST_P(ImageTurns, FollowTheOrderOfArrival) {
    constexpr int kRounds = 200;
    const TurnCase &c = GetParam();
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_EQ(OrderOfOneRound(c.withLoop, c.parked), c.order) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Lock, ImageTurns, ::testing::ValuesIn(kTurnCases),
                         [](const ::testing::TestParamInfo<TurnCase> &info) { return info.param.name; });

}  // namespace
