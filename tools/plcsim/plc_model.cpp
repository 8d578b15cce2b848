// The PLC's memory and its answers to PLC frames and tagged frames.
#include "tools/plcsim/plc_model.h"

#include "tools/plcsim/random.h"

namespace plcsim {

namespace {

// Points (bit areas) or words (word areas), by area code.
constexpr int kAreaSizes[kAreaCount] = {2048, 2048, 4096, 33280, 4096, 1024, 1024, 8192, 33280, 1024, 1024};
// Device code of each area on the wire.
constexpr int kDeviceCodes[kAreaCount] = {0x01, 0x00, 0x02, 0x06, 0x03, 0x04, 0x05, 0x0C, 0x0F, 0x0A, 0x0B};

constexpr int kPointsPerByte = 8;
constexpr int kPointsPerWord = 16;
constexpr int kBytesPerWord = 2;
constexpr int kByteMask = 0xFF;
constexpr int kLargestWordArea = 33280;
constexpr int kSpareBitAreaWords = 1;

// PLC frames: start byte, field offsets and the two frame kinds' type bytes.
constexpr quint8 kStartByte = 0x7E;
constexpr int kPlcHeaderSize = 11;  // bytes 0..10, before values and check bytes
constexpr int kPlcFixedSize = 13;   // header and the two check bytes
constexpr int kPlcOpByte = 4;       // 0 read, 1 write
constexpr int kPlcKindByte = 5;     // 0 read or word write, 2 bit write
constexpr int kPlcDeviceByte = 6;
constexpr int kPlcAddressByte = 7;
constexpr int kPlcCountByte = 9;
constexpr int kPlcBitByte = 9;
constexpr int kPlcValueByte = 10;
constexpr quint8 kOpRead = 0;
constexpr quint8 kOpWrite = 1;
constexpr quint8 kKindWords = 0;
constexpr quint8 kKindBit = 2;
constexpr int kBitsPerByteMax = 7;

// Tagged frames: field offsets; a frame is its 21 header bytes, data, a sum.
constexpr int kTagDirectionByte = 2;
constexpr int kTagOriginByte = 3;
constexpr int kTagStationByte = 4;
constexpr int kTagAreaByte = 5;
constexpr int kTagAddressByte = 7;
constexpr int kTagCountByte = 11;
constexpr int kTagHeaderSize = 21;
constexpr int kTagFixedSize = 22;
constexpr int kTagSizeKnownAt = 13;  // bytes needed to know a tagged frame's size

// Replies: 7 header bytes before read data, 5 in a write acknowledgement.
constexpr int kReadReplyHeader = 7;
constexpr int kWriteReplyHeader = 5;
constexpr int kCheckBytes = 2;
constexpr int kLengthBias = 2;  // the length byte counts the bytes after byte 1

quint8 At(const QByteArray &bytes, int index) {
    return index >= 0 && index < bytes.size() ? static_cast<quint8>(bytes.at(index)) : 0;
}

int Le16(const QByteArray &bytes, int index) { return At(bytes, index) | (At(bytes, index + 1) << 8); }
int Be16(const QByteArray &bytes, int index) { return (At(bytes, index) << 8) | At(bytes, index + 1); }
quint32 Be32(const QByteArray &bytes, int index) {
    return (static_cast<quint32>(Be16(bytes, index)) << 16) | static_cast<quint32>(Be16(bytes, index + 2));
}

// Unsigned sum of bytes first..last.
quint32 SumOf(const QByteArray &bytes, int first, int last) {
    quint32 sum = 0;
    for (int i = first; i <= last; ++i) sum += At(bytes, i);
    return sum;
}

quint8 Negated(quint32 sum) { return static_cast<quint8>((256 - sum % 256) % 256); }

// A PLC frame's envelope: start byte, length byte, zero bytes and check bytes.
bool PlcEnvelopeOk(const QByteArray &f) {
    const int size = f.size();
    if (size < kPlcFixedSize || At(f, 0) != kStartByte) return false;
    if (At(f, 1) != ((size - kLengthBias) & kByteMask) || At(f, 2) != 0 || At(f, 3) != 0) return false;
    const quint32 sum = SumOf(f, 1, size - 3);
    return At(f, size - 2) == Negated(sum) && At(f, size - 1) == ((sum - 1) & kByteMask);
}

bool TaggedEnvelopeOk(const QByteArray &f) {
    const int size = f.size();
    if (size < kTagFixedSize || At(f, 0) != (size & kByteMask)) return false;
    return At(f, size - 1) == (SumOf(f, 0, size - 2) & kByteMask);
}

// Byte range [first, first + count) inside an area of `bytes` bytes.
bool InArea(qint64 first, qint64 count, qint64 limit) {
    return first >= 0 && count >= 0 && first + count <= limit;
}

QByteArray ReadReply(const Memory &mem, int area, qint64 firstByte, qint64 byteCount, quint8 h2, quint8 h3) {
    QByteArray reply;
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
// Bit areas answer up to one spare word past their end, read as zeros: the
// driver's whole-word reads of an area's last bytes ask for one word more.
QByteArray ReadWords(const Memory &mem, int area, qint64 startWord, qint64 words, quint8 h2, quint8 h3) {
    const qint64 limit = AreaBytes(area) + (IsBitArea(area) ? kSpareBitAreaWords * kBytesPerWord : 0);
    if (!InArea(startWord * kBytesPerWord, words * kBytesPerWord, limit)) return {};
    return ReadReply(mem, area, startWord * kBytesPerWord, words * kBytesPerWord, h2, h3);
}

// Word values low byte first from `first`, into words address.. of the area.
void StoreWords(Memory &mem, int area, qint64 address, const QByteArray &f, int first, int count) {
    for (int k = 0; k < count; ++k) {
        const int low = At(f, first + kBytesPerWord * k);
        const int high = At(f, first + kBytesPerWord * k + 1);
        mem.setWord(area, int(address + k), static_cast<quint16>(low | (high << 8)));
    }
}

}  // namespace

int AreaSize(int area) { return area >= 0 && area < kAreaCount ? kAreaSizes[area] : 0; }
bool IsBitArea(int area) { return area >= 0 && area < kFirstWordArea; }
bool IsWordArea(int area) { return area >= kFirstWordArea && area < kAreaCount; }
int AreaBytes(int area) {
    if (IsBitArea(area)) return kAreaSizes[area] / kPointsPerByte;
    return IsWordArea(area) ? kAreaSizes[area] * kBytesPerWord : 0;
}

int DeviceCode(int area) { return area >= 0 && area < kAreaCount ? kDeviceCodes[area] : -1; }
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

bool ReplyPassesChecks(const QByteArray &reply) {
    const int size = reply.size();
    if (size <= kCheckBytes + 1) return false;
    const quint32 sum = SumOf(reply, 1, size - 3);
    return At(reply, size - 2) == Negated(sum) && At(reply, size - 1) == (sum & kByteMask);
}

// ---- Memory ----

Memory::Memory() {
    for (int area = 0; area < kFirstWordArea; ++area) bits[area].assign(AreaBytes(area), 0);
    for (int area = kFirstWordArea; area < kAreaCount; ++area)
        words[area - kFirstWordArea].assign(kAreaSizes[area], 0);
}

bool Memory::bit(int area, int point) const {
    if (!IsBitArea(area) || point < 0 || point >= kAreaSizes[area]) return false;
    return (bits[area][point / kPointsPerByte] >> (point % kPointsPerByte)) & 1;
}

void Memory::setBit(int area, int point, bool on) {
    if (!IsBitArea(area) || point < 0 || point >= kAreaSizes[area]) return;
    quint8 &b = bits[area][point / kPointsPerByte];
    const quint8 mask = static_cast<quint8>(1u << (point % kPointsPerByte));
    b = on ? static_cast<quint8>(b | mask) : static_cast<quint8>(b & ~mask);
}

quint16 Memory::word(int area, int address) const {
    if (!IsWordArea(area) || address < 0 || address >= kAreaSizes[area]) return 0;
    return words[area - kFirstWordArea][address];
}

void Memory::setWord(int area, int address, quint16 value) {
    if (!IsWordArea(area) || address < 0 || address >= kAreaSizes[area]) return;
    words[area - kFirstWordArea][address] = value;
}

quint8 Memory::byte(int area, int index) const {
    if (index < 0 || index >= AreaBytes(area)) return 0;
    if (IsBitArea(area)) return bits[area][index];
    const quint16 w = words[area - kFirstWordArea][index / kBytesPerWord];
    return static_cast<quint8>(index % kBytesPerWord == 0 ? w >> 8 : w & kByteMask);
}

void Memory::setByte(int area, int index, quint8 value) {
    if (index < 0 || index >= AreaBytes(area)) return;
    if (IsBitArea(area)) {
        bits[area][index] = value;
        return;
    }
    quint16 &w = words[area - kFirstWordArea][index / kBytesPerWord];
    w = index % kBytesPerWord == 0 ? static_cast<quint16>((w & kByteMask) | (value << 8))
                                   : static_cast<quint16>((w & 0xFF00) | value);
}

void Memory::fill(quint32 seed) {
    Random random(seed);
    for (int area = 0; area < kAreaCount; ++area) {
        const int bytes = AreaBytes(area);
        for (int i = 0; i < bytes; ++i) setByte(area, i, static_cast<quint8>(random.next() & kByteMask));
    }
}

// ---- PlcModel ----

PlcModel::PlcModel(bool tagged) : taggedFrames(tagged) {}

Memory &PlcModel::station(int number) {
    const int key = taggedFrames ? number : 0;
    std::unique_ptr<Memory> &slot = memories[key];
    if (!slot) {
        slot = std::make_unique<Memory>();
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

const Memory *PlcModel::findStation(int number) const {
    const auto it = memories.find(taggedFrames ? number : 0);
    return it == memories.end() ? nullptr : it->second.get();
}

void PlcModel::setFillSeed(quint32 seed) {
    filled = true;
    fillSeed = seed;
    for (auto &entry : memories) entry.second->fill(seed + static_cast<quint32>(entry.first));
}

void PlcModel::setNewStationHook(std::function<void(int, Memory &)> hook) {
    newStationHook = std::move(hook);
}

QByteArray PlcModel::readWords(int number, int area, qint64 startWord, qint64 words, quint8 h2, quint8 h3) {
    const QByteArray reply = ReadWords(station(number), area, startWord, words, h2, h3);
    if (!reply.isEmpty()) lastRead = {taggedFrames ? number : 0, area, startWord * kBytesPerWord, words * kBytesPerWord};
    return reply;
}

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

QByteArray PlcModel::answerPlc(const QByteArray &f) {
    if (!PlcEnvelopeOk(f)) return {};
    const int area = AreaOfDeviceCode(At(f, kPlcDeviceByte));
    if (area < 0) return {};
    const quint8 op = At(f, kPlcOpByte);
    const quint8 kind = At(f, kPlcKindByte);
    const int address = Le16(f, kPlcAddressByte);
    if (op == kOpRead && kind == kKindWords) {
        if (f.size() != kPlcFixedSize) return {};
        return readWords(0, area, address, Le16(f, kPlcCountByte), 0, 0);
    }
    if (op == kOpWrite && kind == kKindWords) {
        const int count = Le16(f, kPlcCountByte);
        if (!IsWordArea(area) || f.size() != kPlcFixedSize + kBytesPerWord * count) return {};
        if (!InArea(address, count, kAreaSizes[area])) return {};
        StoreWords(station(0), area, address, f, kPlcHeaderSize, count);
        return WriteAck(0, 0);
    }
    if (op == kOpWrite && kind == kKindBit) {
        const int bitNumber = At(f, kPlcBitByte);
        const int value = At(f, kPlcValueByte);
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
    const quint8 number = At(f, kTagStationByte);
    const quint8 origin = At(f, kTagOriginByte);
    const qint64 address = Be32(f, kTagAddressByte);
    const int count = Be16(f, kTagCountByte);
    const int dataBytes = f.size() - kTagFixedSize;
    if (direction == kOpRead) {
        if (dataBytes != 0) return {};
        if (IsWordArea(area)) {
            if (!InArea(address, count, kAreaSizes[area])) return {};
            return readWords(number, area, address, count, number, origin);
        }
        return readWords(number, area, address / kPointsPerWord, count / 2 + 1, number, origin);
    }
    if (direction != kOpWrite || !InArea(address, count, kAreaSizes[area])) return {};
    if (IsWordArea(area)) {
        if (dataBytes != kBytesPerWord * count) return {};
        StoreWords(station(number), area, address, f, kTagHeaderSize, count);
    } else {
        if (dataBytes != count) return {};
        Memory &mem = station(number);
        for (int i = 0; i < count; ++i) mem.setBit(area, int(address + i), At(f, kTagHeaderSize + i) == 1);
    }
    return WriteAck(number, origin);
}

// ---- Stream framing ----

namespace {

// PLC frames: -1 as soon as a header byte rules out a frame start.
int PlcFrameSize(const QByteArray &b) {
    const int n = b.size();
    if (n == 0) return 0;
    if (At(b, 0) != kStartByte) return -1;
    if ((n > 2 && At(b, 2) != 0) || (n > 3 && At(b, 3) != 0)) return -1;
    if (n > kPlcOpByte && At(b, kPlcOpByte) > kOpWrite) return -1;
    if (n > kPlcKindByte) {
        const quint8 op = At(b, kPlcOpByte), kind = At(b, kPlcKindByte);
        if (kind != kKindWords && !(op == kOpWrite && kind == kKindBit)) return -1;
    }
    if (n < kPlcHeaderSize) return 0;
    if (At(b, kPlcOpByte) == kOpWrite && At(b, kPlcKindByte) == kKindWords) {
        const int count = Le16(b, kPlcCountByte);
        return count > kLargestWordArea ? -1 : kPlcFixedSize + kBytesPerWord * count;
    }
    return kPlcFixedSize;
}

// Tagged frames carry their length in byte 0 (low 8 bits), and in their
// direction, area and count; all must agree.
int TaggedFrameSize(const QByteArray &b) {
    const int n = b.size();
    if (n == 0) return 0;
    if (n > kTagDirectionByte && At(b, kTagDirectionByte) > kOpWrite) return -1;
    if (n > kTagAreaByte + 1 && Be16(b, kTagAreaByte) >= kAreaCount) return -1;
    if (n < kTagSizeKnownAt) return 0;
    const int area = Be16(b, kTagAreaByte);
    const int count = Be16(b, kTagCountByte);
    int size = kTagFixedSize;
    if (At(b, kTagDirectionByte) == kOpWrite) {
        if (count > kAreaSizes[area]) return -1;
        size += IsWordArea(area) ? kBytesPerWord * count : count;
    }
    return At(b, 0) == (size & kByteMask) ? size : -1;
}

}  // namespace

int PlcModel::frameSize(const QByteArray &buffer, bool tagged) {
    return tagged ? TaggedFrameSize(buffer) : PlcFrameSize(buffer);
}

// ---- Dump ----

QByteArray DumpText(const PlcModel &model) {
    QByteArray text;
    for (int number : model.stations()) {
        const Memory *mem = model.findStation(number);
        for (int area = 0; area < kAreaCount; ++area) {
            QByteArray bytes(AreaBytes(area), '\0');
            for (int i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(mem->byte(area, i));
            text += "station " + QByteArray::number(number) + " area " + QByteArray::number(area) + ' ' +
                    bytes.toHex() + '\n';
        }
    }
    return text;
}

}  // namespace plcsim
