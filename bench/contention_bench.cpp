// Latency of a screen's GetRegisterData and of one loop turn (ComCommunication
// and DataCom) while three host threads hammer the other entry points flat
// out, beside the same figures with no other thread running; and of one loop
// turn while one to four screens read a whole word area flat out. Each
// reports the median and the 99th percentile of single calls, in
// microseconds, and the calls per second of the slowest other thread.
#include "driver/entry_points.h"
#include "engine/engine.h"
#include "image/image.h"
#include "lists/lists.h"

#include "sealed_reply.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kOnlineRunMode = 2;
constexpr int kHammerThreads = 3;
constexpr int kReadWords = 16;
constexpr int kScreenWords = 8192;  // all of area 7
constexpr int kMaxScreens = 4;

using bench::SealedReply;

struct Link {
    Link() {
        info.blockLimit = 64;
        info.defaultStation = 1;
        info.retryLimit = 3;
        info.runMode = kOnlineRunMode;
        velmora::SetComInfo(*drv, &info);
        HostVarDesc var{};
        var.area = 7;
        var.addressText = QStringLiteral("0");
        var.count = 256;
        vars = {var};
        QList<HostVarDesc *> list{&vars[0]};
        velmora::ReCreatReadVarList(*drv, &list);
    }

    void Turn() {
        const RequestFrame *frame = velmora::ComCommunication(*drv);
        if (!frame) return;
        const QByteArray reply = SealedReply(frame->replyLength);
        velmora::DataCom(*drv, &reply, reply.size());
    }

    std::unique_ptr<Velmora> drv = std::make_unique<Velmora>();
    ComInfo info{};
    std::vector<HostVarDesc> vars;
};

// Host threads that each run their own body flat out until stopped, counting
// its calls; `make(which)` gives thread `which` its body.
class Workers {
public:
    template <typename MakeBody>
    Workers(int threads, MakeBody make) : calls(size_t(threads)) {
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([this, make, t] {
                auto body = make(t);
                for (long n = 0; !stop; ++n, ++calls[size_t(t)]) body(n);
            });
        }
    }
    ~Workers() { Stop(); }

    void Stop() {
        stop = true;
        for (std::thread &w : workers) {
            if (w.joinable()) w.join();
        }
    }

    // Calls made by the thread that made the fewest, so that a starved
    // thread shows; -1 without threads.
    long FewestCalls() const {
        long fewest = -1;
        for (const std::atomic<long> &c : calls) {
            if (fewest < 0 || c < fewest) fewest = c;
        }
        return fewest;
    }

private:
    std::atomic<bool> stop{false};
    std::vector<std::atomic<long>> calls;
    std::vector<std::thread> workers;
};

// Three host threads: one queues one-time reads of ever new requesters (the
// queue stays near its cap), one writes values online, one adds writes and
// cyclic reads as given.
std::function<void(long)> HammerBody(Velmora &drv, int which) {
    VarInfo request;
    request.area = 8;
    request.addressText = QStringLiteral("8000");
    request.count = 200;
    request.ownerKind = 3;
    switch (which) {
        case 0:
            return [&drv, request](long n) mutable {
                request.ownerId = int(n);
                request.addressText = QStringLiteral("8000");
                request.count = 200;
                velmora::AddListOnceReadVar(drv, &request, 0);
            };
        case 1:
            return [&drv, text = QStringLiteral("100"), values = QByteArray(2 * kReadWords, '\x22')](long n) {
                velmora::SetRegisterData(drv, nullptr, 7, &text, 1, &values, kReadWords, 1, int(n));
            };
        default:
            return [&drv, request](long n) {
                VarInfo write = request;
                write.area = 9;
                write.address = int(n % 1000);
                write.count = 1;
                write.data = QByteArray(2, '\x33');
                velmora::AddListWriteVar(drv, &write, 0);
                velmora::AddListReadVar(drv, &write);
            };
    }
}

Workers Hammer(Velmora &drv, int threads) {
    return Workers(threads, [&drv](int which) { return HammerBody(drv, which); });
}

// Screen threads that read all of area 7 flat out, as a busy panel page does.
Workers Screens(Velmora &drv, int threads) {
    return Workers(threads, [&drv](int) {
        return [&drv, text = QStringLiteral("0"), out = QByteArray()](long) mutable {
            velmora::GetRegisterData(drv, 7, &text, 1, &out, kScreenWords);
        };
    });
}

void ReportLatencies(benchmark::State &state, std::vector<double> &micros) {
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

// Times `call` alone, after the untimed `prepare`, while the workers run;
// reports the latencies and the slowest worker's calls per second under
// `rateName`.
template <typename Prepare, typename Call>
void Measure(benchmark::State &state, Workers &workers, const char *rateName, Prepare prepare, Call call) {
    std::vector<double> micros;
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        call();
        const auto end = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    workers.Stop();
    ReportLatencies(state, micros);
    const long fewest = workers.FewestCalls();
    if (fewest >= 0) state.counters[rateName] = double(fewest) / seconds;
}

void Nothing() {}

void BM_GetRegisterData(benchmark::State &state) {
    Link link;
    const QString text = QStringLiteral("0");
    QByteArray out;
    Workers hammer = Hammer(*link.drv, int(state.range(0)));
    Measure(state, hammer, "fewest_thread_calls_per_s", Nothing,
            [&] { velmora::GetRegisterData(*link.drv, 7, &text, 1, &out, kReadWords); });
}
BENCHMARK(BM_GetRegisterData)->ArgName("threads")->Arg(0)->Arg(kHammerThreads)->UseRealTime();

void BM_LoopTurn(benchmark::State &state) {
    Link link;
    Workers hammer = Hammer(*link.drv, int(state.range(0)));
    Measure(state, hammer, "fewest_thread_calls_per_s", Nothing, [&] { link.Turn(); });
}
BENCHMARK(BM_LoopTurn)->ArgName("threads")->Arg(0)->Arg(kHammerThreads)->UseRealTime();

// Loop turns while screens read, from the image or (multiStation 1) from the
// station cache: every turn has a write of 16 words queued first (outside
// the timing), so that write frames, which put their values into the image
// inside the scheduler's turn, and read replies both meet the screens at
// imageMutex.
void BM_LoopTurnWithScreens(benchmark::State &state) {
    Link link;
    link.info.multiStation = int(state.range(1));
    const QString text = QStringLiteral("100");
    const QByteArray values(2 * kReadWords, '\x44');
    Workers screens = Screens(*link.drv, int(state.range(0)));
    Measure(
        state, screens, "slowest_screen_calls_per_s",
        [&] { velmora::SetRegisterData(*link.drv, nullptr, 7, &text, 1, &values, kReadWords, 1, 0); },
        [&] { link.Turn(); });
}
BENCHMARK(BM_LoopTurnWithScreens)
    ->ArgNames({"screens", "multiStation"})
    ->ArgsProduct({benchmark::CreateDenseRange(1, kMaxScreens, 1), {0, 1}})
    ->UseRealTime();

}  // namespace
