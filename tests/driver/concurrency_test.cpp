// Host threads that read, write and change the request lists while the
// communication loop runs on its own thread: nothing deadlocks, every reply of
// a clean wire is accepted, and afterwards one read cycle leaves the image
// equal to the PLC's memory.
#include "driver/settings.h"
#include "driver/entry_points.h"
#include "image/image.h"
#include "lists/lists.h"
#include "support/plc_link.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using linktest::Host;
using linktest::MakeVariable;
using linktest::Variable;

constexpr auto kRunTime = std::chrono::seconds(2);
constexpr int kWriteArea = 9;
constexpr int kWrittenWords = 64;

std::atomic<int> notifications{0};
void CountNotification(qint32, qint32, qint32, qint32) { ++notifications; }

// Variables in every area, some starting at odd bytes.
std::vector<Variable> Variables() {
    std::vector<Variable> vars;
    for (int area = 0; area <= velmora::kLastArea; ++area) {
        vars.push_back(MakeVariable(area, 8, 20));
        vars.push_back(MakeVariable(area, 200, 33));
    }
    return vars;
}

bool Running(std::chrono::steady_clock::time_point end) { return std::chrono::steady_clock::now() < end; }

// One station, writes online, blocks of 16.
ComInfo OnlineSettings() {
    ComInfo info{};
    info.blockLimit = 16;
    info.defaultStation = linktest::kDefaultStation;
    info.runMode = velmora::kRunModeOnline;
    return info;
}

TEST(Concurrency, HostThreadsAndTheLoopShareTheDriverSafely) {
    auto drv = std::make_unique<Velmora>();
    ComInfo info{};
    info.blockLimit = 16;
    info.retryLimit = 3;
    info.defaultStation = linktest::kDefaultStation;
    info.runMode = velmora::kRunModeOnline;
    velmora::SetComInfo(*drv, &info);
    velmora::RegistCallBackFuncIntf(*drv, CountNotification);
    plcsim::PlcModel plc(false);
    plc.setFillSeed(11);
    const std::vector<Variable> vars = Variables();
    std::vector<HostVarDesc> descs;
    ASSERT_GT(linktest::RegisterVariables(*drv, vars, descs), 0);

    const auto end = std::chrono::steady_clock::now() + kRunTime;
    std::atomic<bool> hostsDone{false};
    std::atomic<int> rejected{0};
    std::atomic<int> lastRound{-1};

    std::thread loop([&] {
        Host host(*drv, plc);
        while (!hostsDone || !velmora::WriteList(drv->lists).isEmpty() ||
               !velmora::OnceReadList(drv->lists).isEmpty()) {
            const Host::Exchange ex = host.Run();
            if (ex.sent && ex.code != 1) ++rejected;
        }
    });
    std::thread writer([&] {
        for (int round = 0; Running(end); ++round) {
            const QString text = linktest::AddressText(kWriteArea, 0);
            QByteArray values;
            for (int i = 0; i < kWrittenWords; ++i) values.append(char(i)).append(char(round));
            velmora::SetRegisterData(*drv, &text, kWriteArea, &text, 0, &values, kWrittenWords, 0, -1);
            lastRound = round;
        }
    });
    std::thread reader([&] {
        QByteArray out;
        while (Running(end)) {
            for (const Variable &v : vars)
                velmora::GetRegisterData(*drv, v.area, &v.text, v.station, &out, v.count);
        }
    });
    std::thread lists([&] {
        std::vector<HostVarDesc> ownDescs;
        for (int id = 0; Running(end); ++id) {
            VarInfo once;
            once.ownerKind = 3;
            once.ownerId = id;
            once.area = 8;
            once.addressText = QStringLiteral("8100");
            once.count = 40;
            velmora::AddListOnceReadVar(*drv, &once, 0);
            linktest::RegisterVariables(*drv, vars, ownDescs);
            VarInfo block;
            block.ownerId = -1;
            block.area = 7;
            block.address = 300;
            block.count = 4;
            block.station = linktest::kDefaultStation;
            velmora::AddListReadVar(*drv, &block);
        }
    });
    writer.join();
    reader.join();
    lists.join();
    hostsDone = true;
    loop.join();

    EXPECT_EQ(rejected, 0) << "every reply of a clean wire is accepted";
    EXPECT_GT(notifications, 0) << "one-time reads were served while the lists changed";

    // A fresh pass over the variables, and the written words, on the loop's thread again.
    std::vector<Variable> check = vars;
    check.push_back(MakeVariable(kWriteArea, 0, kWrittenWords));
    ASSERT_GT(linktest::RegisterVariables(*drv, check, descs), 0);
    Host host(*drv, plc);
    ASSERT_NO_FATAL_FAILURE(host.RunReadCycle());
    for (const Variable &v : check) {
        QByteArray out;
        ASSERT_EQ(velmora::GetRegisterData(*drv, v.area, &v.text, v.station, &out, v.count), 1);
        EXPECT_EQ(linktest::Hex(out), linktest::Hex(linktest::PlcValues(plc, v, false)))
            << "area " << v.area << " address " << v.address;
    }
    ASSERT_GE(lastRound, 0);
    for (int i = 0; i < kWrittenWords; ++i) {
        EXPECT_EQ(plc.station(0).word(kWriteArea, i), quint16(quint8(lastRound) << 8 | i)) << "word " << i;
    }
}

// Writers that keep replacing each other's queued writes (the same words
// again and again, queued behind the frame in flight) while the loop builds
// frames of those very writes: a replaced write's values, which the writer
// that queued them also held, are released by another writer under the
// driver's lock while the loop holds its own copy in the frame. In the end
// the PLC holds at each word the last value that one of the writers gave it.
// (Meant for the thread sanitizer's lane as well.)
TEST(Concurrency, WritersReplacingEachOthersQueuedWritesWhileTheLoopSendsThem) {
    constexpr int kWriters = 2;
    constexpr int kRounds = 3000;
    constexpr int kPlaces = 2;  // one word each, shared by the writers
    constexpr int kWriterShift = 15;
    auto drv = std::make_unique<Velmora>();
    ComInfo info = OnlineSettings();
    velmora::SetComInfo(*drv, &info);
    plcsim::PlcModel plc(false);

    std::atomic<int> writersLeft{kWriters};
    std::atomic<int> rejected{0};
    std::thread loop([&] {
        Host host(*drv, plc);
        while (writersLeft > 0 || !velmora::WriteList(drv->lists).isEmpty()) {
            const Host::Exchange ex = host.Run();
            if (ex.sent && ex.code != 1) ++rejected;
        }
    });
    const auto valueOf = [](int writer, int round) { return quint16(writer << kWriterShift | round); };
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            for (int round = 0; round < kRounds; ++round) {
                const Variable v = MakeVariable(kWriteArea, round % kPlaces, 1);
                const quint16 value = valueOf(w, round);
                QByteArray values;
                values.append(char(value & 0xFF)).append(char(value >> 8));
                velmora::SetRegisterData(*drv, &v.name, v.area, &v.text, 0, &values, 1, 0, -1);
            }
            --writersLeft;
        });
    }
    for (std::thread &writer : writers) writer.join();
    loop.join();

    EXPECT_EQ(rejected, 0) << "every reply of a clean wire is accepted";
    for (int p = 0; p < kPlaces; ++p) {
        const int lastRound = kRounds - kPlaces + p;
        const quint16 held = plc.station(0).word(kWriteArea, p);
        EXPECT_TRUE(held == valueOf(0, lastRound) || held == valueOf(1, lastRound))
            << "word " << p << ": " << held;
    }
}

// The host's loop reads readCycleDone (as a host does, from its loop thread)
// while a screen thread rebuilds the read list, which clears it, and the
// callback hands the driver the settings record again while screens read and
// write values: the record pointer and the status fields are shared with
// the host's threads. (Meant for the thread sanitizer's lane, which reports
// any plain access among these.)
ComInfo *recordAgain = nullptr;
Velmora *driverOfCallback = nullptr;
void SetComInfoAgain(qint32, qint32, qint32, qint32) { velmora::SetComInfo(*driverOfCallback, recordAgain); }

TEST(Concurrency, TheRecordPointerAndItsStatusFieldsAreSharedSafely) {
    constexpr int kRounds = 300;
    auto drv = std::make_unique<Velmora>();
    ComInfo info = OnlineSettings();
    velmora::SetComInfo(*drv, &info);
    recordAgain = &info;
    driverOfCallback = drv.get();
    velmora::RegistCallBackFuncIntf(*drv, SetComInfoAgain);
    plcsim::PlcModel plc(false);
    const std::vector<Variable> vars = {MakeVariable(7, 0, 8), MakeVariable(2, 16, 8)};
    std::vector<HostVarDesc> descs;
    ASSERT_GT(linktest::RegisterVariables(*drv, vars, descs), 0);

    std::atomic<bool> screensDone{false};
    std::thread loop([&] {
        Host host(*drv, plc);
        int cycles = 0;
        for (int id = 0; !screensDone; ++id) {
            VarInfo once;
            once.ownerId = id;
            once.area = 9;
            once.addressText = QStringLiteral("0");
            once.count = 2;
            once.originTag = info.localTag;
            velmora::AddListOnceReadVar(*drv, &once, 0);
            host.Run();
            if (velmora::LoadStatus(info.readCycleDone) == 1) ++cycles;
        }
        EXPECT_GE(cycles, 0);
    });
    std::thread screen([&] {
        std::vector<HostVarDesc> ownDescs;
        QByteArray out;
        const QByteArray values(2, '\x12');
        for (int round = 0; round < kRounds; ++round) {
            linktest::RegisterVariables(*drv, vars, ownDescs);
            velmora::GetRegisterData(*drv, vars[0].area, &vars[0].text, 0, &out, vars[0].count);
            velmora::SetRegisterData(*drv, &vars[0].text, vars[0].area, &vars[0].text, 0, &values, 1, 0, -1);
        }
        screensDone = true;
    });
    screen.join();
    loop.join();
    EXPECT_EQ(drv->comInfo.load(), &info);
}

}  // namespace
