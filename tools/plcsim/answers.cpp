// The PLC's answers to complete PLC frames and tagged frames: checks of the
// frame, writes into memory, and the replies with their check bytes.
#include "tools/plcsim/plc_model.h"

#include "tools/plcsim/wire.h"

namespace plcsim {

using namespace wire;

namespace {

// A PLC frame's envelope: start byte, length byte, zero bytes and check bytes.
bool PlcEnvelopeOk(const QByteArray &f) {
    const int size = f.size();
    // The size test comes first, as the following lines index from the end and the callers read
    // fixed header positions.
    if (size < kPlcFixedSize || At(f, 0) != kStartByte) return false;
    // Only the low byte of the length is on the wire, so sizes 256 apart look alike here. That is
    // why answerPlc compares the exact size again for each kind of request.
    if (At(f, 1) != ((size - kLengthBias) & kByteMask) || At(f, 2) != 0 || At(f, 3) != 0) return false;
    const quint32 sum = SumOf(f, 1, size - 3);
    // The first check byte is the negated sum, the second the sum less one. Replies differ in the
    // second: where the sum is 0x40, a PLC frame ends in 0x3F and a reply in 0x40.
    return At(f, size - 2) == Negated(sum) && At(f, size - 1) == ((sum - 1) & kByteMask);
}

// A tagged frame counts its full size in byte 0, without a bias, and ends in one check byte that
// also covers that size byte.
bool TaggedEnvelopeOk(const QByteArray &f) {
    const int size = f.size();
    if (size < kTagFixedSize || At(f, 0) != (size & kByteMask)) return false;
    return At(f, size - 1) == (SumOf(f, 0, size - 2) & kByteMask);
}

// Byte range [first, first + count) inside an area of `bytes` bytes.
bool InArea(qint64 first, qint64 count, qint64 limit) {
    // The 64-bit arguments keep first + count from overflowing even for a 32-bit address off the
    // wire. A count of 0 at first == limit is still inside.
    return first >= 0 && count >= 0 && first + count <= limit;
}

// The caller must have checked the byte range, as the bytes are fetched from memory without
// another test. h2 and h3 carry the station and origin of a tagged request, and are 0 for a PLC
// frame.
QByteArray ReadReply(const Memory &mem, int area, qint64 firstByte, qint64 byteCount, quint8 h2, quint8 h3) {
    QByteArray reply;
    // The length counts the header, the data and the check bytes that SealReply adds at the end,
    // so it has to be worked out before they exist.
    const qint64 length = kReadReplyHeader + byteCount + kCheckBytes;
    reply.append(static_cast<char>(kStartByte));
    reply.append(static_cast<char>((length - kLengthBias) & kByteMask));
    reply.append(static_cast<char>(h2));
    reply.append(static_cast<char>(h3));
    reply.append(static_cast<char>(kOpRead));
    reply.append(static_cast<char>(0));
    reply.append(static_cast<char>(DeviceCode(area)));
    for (qint64 i = 0; i < byteCount; ++i)
        reply.append(static_cast<char>(mem.byte(area, int(firstByte + i))));
    return SealReply(reply);
}

QByteArray WriteAck(quint8 h2, quint8 h3) {
    QByteArray reply;
    reply.append(static_cast<char>(kStartByte));
    reply.append(static_cast<char>(kWriteReplyHeader + kCheckBytes - kLengthBias));
    reply.append(static_cast<char>(h2));
    reply.append(static_cast<char>(h3));
    reply.append(static_cast<char>(kOpWrite));
    return SealReply(reply);
}

// A read of whole words: bit areas by their bytes, word areas high byte first.
// A read that runs past the area's end gets no answer, as from a PLC.
QByteArray ReadWords(const Memory &mem, int area, qint64 startWord, qint64 words, quint8 h2, quint8 h3) {
    // An empty array means no answer; the PlcModel methods pass it up unchanged and answer counts
    // it as a rejection.
    if (!InArea(startWord * kBytesPerWord, words * kBytesPerWord, AreaBytes(area))) return {};
    return ReadReply(mem, area, startWord * kBytesPerWord, words * kBytesPerWord, h2, h3);
}

// Word values low byte first from `first`, into words address.. of the area.
void StoreWords(Memory &mem, int area, qint64 address, const QByteArray &f, int first, int count) {
    // No range check happens here; both callers run InArea first. The data bytes 0x34 0x12 are
    // stored as the word 0x1234.
    for (int k = 0; k < count; ++k) {
        const int low = At(f, first + kBytesPerWord * k);
        const int high = At(f, first + kBytesPerWord * k + 1);
        mem.setWord(area, int(address + k), static_cast<quint16>(low | (high << 8)));
    }
}

}  // namespace

int DeviceCode(int area) { return area >= 0 && area < kAreaCount ? kDeviceCodes[area] : -1; }
// The reverse of DeviceCode; -1 stands for a code that belongs to no area, which answerPlc treats
// as a bad frame.
int AreaOfDeviceCode(int code) {
    for (int area = 0; area < kAreaCount; ++area)
        if (kDeviceCodes[area] == code) return area;
    return -1;
}

QByteArray SealReply(const QByteArray &headerAndData) {
    QByteArray reply = headerAndData;
    // The check bytes cover byte 1 to the end of what is there now.
    const quint32 sum = SumOf(reply, 1, reply.size() - 1);
    reply.append(static_cast<char>(Negated(sum)));
    reply.append(static_cast<char>(sum & kByteMask));
    return reply;
}

// Tests the check bytes alone, with the same range and formula as SealReply; the start byte and
// the length byte are not compared. Replies too short to hold anything between start and check
// bytes fail at once.
bool ReplyPassesChecks(const QByteArray &reply) {
    const int size = reply.size();
    if (size <= kCheckBytes + 1) return false;
    const quint32 sum = SumOf(reply, 1, size - 3);
    return At(reply, size - 2) == Negated(sum) && At(reply, size - 1) == (sum & kByteMask);
}

// ---- PlcModel ----

PlcModel::PlcModel(bool tagged) : taggedFrames(tagged) {}

// Creates the memory on first use. Without tagged frames every number maps to key 0, so there is a
// single memory. The returned reference stays valid when more stations are added, as each memory
// is allocated separately.
Memory &PlcModel::station(int number) {
    const int key = taggedFrames ? number : 0;
    std::unique_ptr<Memory> &slot = memories[key];
    if (!slot) {
        slot = std::make_unique<Memory>();
        // Adding the key gives each station its own contents: seed 10 fills station 3 with 13. The
        // hook runs after the fill, so what it sets is not overwritten.
        if (filled) slot->fill(fillSeed + static_cast<quint32>(key));
        if (newStationHook) newStationHook(key, *slot);
    }
    return *slot;
}

QList<int> PlcModel::stations() const {
    QList<int> numbers;
    for (const auto &entry : memories) numbers.append(entry.first);
    return numbers;
}

// Unlike station(), this never creates a memory; null means that the station has not been used
// yet.
const Memory *PlcModel::findStation(int number) const {
    const auto it = memories.find(taggedFrames ? number : 0);
    return it == memories.end() ? nullptr : it->second.get();
}

// Refills the stations that already exist, replacing what was written to them, and keeps the seed
// for those created later.
void PlcModel::setFillSeed(quint32 seed) {
    filled = true;
    fillSeed = seed;
    for (auto &entry : memories) entry.second->fill(seed + static_cast<quint32>(entry.first));
}

// Affects only stations created from now on; the hook is not called for existing ones.
void PlcModel::setNewStationHook(std::function<void(int, Memory &)> hook) {
    newStationHook = std::move(hook);
}

QByteArray PlcModel::readWords(int number, int area, qint64 startWord, qint64 words, quint8 h2, quint8 h3) {
    const QByteArray reply = ReadWords(station(number), area, startWord, words, h2, h3);
    // Records the range only for a read that is really answered. It is kept in bytes, so word
    // positions are multiplied first.
    if (!reply.isEmpty())
        lastRead = {taggedFrames ? number : 0, area, startWord * kBytesPerWord, words * kBytesPerWord};
    return reply;
}

// Each frame raises receivedCount and exactly one of the other two counters. lastRead is cleared
// first, so after a write or a rejected frame it does not still show an earlier read.
QByteArray PlcModel::answer(const QByteArray &frame) {
    ++receivedCount;
    lastRead = ReadRange{};
    const QByteArray reply = taggedFrames ? answerTagged(frame) : answerPlc(frame);
    if (reply.isEmpty())
        ++rejectedCount;
    else
        ++answeredCount;
    return reply;
}

// Each return of an empty array leaves the frame unanswered, and all checks of a write come before
// memory is touched, so a refused write changes nothing.
QByteArray PlcModel::answerPlc(const QByteArray &f) {
    if (!PlcEnvelopeOk(f)) return {};
    const int area = AreaOfDeviceCode(At(f, kPlcDeviceByte));
    if (area < 0) return {};
    const quint8 op = At(f, kPlcOpByte);
    const quint8 kind = At(f, kPlcKindByte);
    const int address = Le16(f, kPlcAddressByte);
    if (op == kOpRead && kind == kKindWords) {
        // A read request carries no data, so anything beyond the fixed size is refused.
        if (f.size() != kPlcFixedSize) return {};
        return readWords(0, area, address, Le16(f, kPlcCountByte), 0, 0);
    }
    if (op == kOpWrite && kind == kKindWords) {
        const int count = Le16(f, kPlcCountByte);
        // The count in the frame must match the data that really came, otherwise StoreWords would
        // read past the data into the check bytes or beyond.
        if (!IsWordArea(area) || f.size() != kPlcFixedSize + kBytesPerWord * count) return {};
        if (!InArea(address, count, kAreaSizes[area])) return {};
        StoreWords(station(0), area, address, f, kPlcHeaderSize, count);
        return WriteAck(0, 0);
    }
    if (op == kOpWrite && kind == kKindBit) {
        const int bitNumber = At(f, kPlcBitByte);
        const int value = At(f, kPlcValueByte);
        // Here the address counts bytes of points and the bit number selects one within: with
        // eight points per byte, address 5 and bit 3 give point 43.
        const qint64 point = qint64(address) * kPointsPerByte + bitNumber;
        if (!IsBitArea(area) || f.size() != kPlcFixedSize || bitNumber > kBitsPerByteMax || value > 1)
            return {};
        if (!InArea(point, 1, kAreaSizes[area])) return {};
        station(0).setBit(area, int(point), value == 1);
        return WriteAck(0, 0);
    }
    return {};
}

QByteArray PlcModel::answerTagged(const QByteArray &f) {
    if (!TaggedEnvelopeOk(f)) return {};
    const int area = Be16(f, kTagAreaByte);
    if (area >= kAreaCount) return {};
    const quint8 direction = At(f, kTagDirectionByte);
    // The station and origin go back in bytes 2 and 3 of the reply, where a PLC reply has zeros,
    // so the requester can tell whose answer it is.
    const quint8 number = At(f, kTagStationByte);
    const quint8 origin = At(f, kTagOriginByte);
    const qint64 address = Be32(f, kTagAddressByte);
    const int count = Be16(f, kTagCountByte);
    const int dataBytes = f.size() - kTagFixedSize;
    if (direction == kOpRead) {
        if (dataBytes != 0) return {};
        // Word areas are addressed by word and are checked here in words; bit areas rely on the
        // byte check in ReadWords.
        if (IsWordArea(area)) {
            if (!InArea(address, count, kAreaSizes[area])) return {};
            return readWords(number, area, address, count, number, origin);
        }
        // Rounds down to the word that holds the first point, so the reply begins at that word's
        // first point and not at the requested one. With sixteen points per word, address 35
        // starts the reply at point 32.
        return readWords(number, area, address / kPointsPerWord, count / 2 + 1, number, origin);
    }
    if (direction != kOpWrite || !InArea(address, count, kAreaSizes[area])) return {};
    if (IsWordArea(area)) {
        if (dataBytes != kBytesPerWord * count) return {};
        StoreWords(station(number), area, address, f, kTagHeaderSize, count);
    } else {
        // Bit values come one byte per point, so the data size equals the count, unlike the two
        // bytes per word above. A byte of 1 sets the point and any other value clears it.
        if (dataBytes != count) return {};
        Memory &mem = station(number);
        for (int i = 0; i < count; ++i) mem.setBit(area, int(address + i), At(f, kTagHeaderSize + i) == 1);
    }
    return WriteAck(number, origin);
}

}  // namespace plcsim
