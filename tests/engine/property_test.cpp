// Random schedules of host calls and loop turns against the PLC model: several
// stations, both frame families, rebuilt read lists, host calls between
// ComCommunication and DataCom, overlapping writes of random ranges and
// damaged replies. Whatever the schedule:
// - every one-time read that was queued is told exactly once, one that was
//   refused never, and status 1 comes only when every word of it in the image
//   is the PLC's;
// - the PLC holds, for every point, the newest write that reached it (no
//   older write overtakes a newer one), and nothing else of its memory changes;
// - no image value outside what was read or written changes;
// - once the PLC acknowledges a write, the image shows its values at every
//   point that no newer write or read changed since, also for writes queued
//   (with SetRegisterData or AddListWriteVar) just after a dropped frame;
// - the queues and the station cache stay bounded.
// VELMORA_PROPERTY_TURNS (total loop turns, default kDefaultTurns) and
// VELMORA_PROPERTY_SEED (the first schedule's seed) choose the run; with
// --gtest_output=xml:FILE the run's figures (exchanges, drops, writes queued
// just after drops, points checked) are recorded there.
#include "tests/engine/link_fixture.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace linktest;
using namespace linkfixture;

constexpr long kDefaultTurns = 6000;
constexpr long kTurnsPerSchedule = 2000;
constexpr int kStationsInUse[] = {1, 2, 3};
constexpr int kQueueCap = 1024;
constexpr int kLargestWriteCall = 40;
constexpr int kAccepted = 1;           // DataCom's code of an accepted reply
constexpr int kForeignAccepted = 100;  // and of a foreign one that was decoded

// Where each kind of request goes, so that what the image must show stays
// known: one-time reads of ranges that nothing else touches, writes that
// overlap each other and cyclic reads that read some of them back.
constexpr int kOnceWordArea = 7, kOnceWords = 1024;
constexpr int kOnceBitArea = 2, kOncePoints = 896;
constexpr int kWriteWordArea = 9, kWriteWords = 256;
constexpr int kWriteBitArea = 1, kWritePoints = 256;
constexpr int kCyclicWordArea = 8, kCyclicWords = 2048;

long FromEnvironment(const char *name, long fallback) {
    const char *text = std::getenv(name);
    return text && *text ? std::strtol(text, nullptr, 10) : fallback;
}

// A write as it went out on the wire: the host's call number, its points
// and their values.
struct PointKey {
    int station, area, point;
    bool operator<(const PointKey &o) const {
        return std::tie(station, area, point) < std::tie(o.station, o.area, o.point);
    }
};
struct Applied {
    int call;
    int value;  // bit 0/1, or the word
};

struct OnceRead {
    Variable v;
    int told = 0;
};

std::map<int, OnceRead> *onceReads = nullptr;
Velmora *driverForCallback = nullptr;
plcsim::PlcModel *plcForCallback = nullptr;
int badCompletions = 0;

// Told of a one-time read: it must be one that was queued, told for the
// first time, and if completed, its words in the image are the PLC's.
void Told(qint32, qint32, qint32 ownerId, qint32 status) {
    const auto found = onceReads->find(ownerId);
    if (found == onceReads->end()) {
        ++badCompletions;
        return;
    }
    OnceRead &r = found->second;
    ++r.told;
    if (status != kNotifyCompleted) return;
    QByteArray out;
    velmora::GetRegisterData(*driverForCallback, r.v.area, &r.v.text, r.v.station, &out, r.v.count);
    const bool highFirst = driverForCallback->comInfo.load()->multiStation != 0;
    if (out.left(PlcValues(*plcForCallback, r.v, highFirst).size()) !=
        PlcValues(*plcForCallback, r.v, highFirst))
        ++badCompletions;
}

// What a run went through, for the record of long runs.
struct Figures {
    long drops = 0;               // frames dropped after their retries
    long writesAfterDrops = 0;    // writes queued just after a drop
    long acknowledgedPoints = 0;  // points of acknowledged writes checked at once
    long shownPointsAtEnd = 0;    // points whose image value was known and checked at the end
};

class Schedule {
public:
    Schedule(quint64 seed, int modeIndex) : rnd(seed), mode(kLinkModes[modeIndex]) {
        info = enginetest::DefaultInfo();
        info.frameMode = mode.frameMode;
        info.multiStation = mode.multiStation;
        // Now and then one word or byte per piece, so that the one-time read
        // queue fills up and refuses reads.
        info.blockLimit = rnd.below(4) == 0 ? 1 : 1 + int(rnd.below(24));
        info.retryLimit = int(rnd.below(4));
        info.runMode = velmora::kRunModeOnline;
        velmora::SetComInfo(*drv, &info);
        velmora::RegistCallBackFuncIntf(*drv, Told);
        plc = std::make_unique<plcsim::PlcModel>(mode.frameMode != 0);
        plc->setFillSeed(quint32(seed));
        onceReads = &reads;
        driverForCallback = drv.get();
        plcForCallback = plc.get();
        for (int s : kStationsInUse) initial[s] = PlcMemory(*plc, s);
        Rebuild();
    }

    void Run(long turns) {
        for (long n = 0; n < turns; ++n) {
            if (rnd.below(3) == 0) HostCall();
            Turn(rnd.below(12) == 0);
            ASSERT_LE(velmora::OnceReadList(drv->lists).size(), kQueueCap);
            ASSERT_LE(velmora::WriteList(drv->lists).size(), kQueueCap + kLargestWriteCall);
        }
        Drain();
    }

    void Check() {
        EXPECT_EQ(badCompletions, 0) << "told of a read that was not queued, or completed with wrong words";
        for (const auto &entry : reads) {
            EXPECT_EQ(entry.second.told, 1)
                << "one-time read " << entry.first << " told " << entry.second.told;
        }
        for (int s : Stations()) {
            plcsim::Memory expected = initial[s];
            for (const auto &p : newest) {
                if (p.first.station != s) continue;
                if (plcsim::IsBitArea(p.first.area)) {
                    expected.setBit(p.first.area, p.first.point, p.second.value != 0);
                } else {
                    expected.setWord(p.first.area, p.first.point, quint16(p.second.value));
                }
            }
            EXPECT_EQ(Differences(PlcMemory(*plc, s), expected), "") << "station " << s;
            ExpectUntouchedImage(s);
        }
        if (MultiStation()) {
            EXPECT_LE(drv->image.stationCache.size(), stored.size()) << "entries only for what was stored";
        }
        EXPECT_EQ(unshownWrites, 0) << "acknowledged write values not shown at their acknowledgement";
        int wrong = 0;
        for (const auto &entry : shown) wrong += ShownValue(entry.first) != entry.second;
        figures.shownPointsAtEnd += long(shown.size());
        EXPECT_EQ(wrong, 0) << "points of " << shown.size()
                            << " not showing the newest acknowledged write or read";
    }

    long exchanges = 0;
    Figures figures;

private:
    bool MultiStation() const { return info.multiStation != 0; }
    std::vector<int> Stations() const {
        if (MultiStation()) return {std::begin(kStationsInUse), std::end(kStationsInUse)};
        return {kDefaultStation};
    }
    int StationOf(int station) const { return MultiStation() ? station : kDefaultStation; }
    int AnyStation() {
        return MultiStation() ? kStationsInUse[rnd.below(std::size(kStationsInUse))] : kDefaultStation;
    }

    // Points whose image value a read or write may set; bit reads reach
    // whole 16-point words and a byte beyond.
    void Touch(const Variable &v) {
        int first = v.address, last = v.address + v.count;
        if (plcsim::IsBitArea(v.area)) {
            first = first / 16 * 16;
            last = (last + 31) / 16 * 16;
        }
        for (int p = std::max(0, first); p < std::min(last, plcsim::AreaSize(v.area)); ++p)
            touched.insert({v.station, v.area, p});
    }

    Variable Range(int area, int limit, int maxCount) {
        const int count = 1 + int(rnd.below(quint32(maxCount)));
        const int first = int(rnd.below(quint32(limit - count + 1)));
        return MakeVariable(area, first, count, AnyStation());
    }

    void Rebuild() {
        std::vector<Variable> vars;
        const int n = 1 + int(rnd.below(5));
        for (int i = 0; i < n; ++i) {
            switch (rnd.below(3)) {
                case 0:
                    vars.push_back(Range(kCyclicWordArea, kCyclicWords, 60));
                    break;
                case 1:
                    vars.push_back(Range(kWriteWordArea, kWriteWords, 40));
                    break;
                default:
                    vars.push_back(Range(kWriteBitArea, kWritePoints, 40));
                    break;
            }
        }
        for (const Variable &v : vars) Touch(v);
        RegisterVariables(*drv, vars, descs);
    }

    // A write of random values, through SetRegisterData or, now and then, as
    // the host's own request to AddListWriteVar.
    bool Write() {
        const bool bits = rnd.below(2) == 0;
        const Variable v =
            bits ? Range(kWriteBitArea, kWritePoints, 12) : Range(kWriteWordArea, kWriteWords, 30);
        QByteArray values;
        for (int i = 0; i < v.count; ++i) {
            if (bits) {
                values.append(char(rnd.below(2)));
            } else {
                values.append(char(rnd.below(256))).append(char(rnd.below(256)));
            }
        }
        Touch(v);
        const int call = ++calls;
        if (rnd.below(3) == 0) {
            VarInfo request = enginetest::WriteRequest(v.area, v.address, values, StationOf(v.station));
            request.count = v.count;
            request.ownerId = call;
            request.originTag = info.localTag;
            if (velmora::AddListWriteVar(*drv, &request, 0) == 0) return false;
        } else if (velmora::SetRegisterData(*drv, &v.name, v.area, &v.text, v.station, &values, v.count, 0,
                                            call) == 0) {
            return false;
        }
        for (int i = 0; i < v.count; ++i) {
            const PointKey key{StationOf(v.station), v.area, v.address + i};
            newestQueued[key] = call;
            shown.erase(key);
            // While the link fails the values go into the image (or cache) at once.
            stored.insert({key.station, v.area, bits ? (v.address + i) / 8 : v.address + i});
        }
        return true;
    }

    void AskOnce() {
        const bool bits = rnd.below(3) == 0;
        const Variable v =
            bits ? Range(kOnceBitArea, kOncePoints, 100) : Range(kOnceWordArea, kOnceWords, 200);
        VarInfo request = OnceReadOf(v, ++onceIds, info.localTag);
        Touch(v);
        // Now and then another requester's read of the same range with the
        // same owner, before or after it: never to be told.
        const quint32 foreign = rnd.below(6);
        if (foreign == 0) AskForeign(v, onceIds);
        if (velmora::AddListOnceReadVar(*drv, &request, kCutIntoPieces) > 0) reads[onceIds] = {v, 0};
        if (foreign == 1) AskForeign(v, onceIds);
    }

    void AskForeign(const Variable &v, int ownerId) {
        VarInfo foreign = OnceReadOf(v, ownerId, enginetest::kForeignTag);
        velmora::AddListOnceReadVar(*drv, &foreign, kCutIntoPieces);
    }

    void HostCall() {
        switch (rnd.below(8)) {
            case 0:
                Rebuild();
                break;
            case 1:
            case 2:
                AskOnce();
                break;
            case 3: {
                QByteArray out;
                const Variable v = Range(kCyclicWordArea, kCyclicWords, 100);
                velmora::GetRegisterData(*drv, v.area, &v.text, v.station, &out, v.count);
                break;
            }
            default:
                Write();
                break;
        }
    }

    // One loop turn, maybe with host calls between the frame and its reply
    // and a damaged reply.
    void Turn(bool damaged, bool hostCalls = true) {
        const RequestFrame *frame = velmora::ComCommunication(*drv);
        if (!frame) return;
        ++exchanges;
        const bool write = drv->transaction.activeList == velmora::kActiveWriteList;
        const VarInfo request = frame->request;
        const QByteArray bytes = frame->frameBytes;
        if (hostCalls && rnd.below(4) == 0) HostCall();
        QByteArray reply = plc->answer(bytes);
        if (write) NoteApplied(request);
        if (write) ForgetShown(request);
        const bool read = !write && request.direction == velmora::kDirectionRead;
        const int dataLength = frame->dataLength;
        if (read) NoteStored(request, dataLength);
        if (damaged) reply = Damage(reply);
        const VarInfo *result = velmora::DataCom(*drv, &reply, reply.size());
        const int code = result ? result->resultCode : 0;
        if (code == kAccepted && write) NoteAcknowledged(request);
        if (code == kAccepted && read && request.originTag == info.localTag) NoteRead(request, dataLength);
        // The schedule of a write queued just after a drop, while the link
        // still counts as failing.
        const bool dropped = code > kAccepted && code != kForeignAccepted;
        figures.drops += dropped;
        if (dropped && hostCalls && rnd.below(2) == 0) figures.writesAfterDrops += Write();
    }

    // The image value of one point as the host reads it: a bit, or a word
    // (low byte first, or high byte first from the station cache).
    int ShownValue(const PointKey &key) {
        const Variable v = MakeVariable(key.area, key.point, 1, key.station);
        QByteArray out;
        velmora::GetRegisterData(*drv, v.area, &v.text, v.station, &out, 1);
        if (plcsim::IsBitArea(v.area)) return quint8(out.at(0));
        const int first = quint8(out.at(0)), second = quint8(out.at(1));
        return MultiStation() ? (first << 8 | second) : (second << 8 | first);
    }

    // A write frame out: what the image shows at its points is no longer
    // known until its reply.
    void ForgetShown(const VarInfo &w) {
        for (int i = 0; i < w.count; ++i) shown.erase({StationOf(w.station), w.area, w.address + i});
    }

    // An acknowledged write that is the newest queued to a point: the image
    // shows its value there now, and until a read or newer write changes it.
    void NoteAcknowledged(const VarInfo &w) {
        const bool bit = plcsim::IsBitArea(w.area);
        for (int i = 0; i < w.count; ++i) {
            const PointKey key{StationOf(w.station), w.area, w.address + i};
            if (newestQueued[key] != w.ownerId) continue;
            const int value = bit ? (quint8(w.data.at(i)) == 1 ? 1 : 0)
                                  : (quint8(w.data.at(2 * i + 1)) << 8 | quint8(w.data.at(2 * i)));
            shown[key] = value;
            ++figures.acknowledgedPoints;
            if (ShownValue(key) != value) ++unshownWrites;
        }
    }

    // An accepted read: the image shows the PLC's values at every point its
    // data reached (bit reads from the start of the word holding the first point).
    void NoteRead(const VarInfo &r, int dataLength) {
        const bool bit = plcsim::IsBitArea(r.area);
        const int first = bit ? r.address / 16 * 16 : r.address;
        const int n = bit ? dataLength * 8 : dataLength / 2;
        const plcsim::Memory &memory = PlcMemory(*plc, StationOf(r.station));
        for (int k = 0; k < n && first + k < plcsim::AreaSize(r.area); ++k) {
            const int point = first + k;
            shown[{StationOf(r.station), r.area, point}] =
                bit ? (memory.bit(r.area, point) ? 1 : 0) : memory.word(r.area, point);
        }
    }

    // The PLC obeyed the write frame, whatever happens to its reply.
    void NoteApplied(const VarInfo &w) {
        for (int i = 0; i < w.count; ++i) {
            const bool bit = plcsim::IsBitArea(w.area);
            const int value = bit ? (quint8(w.data.at(i)) == 1 ? 1 : 0)
                                  : (quint8(w.data.at(2 * i + 1)) << 8 | quint8(w.data.at(2 * i)));
            const PointKey key{StationOf(w.station), w.area, w.address + i};
            Applied &a = newest[key];
            if (w.ownerId >= a.call) a = {w.ownerId, value};
            if (w.ownerId < a.call) ++overtaken;
            stored.insert({key.station, w.area, bit ? (w.address + i) / 8 : w.address + i});
        }
    }

    void NoteStored(const VarInfo &r, int dataLength) {
        const bool bit = plcsim::IsBitArea(r.area);
        const int first = bit ? r.address / 16 * 2 : r.address;
        const int n = bit ? dataLength : dataLength / 2;
        const int station = StationOf(r.station);
        for (int k = 0; k < n; ++k) {
            stored.insert({r.station, r.area, first + k});
            // The block may reach past its variables (merged neighbours).
            if (!bit) touched.insert({station, r.area, first + k});
            for (int b = 0; bit && b < 8; ++b) touched.insert({station, r.area, (first + k) * 8 + b});
        }
    }

    QByteArray Damage(QByteArray reply) {
        switch (rnd.below(3)) {
            case 0:
                return QByteArray();
            case 1:
                return reply.left(int(rnd.below(quint32(reply.size()))));
            default: {
                if (reply.size() < 2) return QByteArray();
                const int at = 1 + int(rnd.below(quint32(reply.size() - 1)));
                reply[at] = char(quint8(reply.at(at)) ^ quint8(1 + rnd.below(255)));
                return reply;
            }
        }
    }

    // A clean line until nothing waits.
    void Drain() {
        for (int i = 0; i < 40 * kQueueCap; ++i) {
            if (velmora::WriteList(drv->lists).isEmpty() && velmora::OnceReadList(drv->lists).isEmpty())
                break;
            Turn(false, false);
        }
        ASSERT_TRUE(velmora::WriteList(drv->lists).isEmpty());
        ASSERT_TRUE(velmora::OnceReadList(drv->lists).isEmpty());
        EXPECT_EQ(overtaken, 0) << "an older write reached the PLC after a newer one";
    }

    // Every point that no read or write touched still reads as never set.
    void ExpectUntouchedImage(int station) {
        for (int area = 0; area < plcsim::kAreaCount; ++area) {
            const Variable all = MakeVariable(area, 0, plcsim::AreaSize(area), station);
            QByteArray out;
            ASSERT_EQ(velmora::GetRegisterData(*drv, area, &all.text, station, &out, all.count), 1);
            const int width = plcsim::IsBitArea(area) ? 1 : 2;
            int changed = 0;
            for (int p = 0; p < all.count; ++p) {
                if (touched.count({station, area, p})) continue;
                for (int b = 0; b < width; ++b) changed += out.at(width * p + b) != 0;
            }
            EXPECT_EQ(changed, 0) << "area " << area << " station " << station
                                  << ": untouched values changed";
        }
    }

    plcsim::Random rnd;
    LinkMode mode;
    ComInfo info{};
    std::unique_ptr<Velmora> drv = std::make_unique<Velmora>();
    std::unique_ptr<plcsim::PlcModel> plc;
    std::vector<HostVarDesc> descs;
    std::map<int, plcsim::Memory> initial;
    std::map<int, OnceRead> reads;
    std::map<PointKey, Applied> newest;
    std::map<PointKey, int> newestQueued;         // call of the newest write queued to each point
    std::map<PointKey, int> shown;                // what the image must show, where known
    std::set<std::tuple<int, int, int>> stored;   // cache triples that replies or writes stored
    std::set<std::tuple<int, int, int>> touched;  // station, area, point
    int calls = 0, onceIds = 0, overtaken = 0, unshownWrites = 0;
};

TEST(Property, RandomSchedulesKeepEveryPromise) {
    const long turns = FromEnvironment("VELMORA_PROPERTY_TURNS", kDefaultTurns);
    const quint64 firstSeed = quint64(FromEnvironment("VELMORA_PROPERTY_SEED", 1));
    long exchanges = 0;
    Figures total;
    for (long done = 0, n = 0; done < turns; done += kTurnsPerSchedule, ++n) {
        const quint64 seed = firstSeed + quint64(n);
        SCOPED_TRACE("seed " + std::to_string(seed));
        badCompletions = 0;
        Schedule schedule(seed, int(seed % std::size(kLinkModes)));
        ASSERT_NO_FATAL_FAILURE(schedule.Run(std::min(kTurnsPerSchedule, turns - done)));
        schedule.Check();
        exchanges += schedule.exchanges;
        total.drops += schedule.figures.drops;
        total.writesAfterDrops += schedule.figures.writesAfterDrops;
        total.acknowledgedPoints += schedule.figures.acknowledgedPoints;
        total.shownPointsAtEnd += schedule.figures.shownPointsAtEnd;
        if (HasFailure()) break;
    }
    RecordProperty("exchanges", std::to_string(exchanges));
    RecordProperty("drops", std::to_string(total.drops));
    RecordProperty("writesAfterDrops", std::to_string(total.writesAfterDrops));
    RecordProperty("acknowledgedPoints", std::to_string(total.acknowledgedPoints));
    RecordProperty("shownPointsAtEnd", std::to_string(total.shownPointsAtEnd));
}

}  // namespace
