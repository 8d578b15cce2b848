// A driver, its settings and the PLC model on one link, for the end-to-end
// tests of writes, one-time reads, several stations and the host callback:
// the callback's record of what it heard, memory comparisons and the fixture.
#pragma once

#include "driver/settings.h"
#include "driver/entry_points.h"
#include "engine/engine.h"
#include "image/image.h"
#include "lists/lists.h"
#include "tests/engine/engine_test_support.h"
#include "tests/support/plc_link.h"
#include "tools/plcsim/plc_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace linkfixture {

using namespace linktest;

inline constexpr quint32 kSeed = 11;
inline constexpr int kOwnerKind = 4;
inline constexpr int kCutIntoPieces = 0;  // AddListOnceReadVar: cut the range into pieces
inline constexpr int kAnyOwnerId = -1;
inline constexpr int kNotifyCompleted = 1;
inline constexpr int kNotifyFailed = 2;
inline constexpr int kEmptyReplyDropCode = 40 + 1 + kOwnerKind;  // empty reply, frame dropped
inline constexpr int kStations[] = {1, 2, 3};
inline constexpr int kMaxDifferencesShown = 8;

// What the host's callback heard, in order.
struct Notification {
    int notifyId, ownerKind, ownerId, status;
};

inline bool operator==(const Notification &a, const Notification &b) {
    return a.notifyId == b.notifyId && a.ownerKind == b.ownerKind && a.ownerId == b.ownerId &&
           a.status == b.status;
}

inline void PrintTo(const Notification &n, std::ostream *os) {
    *os << "{" << n.notifyId << ", " << n.ownerKind << ", " << n.ownerId << ", status " << n.status << "}";
}

inline std::vector<Notification> heard;

inline void RecordNotification(qint32 notifyId, qint32 ownerKind, qint32 ownerId, qint32 status) {
    heard.push_back({notifyId, ownerKind, ownerId, status});
}

// Word values with every bit flipped, so that a word that did not arrive shows.
inline QByteArray Complement(const QByteArray &plcValues) {
    QByteArray flipped = plcValues;
    for (int i = 0; i < flipped.size(); ++i) flipped[i] = char(~quint8(flipped.at(i)));
    return flipped;
}

// Point values (one byte of 0 or 1 each) flipped.
inline QByteArray BitComplement(const QByteArray &plcPoints) {
    QByteArray flipped = plcPoints;
    for (int i = 0; i < flipped.size(); ++i) flipped[i] = char(flipped.at(i) == 1 ? 0 : 1);
    return flipped;
}

// Puts host bytes (low byte first per word) into a memory, as a PLC that
// obeyed the write would hold them.
inline void Apply(plcsim::Memory &memory, const Variable &v, const QByteArray &values) {
    for (int i = 0; i < v.count; ++i) {
        if (plcsim::IsBitArea(v.area)) {
            memory.setBit(v.area, v.address + i, values.at(i) == 1);
        } else {
            const int low = quint8(values.at(2 * i)), high = quint8(values.at(2 * i + 1));
            memory.setWord(v.area, v.address + i, quint16((high << 8) | low));
        }
    }
}

// Where two memories differ, as "area A byte I: actual vs expected" lines.
inline std::string Differences(const plcsim::Memory &actual, const plcsim::Memory &expected) {
    std::string text;
    int shown = 0;
    for (int area = 0; area < plcsim::kAreaCount; ++area) {
        for (int i = 0; i < plcsim::AreaBytes(area) && shown < kMaxDifferencesShown; ++i) {
            if (actual.byte(area, i) == expected.byte(area, i)) continue;
            text += "area " + std::to_string(area) + " byte " + std::to_string(i) + ": " +
                    std::to_string(actual.byte(area, i)) + " instead of " +
                    std::to_string(expected.byte(area, i)) + "\n";
            ++shown;
        }
    }
    return text;
}

// The host's record of a one-time read of a variable, for the cutting path.
inline VarInfo OnceReadOf(const Variable &v, int ownerId, int localTag) {
    VarInfo r;
    r.ownerKind = kOwnerKind;
    r.ownerId = ownerId;
    r.originTag = localTag;
    r.name = v.name;
    r.addressText = v.text;
    r.area = v.area;
    r.station = v.station;
    r.count = v.count;
    return r;
}

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override { heard.clear(); }

    void Configure(const LinkMode &mode, int blockLimit) {
        info.frameMode = mode.frameMode;
        info.multiStation = mode.multiStation;
        info.blockLimit = blockLimit;
        info.defaultStation = kDefaultStation;
        info.runMode = velmora::kRunModeOnline;
        velmora::SetComInfo(*drv, &info);
        velmora::RegistCallBackFuncIntf(*drv, RecordNotification);
        plc = std::make_unique<plcsim::PlcModel>(mode.frameMode != 0);
        plc->setFillSeed(kSeed);
        host = std::make_unique<Host>(*drv, *plc);
    }

    bool MultiStation() const { return info.multiStation != 0; }
    // The station a request for `station` goes to: its own only with several.
    int StationOf(int station) const { return MultiStation() ? station : kDefaultStation; }

    void Register(const std::vector<Variable> &variables) {
        vars = variables;
        ASSERT_GT(RegisterVariables(*drv, vars, descs), 0);
    }

    // Exchanges until no write or one-time read waits; every reply must be accepted.
    void ServePendingWork() {
        const int limit =
            8 * (velmora::WriteList(drv->lists).size() + velmora::OnceReadList(drv->lists).size()) + 16;
        for (int i = 0; i < limit && !(velmora::WriteList(drv->lists).isEmpty() &&
                                       velmora::OnceReadList(drv->lists).isEmpty());
             ++i) {
            const Host::Exchange ex = host->Run();
            if (!ex.sent) continue;
            ASSERT_EQ(ex.code, 1) << "frame " << Hex(ex.frame) << "\nreply " << Hex(ex.reply);
        }
        ASSERT_TRUE(velmora::WriteList(drv->lists).isEmpty()) << "writes left over";
        ASSERT_TRUE(velmora::OnceReadList(drv->lists).isEmpty()) << "one-time reads left over";
    }

    int Write(const Variable &v, const QByteArray &values) {
        return velmora::SetRegisterData(*drv, &v.name, v.area, &v.text, v.station, &values, v.count, 0,
                                        kAnyOwnerId);
    }

    QByteArray HostRead(const Variable &v) {
        QByteArray out;
        EXPECT_EQ(velmora::GetRegisterData(*drv, v.area, &v.text, v.station, &out, v.count), 1);
        return out;
    }

    // What GetRegisterData gives for values read from the PLC.
    QByteArray ReadBack(const Variable &v) { return PlcValues(*plc, v, MultiStation()); }

    VarInfo OnceReadRequest(const Variable &v, int ownerId) { return OnceReadOf(v, ownerId, info.localTag); }

    std::unique_ptr<Velmora> drv = std::make_unique<Velmora>();
    ComInfo info = enginetest::DefaultInfo();
    std::unique_ptr<plcsim::PlcModel> plc;
    std::unique_ptr<Host> host;
    std::vector<Variable> vars;
    std::vector<HostVarDesc> descs;
};

}  // namespace linkfixture
