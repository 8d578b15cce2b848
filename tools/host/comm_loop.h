// The host's communication loop: ComCommunication, send, gather the reply,
// DataCom, and the counts per station that watch and the summary show.
// PLC frames carry no address, so a reply that comes after the timeout would
// pass for the next request's: after a reply that failed, nothing is sent
// until the line has been quiet for the reply timeout.
#pragma once

#include "tools/host/driver_binding.h"
#include "tools/host/point_states.h"
#include "tools/host/serial_link.h"

#include <QElapsedTimer>
#include <QList>
#include <QMap>

#include <deque>
#include <functional>
#include <utility>

namespace velmora_host {

struct StationStats {
    qint64 frames = 0;
    qint64 accepted = 0;
    qint64 retries = 0;    // rejected and sent again
    qint64 drops = 0;      // given up after the retries
    qint64 late = 0;       // replies that came after the timeout, thrown away
    qint64 responses = 0;  // whole replies timed
    double responseSumMs = 0;
    double responseMinMs = 0;
    double responseMaxMs = 0;

    // Replies not accepted, in percent of the frames.
    double LossPercent() const;
    double ResponseMeanMs() const { return responses ? responseSumMs / responses : 0.0; }
    void AddResponse(double ms);
    void Add(const StationStats &other);
    // The counts (not the response times) since `earlier`.
    StationStats Since(const StationStats &earlier) const;
};

// One frame and its reply, as the trace shows them.
struct ExchangeRecord {
    QByteArray frame;
    QByteArray reply;
    VarInfo request;  // the frame's own copy of its request
    int resultCode = 0;
    int replyLength = 0;  // what the driver expects for the frame
    qint64 atMs = 0;
    qint64 sentAtUs = 0;     // wall clock, microseconds since the epoch
    qint64 judgedAtUs = 0;   // when DataCom had judged the reply
    double responseMs = -1;  // -1: the reply did not come whole
};

// One read pass as the host counts it: it ends when every block of the read
// list has been answered or given up once since the last pass. The counts
// are those of the frames sent during the pass (writes and one-time reads
// between its blocks included).
struct PassRecord {
    qint64 index = 0;     // 1 for the first pass
    qint64 startUs = 0;   // wall clock when its first frame went out
    qint64 endUs = 0;     // wall clock when its last reply was judged
    double ms = 0;        // from the first frame's start to the last reply's judgement
    double lineMs = 0;    // what its bytes need on the line
    StationStats counts;  // frames, accepted, retries, drops, late of the pass
};

// kQuieting: a slice of the wait for a quiet line; kStopped: a stop request
// cut an exchange short, its reply is not judged.
enum class Turn { kExchanged, kIdle, kQuieting, kLinkDown, kStopped };

inline bool IsAccepted(int resultCode) {
    return velmora::ClassOfResult(resultCode) == velmora::ResultClass::Accepted;
}
inline bool IsDrop(int resultCode) {
    return velmora::ClassOfResult(resultCode) == velmora::ResultClass::Dropped;
}

// The wall clock in microseconds since the epoch.
qint64 WallClockUs();
// "2026-12-30T08:43:52.123456", local time.
QString WallClockText(qint64 us);
QByteArray WallClockBytes(qint64 us);

class CommLoop {
public:
    CommLoop(DriverBinding &driver, SerialLink &link, int pollMs = 0);

    // One turn of the loop; idles briefly when the driver has nothing to send.
    Turn Step();

    // The run's time limit on ElapsedMs(), 0 for none: no pause of the
    // loop's own (the --poll period) lasts past it.
    void SetRunLimitMs(qint64 limitMs) { runLimitMs = limitMs; }

    // The number of blocks of the driver's read list (ReCreatReadVarList's
    // result); passes are counted only when it is positive.
    void SetReadBlocks(int blocks);

    // Listeners, called in the order they were added.
    void OnExchange(std::function<void(const ExchangeRecord &)> listener) { exchangeListeners << listener; }
    // A frame has been written to the port: frame, request and sentAtUs are set.
    void OnSend(std::function<void(const ExchangeRecord &)> listener) { sendListeners << listener; }
    void OnLinkEvent(std::function<void(const QString &)> listener) { linkListeners << listener; }
    // Bytes thrown away while waiting for a quiet line; `late` when they
    // follow a reply that timed out, otherwise the rest of a bad reply.
    void OnDiscard(std::function<void(const QByteArray &, bool late)> listener) {
        discardListeners << listener;
    }
    // A read pass has ended.
    void OnPass(std::function<void(const PassRecord &)> listener) { passListeners << listener; }
    // A stop request cut an exchange short: the frame went out, what came of
    // its reply (record.reply) is not judged nor counted.
    void OnUnjudged(std::function<void(const ExchangeRecord &)> listener) { unjudgedListeners << listener; }
    // The host waits on the line (for a reply, a quiet line, the poll period):
    // called between the slices of the wait.
    void OnWait(std::function<void()> listener) { link.AddWaitListener(std::move(listener)); }
    // A late reply was counted for a station.
    void OnLate(std::function<void(int station)> listener) { lateListeners << listener; }

    const QMap<int, StationStats> &Stations() const { return stations; }
    StationStats Totals() const;
    const PointStates &States() const { return states; }
    // Read passes ended so far, their mean and last time.
    qint64 Cycles() const { return cycles; }
    double CycleMs() const { return cycles ? cycleMsSum / cycles : 0.0; }
    double LastCycleMs() const { return lastCycleMs; }
    // What the bytes of a mean read pass need at the line's baud rate.
    double CycleLineMs() const { return cycles ? cycleLineMsSum / cycles : 0.0; }
    // True when the passes take far less than their bytes need at the baud:
    // the other side does not pace its replies (a simulator without --baud),
    // so the time held against the baud says nothing about a real line.
    bool LineUnpaced() const;
    // ", but the line is unpaced ..." for a line that holds a pass against
    // what its bytes need; empty on a paced line.
    QString UnpacedNote() const;
    // True when a stop request cut the last exchange short, its frame sent
    // and its reply not yet judged.
    bool StoppedInExchange() const { return stoppedInExchange; }
    qint64 ElapsedMs() const { return clock.elapsed(); }
    double FramesPerSecond(qint64 frames) const;
    // Frames per second of a station (or of all, -1) over the last seconds.
    double RecentFramesPerSecond(int station = -1) const;
    qint64 DiscardedBytes() const { return discardedBytes; }
    // How long the exchange under way has lasted; -1 between exchanges.
    qint64 ExchangeMs() const { return exchangeClock.isValid() ? exchangeClock.elapsed() : -1; }
    // True when the exchange under way, if answered or given up, ends the
    // current read pass.
    bool ExchangeMayEndPass() const { return passOpen && passSettled + 1 >= readBlocks; }
    // How long the driver has had no frame to send; 0 after an exchange.
    qint64 IdleMs() const { return idleSince.isValid() ? idleSince.elapsed() : 0; }

    // The link's state: how often it was lost, and when it was lost or came back.
    bool LinkUp() const { return linkUp; }
    int LinkLosses() const { return linkLosses; }
    qint64 LostAtMs() const { return lostAtMs; }
    qint64 ReopenedAtMs() const { return reopenedAtMs; }
    QString LinkStateText() const;

    // The machine-readable last line of every subcommand.
    QString SummaryLine() const;
    // One line per station: counts, loss and response times.
    QStringList StationLines() const;
    // What to tell the user when the PLC answered late; empty when it never did.
    QString LateReport() const;

private:
    // The wait for a quiet line after a reply that failed.
    struct QuietWait {
        bool pending = false;
        bool afterTimeout = false;  // the reply was short: what comes now is a late reply
        bool lateCounted = false;
        int station = 0;
        QElapsedTimer quietFor;
    };

    Turn RecoverLink();
    Turn AwaitQuiet();
    void Discard(const QByteArray &bytes);
    void Tell(const QString &event);
    QString LateAdvice() const;
    void NotePass(const ExchangeRecord &record);
    void CheckBaud();
    void StartPass(qint64 atUs);
    Turn AwaitPollPeriod();
    void Count(const ExchangeRecord &record);
    void CountRecent(int station);

    DriverBinding &driver;
    SerialLink &link;
    const int pollMs;
    QMap<int, StationStats> stations;
    PointStates states;
    QElapsedTimer clock;
    QElapsedTimer idleSince;
    QElapsedTimer exchangeClock;  // running while a frame is out
    int readBlocks = 0;
    qint64 cycles = 0;
    double cycleMsSum = 0;
    double lastCycleMs = 0;
    qint64 cycleBytes = 0;
    double cycleLineMsSum = 0;
    // The pass under way: started with its first frame, the blocks settled so far.
    bool passOpen = false;
    int passSettled = 0;
    qint64 passStartNs = 0;
    qint64 passStartUs = 0;
    StationStats passBase;     // the totals when the pass started
    qint64 nextPassAtNs = -1;  // with --poll: when the next pass may start
    qint64 runLimitMs = 0;
    bool stoppedInExchange = false;
    bool linkUp = true;
    int linkLosses = 0;
    qint64 lostAtMs = -1;
    qint64 reopenedAtMs = -1;
    QuietWait quiet;
    qint64 discardedBytes = 0;
    bool lateReported = false;
    bool baudTold = false;
    // (time in ms, station) of each frame of the last seconds
    std::deque<std::pair<qint64, int>> recent;
    QList<std::function<void(const ExchangeRecord &)>> exchangeListeners;
    QList<std::function<void(const QString &)>> linkListeners;
    QList<std::function<void(const QByteArray &, bool)>> discardListeners;
    QList<std::function<void(const ExchangeRecord &)>> sendListeners;
    QList<std::function<void(const ExchangeRecord &)>> unjudgedListeners;
    QList<std::function<void(const PassRecord &)>> passListeners;
    QList<std::function<void(int)>> lateListeners;
};

}  // namespace velmora_host
