// Small builders for the request list tests: settings records, host variable
// lists, and a compact view of list entries that prints well on failure.
#pragma once

#include "driver/velmora.h"

#include <memory>
#include <ostream>
#include <vector>

namespace listtest {

constexpr int kDefaultStation = 3;
constexpr int kFrameMode = 1;
constexpr int kLocalTag = 0x21;

inline ComInfo MakeInfo(int blockLimit, bool multiStation) {
    ComInfo info{};
    info.blockLimit = blockLimit;
    info.defaultStation = kDefaultStation;
    info.multiStation = multiStation ? 1 : 0;
    info.frameMode = kFrameMode;
    info.localTag = kLocalTag;
    return info;
}

// A driver object with the given settings record attached.
inline std::unique_ptr<Velmora> MakeDriver(ComInfo &info) {
    auto drv = std::make_unique<Velmora>();
    velmora::SetComInfo(*drv, &info);
    return drv;
}

// One host variable as the tests state it.
struct Var {
    int area;
    const char *addressText;
    int count;
    int station = 0;
    const char *name = "v";
};

// Owns the host's records and the list of pointers to them.
class HostList {
public:
    explicit HostList(const std::vector<Var> &vars) {
        for (const Var &v : vars) {
            auto desc = std::make_unique<HostVarDesc>();
            desc->area = quint8(v.area);
            desc->station = quint8(v.station);
            desc->addressText = QString::fromLatin1(v.addressText);
            desc->name = QString::fromLatin1(v.name);
            desc->count = v.count;
            pointers.append(desc.get());
            records.push_back(std::move(desc));
        }
    }
    QList<HostVarDesc *> pointers;

private:
    std::vector<std::unique_ptr<HostVarDesc>> records;
};

// The place an entry names: area, address, count and station.
struct Place {
    int area;
    int address;
    int count;
    int station;
};

inline bool operator==(const Place &a, const Place &b) {
    return a.area == b.area && a.address == b.address && a.count == b.count && a.station == b.station;
}

inline std::ostream &operator<<(std::ostream &out, const Place &p) {
    return out << "{area " << p.area << ", address " << p.address << ", count " << p.count << ", station "
               << p.station << "}";
}

inline std::vector<Place> PlacesOf(const QList<VarInfo> &list) {
    std::vector<Place> places;
    for (const VarInfo &v : list) places.push_back({v.area, v.address, v.count, v.station});
    return places;
}

}  // namespace listtest
