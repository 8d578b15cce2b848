// How long the communication loop and the host's calls wait for each other
// under load: the longest single call and the longest gap between two ended
// frames of the loop, against the median, while screens, writers and list
// rebuilds run flat out on other threads. Every figure is a counter in
// microseconds; the loop and the host threads run only through the entry
// points, so the same source measures any build of the driver.
#include "driver/entry_points.h"

#include "sealed_reply.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kOnlineRunMode = 2;
constexpr int kBlockLimit = 64;
constexpr int kWriterWords = 16;
constexpr int kBadReplyEvery = 10;  // one reply in ten is lost
constexpr auto kLoadRunTime = std::chrono::seconds(2);

double MicrosSince(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::micro>(end - start).count();
}

using bench::SealedReply;

QString AddressText(int area, int address) {
    return QString::number((area == 3 || area == 8) ? address + 0x8000 : address, 16);
}

struct Variables {
    std::vector<HostVarDesc> records;
    QList<HostVarDesc *> list;
};

// n variables of 1 to 8 points spread over every area, in random order.
std::unique_ptr<Variables> RandomVariables(int n) {
    auto vars = std::make_unique<Variables>();
    vars->records.resize(size_t(n));
    std::mt19937 random(42);
    const int sizes[] = {2048, 2048, 4096, 33280, 4096, 1024, 1024, 8192, 33280, 1024, 1024};
    for (HostVarDesc &v : vars->records) {
        v = HostVarDesc{};
        v.area = quint8(random() % 11);
        v.addressText = AddressText(v.area, int(random() % unsigned(sizes[v.area] - 16)));
        v.name = QStringLiteral("v");
        v.count = 1 + int(random() % 8);
        vars->list.append(&v);
    }
    return vars;
}

// One driver with its settings, a read list, and the loop's turn.
struct Link {
    explicit Link(int multiStation = 0) {
        info.blockLimit = kBlockLimit;
        info.defaultStation = 1;
        info.retryLimit = 3;
        info.runMode = kOnlineRunMode;
        info.multiStation = multiStation;
        velmora::SetComInfo(*drv, &info);
    }

    void ReadAreas(std::initializer_list<std::pair<int, int>> ranges) {
        vars = std::make_unique<Variables>();
        vars->records.resize(ranges.size());
        int i = 0;
        for (const auto &range : ranges) {
            HostVarDesc &v = vars->records[size_t(i++)];
            v = HostVarDesc{};
            v.area = quint8(range.first);
            v.addressText = AddressText(range.first, 0);
            v.count = range.second;
            vars->list.append(&v);
        }
        velmora::ReCreatReadVarList(*drv, &vars->list);
    }

    // One turn; `bad` loses the reply. Returns whether a frame went out.
    bool Turn(bool bad) {
        const RequestFrame *frame = velmora::ComCommunication(*drv);
        if (!frame) return false;
        const QByteArray reply = bad ? QByteArray() : SealedReply(frame->replyLength);
        velmora::DataCom(*drv, &reply, reply.size());
        return true;
    }

    std::unique_ptr<Velmora> drv = std::make_unique<Velmora>();
    ComInfo info{};
    std::unique_ptr<Variables> vars;
};

// Host threads running their own body flat out until stopped.
class Workers {
public:
    void Add(std::function<void(long)> body) {
        threads.emplace_back([this, body] {
            for (long n = 0; !stop; ++n) body(n);
        });
    }
    ~Workers() { Stop(); }
    void Stop() {
        stop = true;
        for (std::thread &t : threads) {
            if (t.joinable()) t.join();
        }
    }

private:
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
};

// A screen that reads one whole area again and again.
std::function<void(long)> ScreenBody(Velmora &drv, int area, int count) {
    return [&drv, area, count, text = AddressText(area, 0), out = QByteArray()](long) mutable {
        velmora::GetRegisterData(drv, area, &text, 1, &out, count);
    };
}

// A writer of 16 words of its own in area 9.
std::function<void(long)> WriterBody(Velmora &drv, int which) {
    return [&drv, text = AddressText(9, 64 * which), values = QByteArray(2 * kWriterWords, '\x22')](long n) {
        velmora::SetRegisterData(drv, nullptr, 9, &text, 1, &values, kWriterWords, 1, int(n));
    };
}

// Latencies of single calls, reported as median, 99.9th percentile and
// longest (the longest also holds what the machine's other work costs: see
// the row without screens and writers).
struct Latencies {
    std::vector<double> micros;
    void Add(double us) { micros.push_back(us); }
    void Report(benchmark::State &state, const char *name) {
        if (micros.empty()) return;
        std::sort(micros.begin(), micros.end());
        state.counters[std::string(name) + "_median_us"] = micros[micros.size() / 2];
        state.counters[std::string(name) + "_p999_us"] = micros[micros.size() * 999 / 1000];
        state.counters[std::string(name) + "_max_us"] = micros.back();
    }
};

// The loop's turns for a while, each call and each gap between two ended
// frames timed.
struct LoopFigures {
    Latencies calls;
    double longestGap = 0;
    long frames = 0;

    void Run(Link &link, Clock::duration runTime) {
        const Clock::time_point end = Clock::now() + runTime;
        Clock::time_point lastFrame = Clock::now();
        for (long turn = 0; Clock::now() < end; ++turn) {
            const Clock::time_point start = Clock::now();
            const RequestFrame *frame = velmora::ComCommunication(*link.drv);
            const Clock::time_point built = Clock::now();
            calls.Add(MicrosSince(start, built));
            if (!frame) continue;
            const bool bad = turn % kBadReplyEvery == 0;
            const QByteArray reply = bad ? QByteArray() : SealedReply(frame->replyLength);
            velmora::DataCom(*link.drv, &reply, reply.size());
            const Clock::time_point judged = Clock::now();
            calls.Add(MicrosSince(built, judged));
            longestGap = std::max(longestGap, MicrosSince(lastFrame, judged));
            lastFrame = judged;
            ++frames;
        }
    }

    void Report(benchmark::State &state) {
        calls.Report(state, "loop_call");
        state.counters["loop_gap_max_us"] = longestGap;
        state.counters["frames"] = double(frames);
    }
};

// The loop against screens that read whole areas 3 and 8 and writers that
// write 16 words each, flat out, with one reply in ten lost.
void BM_LoopWithScreensAndWriters(benchmark::State &state) {
    const int screens = int(state.range(0));
    const int writers = int(state.range(1));
    for (auto _ : state) {
        Link link;
        link.ReadAreas({{7, 512}, {8, 512}, {9, 256}});
        LoopFigures loop;
        {
            Workers hosts;
            for (int s = 0; s < screens; ++s)
                hosts.Add(s % 2 == 0 ? ScreenBody(*link.drv, 3, 33280) : ScreenBody(*link.drv, 8, 33280));
            for (int w = 0; w < writers; ++w) hosts.Add(WriterBody(*link.drv, w));
            loop.Run(link, kLoadRunTime);
        }
        loop.Report(state);
    }
}
BENCHMARK(BM_LoopWithScreensAndWriters)
    ->ArgNames({"screens", "writers"})
    ->Args({0, 0})
    ->Args({6, 3})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Screens that each read all of area 7 again and again while the loop runs
// flat out: every screen call timed, the longest against the median.
void BM_ScreenCallsWithTheLoop(benchmark::State &state) {
    const int screens = int(state.range(0));
    for (auto _ : state) {
        Link link;
        link.ReadAreas({{7, 512}});
        std::vector<Latencies> perScreen(static_cast<size_t>(screens));
        std::atomic<bool> stop{false};
        std::vector<std::thread> threads;
        for (int s = 0; s < screens; ++s) {
            threads.emplace_back([&, s] {
                const QString text = AddressText(7, 0);
                QByteArray out;
                while (!stop) {
                    const Clock::time_point start = Clock::now();
                    velmora::GetRegisterData(*link.drv, 7, &text, 1, &out, 8192);
                    perScreen[size_t(s)].Add(MicrosSince(start, Clock::now()));
                }
            });
        }
        const Clock::time_point end = Clock::now() + kLoadRunTime;
        for (long turn = 0; Clock::now() < end; ++turn) link.Turn(turn % kBadReplyEvery == 0);
        stop = true;
        for (std::thread &t : threads) t.join();
        Latencies all;
        for (const Latencies &l : perScreen)
            all.micros.insert(all.micros.end(), l.micros.begin(), l.micros.end());
        all.Report(state, "screen_call");
    }
}
BENCHMARK(BM_ScreenCallsWithTheLoop)
    ->ArgName("screens")
    ->Arg(6)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// One SetRegisterData of all of area 3 (33,280 points, one write each) into
// an empty queue, while the loop runs on: the call's own time, and the
// loop's longest call meanwhile.
void BM_WholeAreaWrite(benchmark::State &state) {
    constexpr int kPoints = 33280;
    const QString text = AddressText(3, 0);
    const QByteArray values(kPoints, '\1');
    Latencies calls;
    double loopLongest = 0;
    for (auto _ : state) {
        Link link;
        link.ReadAreas({{7, 64}});
        std::atomic<bool> stop{false};
        std::atomic<bool> started{false};
        std::thread loop([&] {
            for (long turn = 0; !stop; ++turn) {
                const Clock::time_point start = Clock::now();
                link.Turn(false);
                if (started) loopLongest = std::max(loopLongest, MicrosSince(start, Clock::now()));
            }
        });
        const Clock::time_point start = Clock::now();
        started = true;
        velmora::SetRegisterData(*link.drv, nullptr, 3, &text, 1, &values, kPoints, 1, 0);
        const double us = MicrosSince(start, Clock::now());
        started = false;
        stop = true;
        loop.join();
        calls.Add(us);
        state.SetIterationTime(us / 1e6);
    }
    calls.Report(state, "write_call");
    state.counters["loop_call_max_us"] = loopLongest;
}
BENCHMARK(BM_WholeAreaWrite)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The loop while a host thread rebuilds the read list from 262,144
// variables back to back: the loop's longest call against the median, and
// the rebuilds done.
void BM_LoopDuringRebuilds(benchmark::State &state) {
    const int n = int(state.range(0));
    const std::unique_ptr<Variables> vars = RandomVariables(n);
    for (auto _ : state) {
        Link link;
        link.ReadAreas({{7, 512}});
        std::atomic<bool> stop{false};
        std::atomic<long> rebuilds{0};
        std::thread host([&] {
            while (!stop) {
                velmora::ReCreatReadVarList(*link.drv, &vars->list);
                ++rebuilds;
            }
        });
        LoopFigures loop;
        loop.Run(link, kLoadRunTime);
        stop = true;
        host.join();
        loop.Report(state);
        state.counters["rebuilds"] = double(rebuilds);
    }
}
BENCHMARK(BM_LoopDuringRebuilds)
    ->ArgName("variables")
    ->Arg(262144)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
