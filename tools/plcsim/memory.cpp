// One station's memory: the area table and the bytes behind every area, and
// the memory as text for --dump.
#include "tools/plcsim/plc_model.h"

#include "tools/plcsim/random.h"
#include "tools/plcsim/wire.h"

namespace plcsim {

using namespace wire;

int AreaSize(int area) { return area >= 0 && area < kAreaCount ? kAreaSizes[area] : 0; }
bool IsBitArea(int area) { return area >= 0 && area < kFirstWordArea; }
bool IsWordArea(int area) { return area >= kFirstWordArea && area < kAreaCount; }
int AreaBytes(int area) {
    if (IsBitArea(area)) return kAreaSizes[area] / kPointsPerByte;
    return IsWordArea(area) ? kAreaSizes[area] * kBytesPerWord : 0;
}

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
