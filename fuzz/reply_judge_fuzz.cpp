// Judges arbitrary replies to one frame in flight and checks the verdict, not
// only survival: a reply is accepted exactly when its reported length is the
// frame's reply length and both check bytes over that length are right; with
// one station the image changes only inside the frame's data range, byte for
// byte as the reply says; with several stations the fixed image never changes.
//
// Input: 8 bytes of state (flags, area, address, count, station, retry limit,
// value seed), then replies, each a shape byte, its size or length bytes, and
// its contents. Shape bit 2 fixes up the check bytes, so that mutations of the
// data reach the decoding.
#include "driver/entry_points.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

// The PLC's areas as this check reads them, independently of the driver.
constexpr int kAreas = 11;
constexpr int kFirstWordArea = 7;
constexpr int kPoints[kAreas] = {2048, 2048, 4096, 33280, 4096, 1024, 1024, 8192, 33280, 1024, 1024};
constexpr int kReplyData = 7;    // index of a read reply's first data byte
constexpr int kReplyExtra = 9;   // header and check bytes around the data
constexpr int kMaxReplies = 8;   // replies judged per input
constexpr int kMaxCount = 70;    // words, or bytes of 8 points
constexpr int kLocalTag = 3;

// Flags of the first state byte.
constexpr uint8_t kTagged = 1 << 0;
constexpr uint8_t kSeveralStations = 1 << 1;
constexpr uint8_t kWrite = 1 << 2;
constexpr uint8_t kForeign = 1 << 3;
constexpr uint8_t kFramesDoneOne = 1 << 4;
constexpr uint8_t kOnceRead = 1 << 5;
constexpr uint8_t kOddDirection = 1 << 6;

// Shape byte of a reply: how big its buffer is and what length is reported.
enum Shape : uint8_t { kExact = 0, kAnySize = 1, kNearLength = 2, kAnyLength = 3 };
constexpr uint8_t kShapeMask = 3;
constexpr uint8_t kFixUp = 1 << 2;

class Bytes {
public:
    Bytes(const uint8_t *data, size_t size) : at(data), end(data + size) {}
    bool empty() const { return at >= end; }
    uint8_t next() { return at < end ? *at++ : 0; }
    int next16() { return next() << 8 | next(); }
    int32_t next32() { return int32_t(uint32_t(next16()) << 16 | uint32_t(next16())); }

private:
    const uint8_t *at;
    const uint8_t *end;
};

[[noreturn]] void Fail(const char *what, long a = 0, long b = 0) {
    std::fprintf(stderr, "reply judge: %s (%ld, %ld)\n", what, a, b);
    std::abort();
}

// The register image as raw bytes: seven bit areas, then four word areas of
// 16-bit words, each at its own offset. Kept in static buffers: a fresh
// allocation per reply would cost more than the driver's work.
constexpr size_t kImageBytes = sizeof(velmora::RegisterImage::bits) + sizeof(velmora::RegisterImage::words);
struct Image {
    uint8_t bytes[kImageBytes];
    static int Offset(int area) {
        int offset = 0;
        for (int a = 0; a < area; ++a) offset += a < kFirstWordArea ? kPoints[a] / 8 : kPoints[a] * 2;
        return offset;
    }
};

static_assert(sizeof(velmora::RegisterImage::bits) == 5952, "bit image layout");
static_assert(sizeof(velmora::RegisterImage::words) == 2 * (8192 + 33280 + 1024 + 1024), "word image layout");

void Snapshot(const Velmora &drv, Image &image) {
    std::memcpy(image.bytes, drv.image.bits, sizeof drv.image.bits);
    std::memcpy(image.bytes + sizeof drv.image.bits, drv.image.words, sizeof drv.image.words);
}

void ExpectImage(const Velmora &drv, const Image &expected) {
    static Image now;
    Snapshot(drv, now);
    if (std::memcmp(now.bytes, expected.bytes, kImageBytes) == 0) return;
    size_t i = 0;
    while (now.bytes[i] == expected.bytes[i]) ++i;
    Fail("image byte changed against the reply rules", long(i), long(now.bytes[i]));
}

// What an accepted read reply stores: bit areas byte for byte from the byte
// that starts the 16-point word holding the first point, word areas high
// byte first from the first word; nothing outside the area.
void ApplyReply(Image &image, const RequestFrame &frame, const uint8_t *reply) {
    const int area = frame.request.area;
    const int address = frame.request.address;
    uint8_t *base = image.bytes + Image::Offset(area);
    if (area < kFirstWordArea) {
        const int first = 2 * (address / 16);
        for (int j = 0; j < frame.dataLength; ++j) {
            const int at = first + j;
            if (at >= 0 && at < kPoints[area] / 8) base[at] = reply[frame.dataOffset + j];
        }
        return;
    }
    for (int k = 0; k < frame.dataLength / 2; ++k) {
        const int word = address + k;
        if (word < 0 || word >= kPoints[area]) continue;
        const uint16_t value = uint16_t(reply[frame.dataOffset + 2 * k] << 8 | reply[frame.dataOffset + 2 * k + 1]);
        std::memcpy(base + 2 * word, &value, sizeof value);
    }
}

bool CheckBytesRight(const uint8_t *reply, int length) {
    if (length < 4) return false;
    unsigned sum = 0;
    for (int i = 1; i <= length - 3; ++i) sum += reply[i];
    return reply[length - 1] == sum % 256 && reply[length - 2] == (256 - sum % 256) % 256;
}

void FixUp(uint8_t *reply, int length) {
    if (length < 4) return;
    unsigned sum = 0;
    for (int i = 1; i <= length - 3; ++i) sum += reply[i];
    reply[length - 2] = uint8_t((256 - sum % 256) % 256);
    reply[length - 1] = uint8_t(sum % 256);
}

VarInfo Request(uint8_t flags, Bytes &in) {
    VarInfo r;
    r.area = in.next() % kAreas;
    r.address = in.next16() % kPoints[r.area];
    r.count = in.next() % (kMaxCount + 1);
    r.station = in.next();
    r.direction = (flags & kWrite) ? 1 : 0;
    if (flags & kOddDirection) r.direction = 2;
    r.originTag = (flags & kForeign) ? kLocalTag + 1 : kLocalTag;
    r.ownerKind = in.next() % 13;
    const uint8_t seed = in.next();
    const int values = r.area < kFirstWordArea ? 1 : 2 * r.count;
    for (int i = 0; i < values; ++i) r.data.append(char(seed + 37 * i));
    return r;
}

// Queues the request again whenever no frame is in flight; idle turns (a
// burst used up) are passed over. Null, with `refused` set, when the entry
// point refuses the request (it runs past its area).
RequestFrame *InFlight(Velmora &drv, uint8_t flags, const VarInfo &request, bool *refused) {
    for (int turn = 0; turn < 3; ++turn) {
        QList<RequestFrame> &queue = drv.transaction.sendQueue;
        if (!queue.isEmpty()) return &queue.first();
        int queued = 1;
        if (request.direction == 1) {
            queued = velmora::AddListWriteVar(drv, &request, 1);
        } else if (flags & kOnceRead) {
            VarInfo copy = request;
            queued = velmora::AddListOnceReadVar(drv, &copy, 1);
        } else if (velmora::ReadList(drv.lists).isEmpty()) {
            queued = velmora::AddListReadVar(drv, &request);
        }
        if (queued == 0) {
            *refused = true;
            return nullptr;
        }
        if (RequestFrame *frame = velmora::ComCommunication(drv)) return frame;
    }
    return nullptr;
}

// Builds one reply from the input: its buffer of exactly its size, and the
// length that the host reports with it.
struct Reply {
    std::unique_ptr<uint8_t[]> storage;
    int size = 0;
    int length = 0;
};

Reply NextReply(Bytes &in, int replyLength) {
    Reply r;
    const uint8_t shape = in.next();
    r.size = replyLength;
    switch (shape & kShapeMask) {
        case kAnySize: r.size = in.next(); break;
        case kNearLength: break;
        case kAnyLength: r.length = in.next32(); break;
        default: break;
    }
    r.storage.reset(new uint8_t[size_t(r.size > 0 ? r.size : 1)]);
    for (int i = 0; i < r.size; ++i) r.storage[size_t(i)] = in.next();
    if ((shape & kShapeMask) == kNearLength) {
        r.length = r.size + int8_t(in.next()) / 32;
    } else if ((shape & kShapeMask) != kAnyLength) {
        r.length = r.size;
    }
    if (shape & kFixUp) FixUp(r.storage.get(), r.length >= 0 && r.length <= r.size ? r.length : r.size);
    return r;
}

void Notify(qint32, qint32, qint32, qint32) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Bytes in(data, size);
    const uint8_t flags = in.next();
    // A fresh driver per input, in static storage: a heap block of its size
    // per input would cost more than the judging.
    alignas(Velmora) static unsigned char storage[sizeof(Velmora)];
    const std::unique_ptr<Velmora, void (*)(Velmora *)> drv(new (storage) Velmora, [](Velmora *d) { d->~Velmora(); });
    ComInfo info{};
    info.blockLimit = kMaxCount;
    info.frameMode = (flags & kTagged) ? 1 : 0;
    info.multiStation = (flags & kSeveralStations) ? 1 : 0;
    info.localTag = kLocalTag;
    info.runMode = 2;
    velmora::SetComInfo(*drv, &info);
    velmora::RegistCallBackFuncIntf(*drv, Notify);
    const VarInfo request = Request(flags, in);
    info.retryLimit = in.next() % 4;
    const bool severalStations = info.multiStation != 0;
    static const Image untouched{};  // the image as constructed: all zero
    static Image expected;
    static Image beforeFrame;  // before the frame in flight was built

    for (int n = 0; n < kMaxReplies && !in.empty(); ++n) {
        if (drv->transaction.sendQueue.isEmpty()) Snapshot(*drv, beforeFrame);
        bool refused = false;
        RequestFrame *inFlight = InFlight(*drv, flags, request, &refused);
        if (refused) return 0;
        if (!inFlight) Fail("no frame for a request that fits");
        const RequestFrame frame = *inFlight;
        if (flags & kFramesDoneOne) info.framesDone = 1;
        const int framesDone = info.framesDone;
        if (severalStations) {
            std::memcpy(expected.bytes, untouched.bytes, kImageBytes);
        } else {
            Snapshot(*drv, expected);
        }

        const Reply reply = NextReply(in, frame.replyLength);
        const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(reply.storage.get()),
                                                         reply.size);
        const bool right = reply.length == frame.replyLength && reply.length <= reply.size &&
                           CheckBytesRight(reply.storage.get(), reply.length) &&
                           (frame.request.direction == 0 || frame.request.direction == 1);
        const VarInfo *result = velmora::DataCom(*drv, &bytes, reply.length);
        const bool accepted = result->resultCode == 1 || result->resultCode == 100;
        if (accepted != right) Fail("verdict differs from length and check bytes", reply.length, result->resultCode);

        const bool local = frame.request.originTag == kLocalTag;
        // A foreign reply is decoded (code 100) while framesDone is 1, read or
        // write alike; a write frame has no data to store.
        const bool foreignDecodes = !local && framesDone == 1;
        const bool decodes = accepted && (local ? frame.request.direction == 0 : foreignDecodes);
        if (accepted && result->resultCode != (foreignDecodes ? 100 : 1))
            Fail("wrong code for an accepted reply", result->resultCode, framesDone);
        if (decodes && !severalStations && frame.request.direction == 0) {
            if (frame.dataOffset != kReplyData || frame.replyLength != frame.dataLength + kReplyExtra)
                Fail("read frame with an odd reply shape", frame.dataOffset, frame.replyLength);
            ApplyReply(expected, frame, reply.storage.get());
        }
        // A dropped write gives the image back what its frame put there.
        const bool dropped = velmora::ClassOfResult(result->resultCode) == velmora::ResultClass::Dropped;
        if (dropped && !severalStations && frame.request.direction == 1)
            std::memcpy(expected.bytes, beforeFrame.bytes, kImageBytes);
        ExpectImage(*drv, expected);
    }
    return 0;
}
