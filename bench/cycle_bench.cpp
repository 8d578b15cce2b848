// Cost of one transaction in the driver: build the next frame, judge a good
// reply, decode it and rotate the read list.
#include "driver/entry_points.h"
#include "engine/engine.h"
#include "lists/lists.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// A good reply of the given data length (check bytes as the PLC sends them).
QByteArray GoodReply(int dataLength) {
    QByteArray reply(9 + dataLength, '\0');
    reply[0] = '\x7E';
    for (int i = 0; i < dataLength; ++i) reply[7 + i] = char(i * 7);
    int sum = 0;
    for (int i = 1; i < reply.size() - 2; ++i) sum += quint8(reply[i]);
    reply[reply.size() - 2] = char((256 - sum % 256) % 256);
    reply[reply.size() - 1] = char(sum % 256);
    return reply;
}

void BM_WordReadTransaction(benchmark::State &state) {
    const int words = int(state.range(0));
    auto drv = std::make_unique<Velmora>();
    ComInfo info{};
    info.blockLimit = words;
    velmora::SetComInfo(*drv, &info);
    HostVarDesc var{};
    var.area = 7;
    var.addressText = QStringLiteral("0");
    var.count = words * 4;
    QList<HostVarDesc *> vars{&var};
    velmora::ReCreatReadVarList(*drv, &vars);
    const QByteArray reply = GoodReply(2 * words);
    for (auto _ : state) {
        RequestFrame *frame = velmora::ComCommunication(*drv);
        benchmark::DoNotOptimize(frame);
        benchmark::DoNotOptimize(velmora::DataCom(*drv, &reply, reply.size()));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WordReadTransaction)->Arg(1)->Arg(16)->Arg(64)->Arg(128);

// One frame (ComCommunication and DataCom with a good reply) against a read
// list of n blocks of one word each, spread over eight stations: the cost
// of a frame must not grow with the list.
void BM_FrameCostByBlocks(benchmark::State &state) {
    const int blocks = int(state.range(0));
    constexpr int kStations = 8;
    auto drv = std::make_unique<Velmora>();
    ComInfo info{};
    info.blockLimit = 64;
    info.multiStation = 1;
    velmora::SetComInfo(*drv, &info);
    std::vector<HostVarDesc> records(static_cast<size_t>(blocks));
    QList<HostVarDesc *> vars;
    for (int i = 0; i < blocks; ++i) {
        HostVarDesc &v = records[size_t(i)];
        v = HostVarDesc{};
        v.area = 8;
        v.station = quint8(1 + i % kStations);
        v.addressText = QString::number(0x8000 + i / kStations, 16);
        v.count = 1;
        vars.append(&v);
    }
    if (velmora::ReCreatReadVarList(*drv, &vars) != blocks) state.SkipWithError("unexpected block count");
    QByteArray reply;
    for (auto _ : state) {
        const RequestFrame *frame = velmora::ComCommunication(*drv);
        if (reply.size() != frame->replyLength) reply = GoodReply(frame->replyLength - 9);
        benchmark::DoNotOptimize(velmora::DataCom(*drv, &reply, reply.size()));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameCostByBlocks)->ArgName("blocks")->Arg(10)->Arg(1000)->Arg(65000);

}  // namespace
