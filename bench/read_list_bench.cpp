// How the read list builder and the station cache scale with the size of a
// project: both run under a lock that holds up the communication loop.
#include "driver/entry_points.h"
#include "image/image.h"
#include "lists/lists.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

struct HostVariables {
    std::vector<HostVarDesc> records;
    QList<HostVarDesc *> list;
};

// n variables of 1 to 8 points spread over every area, in random order.
std::unique_ptr<HostVariables> MakeVariables(int n, int stations) {
    auto vars = std::make_unique<HostVariables>();
    vars->records.resize(size_t(n));
    std::mt19937 random(42);
    for (HostVarDesc &v : vars->records) {
        v = HostVarDesc{};
        v.area = quint8(random() % 11);
        v.station = quint8(random() % unsigned(stations));
        const int points = velmora::kAreaPoints[v.area] - 16;
        const int address = int(random() % unsigned(points));
        const int text = (v.area == 3 || v.area == 8) ? address + 0x8000 : address;
        v.addressText = QString::number(text, 16);
        v.name = QStringLiteral("v");
        v.count = 1 + int(random() % 8);
        vars->list.append(&v);
    }
    return vars;
}

void RebuildReadList(benchmark::State &state, int multiStation) {
    const int n = int(state.range(0));
    auto vars = MakeVariables(n, multiStation ? 8 : 1);
    auto drv = std::make_unique<Velmora>();
    ComInfo info{};
    info.blockLimit = 32;
    info.multiStation = multiStation;
    velmora::SetComInfo(*drv, &info);
    for (auto _ : state) benchmark::DoNotOptimize(velmora::ReCreatReadVarList(*drv, &vars->list));
    state.SetComplexityN(n);
}

void BM_ReadListSingleStation(benchmark::State &state) { RebuildReadList(state, 0); }
void BM_ReadListMultiStation(benchmark::State &state) { RebuildReadList(state, 1); }
BENCHMARK(BM_ReadListSingleStation)->RangeMultiplier(4)->Range(256, 65536)->Complexity(benchmark::oNLogN);
BENCHMARK(BM_ReadListMultiStation)->RangeMultiplier(4)->Range(256, 65536)->Complexity(benchmark::oN);

// Host reads of one word each against a cache of n entries.
void BM_StationCacheRead(benchmark::State &state) {
    const int n = int(state.range(0));
    auto drv = std::make_unique<Velmora>();
    ComInfo info{};
    info.multiStation = 1;
    velmora::SetComInfo(*drv, &info);
    QByteArray out;
    for (int i = 0; i < n; ++i) {
        const QString text = QString::number(i % 8192, 16);
        velmora::GetRegisterData(*drv, 7, &text, i / 8192, &out, 1);
    }
    const QString probe = QStringLiteral("100");
    for (auto _ : state) benchmark::DoNotOptimize(velmora::GetRegisterData(*drv, 7, &probe, 1, &out, 1));
    state.SetComplexityN(n);
}
BENCHMARK(BM_StationCacheRead)->RangeMultiplier(8)->Range(512, 262144)->Complexity(benchmark::o1);

// A screen's read of a whole area, from the image (multiStation 0) or from
// the station cache (1), every value stored before: all 8,192 words of area
// 7, or all 4,096 points of area 2.
void BM_ScreenRead(benchmark::State &state) {
    const int area = int(state.range(0));
    const int count = area == 7 ? 8192 : 4096;
    auto drv = std::make_unique<Velmora>();
    ComInfo info{};
    info.multiStation = int(state.range(1));
    velmora::SetComInfo(*drv, &info);
    const QString text = QStringLiteral("0");
    const QByteArray values(area == 7 ? 2 * count : count, '\1');
    velmora::SetRegisterData(*drv, nullptr, area, &text, 1, &values, count, 0, 0);
    QByteArray out;
    for (auto _ : state)
        benchmark::DoNotOptimize(velmora::GetRegisterData(*drv, area, &text, 1, &out, count));
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ScreenRead)->ArgNames({"area", "multiStation"})->ArgsProduct({{7, 2}, {0, 1}});

}  // namespace
