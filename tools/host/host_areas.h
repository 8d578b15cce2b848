// What a host knows of the PLC's memory, kept here as a panel keeps it: the
// areas, their sizes, the address text of a point, and the units in which the
// requests at the host boundary count.
#pragma once

#include "driver/host_records.h"

#include <QString>

namespace velmora_host {

constexpr int kAreaCount = 11;
constexpr int kLastArea = 10;
constexpr int kFirstWordArea = 7;
constexpr int kPointsPerByte = 8;
constexpr int kHighAddressBase = 0x8000;  // areas 3 and 8 are written from 8000

// Points (bits) or words per area 0..10.
constexpr int kAreaSize[kAreaCount] = {2048, 2048, 4096, 33280, 4096, 1024, 1024, 8192, 33280, 1024, 1024};

constexpr bool IsValidArea(int area) { return area >= 0 && area <= kLastArea; }
constexpr bool IsBitArea(int area) { return area >= 0 && area < kFirstWordArea; }
constexpr bool AddressedFrom8000(int area) { return area == 3 || area == 8; }

// The address text of a point or word, in the form the host types it.
inline QString AddressText(int area, int address) {
    return QString::number(address + (AddressedFrom8000(area) ? kHighAddressBase : 0), 16).toUpper();
}

// The address as every output shows it: hexadecimal, marked so ("0x8100").
inline QString MarkedAddress(int area, int address) { return "0x" + AddressText(area, address); }

// An address text as typed, with or without the "0x" mark, in the driver's form.
inline QString UnmarkedAddress(const QString &typed) {
    return typed.startsWith("0x", Qt::CaseInsensitive) ? typed.mid(2) : typed;
}

// The points (or words) a request of a frame covers, first and one past the
// last: a read of a bit area asks for count / 2 + 1 whole 16-point words from
// the one that holds its first point (count is in bytes of 8 points), write
// requests of bit areas count points, word areas count words.
struct PointSpan {
    int first = 0;
    int end = 0;
};

constexpr int kPointsPerReadWord = 16;

inline PointSpan SpanOf(const VarInfo &request) {
    const bool bitRead = IsBitArea(request.area) && request.direction == velmora::kDirectionRead;
    if (!bitRead) return {request.address, request.address + request.count};
    if (request.address < 0 || request.count < 0)
        return {request.address, request.address + request.count * kPointsPerByte};
    const qint64 first = qint64(request.address) / kPointsPerReadWord * kPointsPerReadWord;
    const qint64 end = first + (qint64(request.count) / 2 + 1) * kPointsPerReadWord;
    return {int(first), int(qMin<qint64>(end, kAreaSize[request.area]))};
}

}  // namespace velmora_host
