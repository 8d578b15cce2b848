// Drives the driver with arbitrary sequences of host calls and arbitrary
// reply bytes: nothing may crash, read or write out of bounds, or leak.
#include "driver/entry_points.h"
#include "engine/engine.h"
#include "image/image.h"
#include "lists/lists.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kMaxWritePoints = 256;

// Hands out the fuzzer's bytes as the values the calls need.
class Input {
public:
    Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    int32_t int32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | byte();
        return int32_t(v);
    }
    // Small values most of the time, any value now and then.
    int32_t number() {
        const uint8_t kind = byte();
        if (kind < 200) return int32_t(byte()) * 4 + (kind & 3);
        if (kind < 240) return int32_t(uint32_t(byte()) << 8 | byte());
        return int32();
    }
    // A count of points: mostly a few hundred, now and then any number. Counts
    // near an area's size make the read list builder and the queues do work
    // that grows with the square of the count, which slows fuzzing down.
    int32_t count() {
        const uint8_t kind = byte();
        return kind < 240 ? int32_t(byte()) * 2 + (kind & 1) : number();
    }
    QByteArray bytes() {
        const int n = byte();
        QByteArray out;
        for (int i = 0; i < n && !empty(); ++i) out.append(char(byte()));
        return out;
    }
    QString text() {
        static const char *const kTexts[] = {"0",    "10",  "1A", "7FFF", "8000",     "8010",
                                             "FFFF", "xyz", "",   "-5",   "7FFFFFFF", "FFFFFFFF"};
        const uint8_t pick = byte();
        if (pick < 200) return QString::fromLatin1(kTexts[pick % (sizeof kTexts / sizeof *kTexts)]);
        return QString::number(number(), 16);
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

void RebuildReadList(Velmora &drv, Input &in) {
    std::vector<HostVarDesc> records(in.byte() % 16);
    QList<HostVarDesc *> list;
    for (HostVarDesc &v : records) {
        v.area = in.byte() % 13;
        v.station = in.byte();
        v.addressText = in.text();
        v.count = in.count();
        list.append(&v);
    }
    velmora::ReCreatReadVarList(drv, &list);
}

VarInfo Request(Input &in) {
    VarInfo r;
    r.ownerKind = in.number();
    r.ownerId = in.number();
    r.direction = in.byte() % 3;
    r.originTag = in.byte() % 2;
    r.addressText = in.text();
    r.area = int(in.byte() % 13) - 1;
    r.address = in.number();
    r.station = in.byte() % 4;
    r.count = in.count();
    r.data = in.bytes();
    return r;
}

void OneCall(Velmora &drv, ComInfo &info, Input &in) {
    QByteArray out;
    switch (in.byte() % 10) {
        case 0:
            RebuildReadList(drv, in);
            break;
        case 1: {
            VarInfo r = Request(in);
            velmora::AddListReadVar(drv, &r);
            break;
        }
        case 2: {
            VarInfo r = Request(in);
            velmora::AddListWriteVar(drv, &r, in.byte() % 2);
            break;
        }
        case 3: {
            VarInfo r = Request(in);
            velmora::AddListOnceReadVar(drv, &r, in.byte() % 2);
            break;
        }
        case 4: {
            const QString name = in.text();
            const QString text = in.text();
            const QByteArray values = in.bytes();
            const int area = in.byte() % 13;
            // Online writes queue one request per point, each searched against
            // the queue: an area-wide write costs tens of millions of
            // comparisons, which is for a benchmark, not for fuzzing speed.
            int count = in.count();
            if (count > kMaxWritePoints) count %= kMaxWritePoints;
            velmora::SetRegisterData(drv, &name, area, &text, in.byte() % 4, &values, count, 1, 1);
            break;
        }
        case 5: {
            const QString text = in.text();
            const int area = in.byte() % 13;
            velmora::GetRegisterData(drv, area, &text, in.byte() % 4, &out, in.count());
            break;
        }
        case 6:
            velmora::ComCommunication(drv);
            break;
        case 7: {
            const QByteArray reply = in.bytes();
            const int shift = int(in.byte() % 5) - 2;
            velmora::DataCom(drv, &reply, reply.size() + shift);
            break;
        }
        case 8: {
            // A reply that fits the frame in flight, with good or bad check bytes.
            RequestFrame *frame = velmora::ComCommunication(drv);
            if (!frame || frame->replyLength < 3 || frame->replyLength > 4096) break;
            QByteArray reply(frame->replyLength, '\0');
            for (int i = 0; i < reply.size(); ++i) reply[i] = char(in.byte());
            int sum = 0;
            for (int i = 1; i < reply.size() - 2; ++i) sum += quint8(reply[i]);
            if (in.byte() % 4) {
                reply[reply.size() - 2] = char((256 - sum % 256) % 256);
                reply[reply.size() - 1] = char(sum % 256);
            }
            velmora::DataCom(drv, &reply, reply.size());
            break;
        }
        default:
            info.blockLimit = int(in.byte()) - 2;
            info.multiStation = in.byte() % 2;
            info.frameMode = in.byte() % 2;
            info.runMode = in.byte() % 3;
            info.retryLimit = in.byte() % 4;
            break;
    }
}

void Notify(qint32, qint32, qint32, qint32) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in(data, size);
    auto drv = std::make_unique<Velmora>();
    ComInfo info{};
    info.blockLimit = 16;
    info.retryLimit = 1;
    velmora::SetComInfo(*drv, &info);
    velmora::RegistCallBackFuncIntf(*drv, Notify);
    for (int calls = 0; calls < 64 && !in.empty(); ++calls) OneCall(*drv, info, in);
    return 0;
}
