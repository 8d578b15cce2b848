// One exchange at a time: the frame handed out by ComCommunication is sent,
// the reply gathered and handed to DataCom, and the result counted.
#include "tools/host/comm_loop.h"

#include <QDateTime>
#include <QThread>

#include <chrono>

namespace velmora_host {
namespace {

constexpr int kIdleMs = 20;          // pause when the driver has nothing to send
constexpr int kReopenEveryMs = 200;  // pause between attempts to reopen a lost port
constexpr int kQuietSliceMs = 50;    // longest turn of the quiet wait, so that the run's checks go on
constexpr qint64 kRecentWindowMs = 5000;
constexpr double kMillisecondsPerSecond = 1000.0;
constexpr double kNanosecondsPerMillisecond = 1e6;
constexpr qint64 kNsPerMs = 1000000;
constexpr qint64 kMicrosecondsPerMillisecond = 1000;
constexpr double kPercent = 100.0;
constexpr double kUnpacedShare = 0.5;  // a pass in less than this share of its line time was not paced
// Passes in less than this share of their line time, though paced, come from
// a line faster than the host's --baud.
constexpr double kFasterLineShare = 0.9;
constexpr qint64 kPassesBeforeBaudCheck = 3;

QString SecondsText(qint64 ms) { return QString::number(ms / kMillisecondsPerSecond, 'f', 1); }

}  // namespace

qint64 WallClockUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// The date and time of day are formatted once per second: a trace line per
// frame would otherwise spend more on the local time than the host on the frame.
QByteArray WallClockBytes(qint64 us) {
    constexpr qint64 kMicrosecondsPerSecond = 1000000;
    constexpr qint64 kWholeMillisecondsPerSecond = 1000;
    constexpr int kMicrosecondDigits = 6;
    static qint64 cachedSecond = -1;
    static QByteArray cachedPrefix;
    const qint64 second = us / kMicrosecondsPerSecond;
    if (second != cachedSecond) {
        cachedSecond = second;
        cachedPrefix = QDateTime::fromMSecsSinceEpoch(second * kWholeMillisecondsPerSecond)
                           .toString("yyyy-MM-ddTHH:mm:ss.")
                           .toLatin1();
    }
    QByteArray text = cachedPrefix;
    const QByteArray micro = QByteArray::number(us % kMicrosecondsPerSecond);
    return text.append(kMicrosecondDigits - micro.size(), '0').append(micro);
}

QString WallClockText(qint64 us) { return QString::fromLatin1(WallClockBytes(us)); }

double StationStats::LossPercent() const { return frames ? (frames - accepted) * kPercent / frames : 0.0; }

void StationStats::AddResponse(double ms) {
    responseMinMs = responses ? qMin(responseMinMs, ms) : ms;
    responseMaxMs = responses ? qMax(responseMaxMs, ms) : ms;
    responseSumMs += ms;
    ++responses;
}

void StationStats::Add(const StationStats &other) {
    frames += other.frames;
    accepted += other.accepted;
    retries += other.retries;
    drops += other.drops;
    late += other.late;
    if (other.responses) {
        responseMinMs = responses ? qMin(responseMinMs, other.responseMinMs) : other.responseMinMs;
        responseMaxMs = responses ? qMax(responseMaxMs, other.responseMaxMs) : other.responseMaxMs;
    }
    responses += other.responses;
    responseSumMs += other.responseSumMs;
}

StationStats StationStats::Since(const StationStats &earlier) const {
    StationStats counts;
    counts.frames = frames - earlier.frames;
    counts.accepted = accepted - earlier.accepted;
    counts.retries = retries - earlier.retries;
    counts.drops = drops - earlier.drops;
    counts.late = late - earlier.late;
    return counts;
}

CommLoop::CommLoop(DriverBinding &driverBinding, SerialLink &serialLink, int pollPauseMs)
    : driver(driverBinding), link(serialLink), pollMs(pollPauseMs) {
    clock.start();
}

void CommLoop::Tell(const QString &event) {
    for (const auto &listener : linkListeners) listener(event);
}

Turn CommLoop::RecoverLink() {
    if (linkUp) {
        linkUp = false;
        ++linkLosses;
        lostAtMs = clock.elapsed();
        states.LinkLost();
        Tell(QString("link lost: %1").arg(link.LastError()));
    }
    if (!link.Reopen()) {
        link.Pause(kReopenEveryMs);
        return Turn::kLinkDown;
    }
    linkUp = true;
    reopenedAtMs = clock.elapsed();
    Tell(QString("link reopened: %1").arg(link.Describe()));
    return Turn::kLinkDown;
}

QString CommLoop::LinkStateText() const {
    if (!linkUp) {
        return QString("link lost since %1 s (%2 s ago)")
            .arg(SecondsText(lostAtMs), SecondsText(clock.elapsed() - lostAtMs));
    }
    if (linkLosses > 0) {
        return QString("link up, reopened at %1 s after %2 loss(es)")
            .arg(SecondsText(reopenedAtMs))
            .arg(linkLosses);
    }
    return "link up";
}

// Bytes during the quiet wait are thrown away and start the wait again.
Turn CommLoop::AwaitQuiet() {
    const qint64 left = link.QuietMs() - quiet.quietFor.elapsed();
    if (left <= 0) {
        quiet.pending = false;
        return Turn::kQuieting;
    }
    const QByteArray bytes = link.ReadWithin(static_cast<int>(qMin<qint64>(left, kQuietSliceMs)));
    if (!bytes.isEmpty()) Discard(bytes);
    return Turn::kQuieting;
}

void CommLoop::Discard(const QByteArray &bytes) {
    quiet.quietFor.restart();
    discardedBytes += bytes.size();
    cycleBytes += bytes.size();
    if (quiet.afterTimeout && !quiet.lateCounted) {
        quiet.lateCounted = true;
        ++stations[quiet.station].late;
        if (!lateReported) Tell("late reply: " + LateAdvice());
        lateReported = true;
        for (const auto &listener : lateListeners) listener(quiet.station);
    }
    for (const auto &listener : discardListeners) listener(bytes, quiet.afterTimeout);
}

QString CommLoop::LateAdvice() const {
    return QString("the PLC answers after the reply timeout of %1 ms; raise --timeout").arg(link.TimeoutMs());
}

QString CommLoop::LateReport() const {
    const qint64 late = Totals().late;
    if (late == 0) return QString();
    return QString("%1 late %2 thrown away, %3 bytes discarded in all: %4")
        .arg(late)
        .arg(late == 1 ? "reply" : "replies")
        .arg(discardedBytes)
        .arg(LateAdvice());
}

void CommLoop::SetReadBlocks(int blocks) {
    readBlocks = blocks;
    passOpen = false;
    passSettled = 0;
}

void CommLoop::StartPass(qint64 atUs) {
    if (passOpen || readBlocks <= 0) return;
    passOpen = true;
    passSettled = 0;
    passStartNs = clock.nsecsElapsed();
    passStartUs = atUs;
    passBase = Totals();
    cycleBytes = 0;
}

// A pass is the host's own count, not the driver's readCycleDone: it ends
// once every block of the read list has been answered or given up since the
// pass began, whatever the outcome of each.
void CommLoop::NotePass(const ExchangeRecord &record) {
    const bool readListFrame =
        record.request.ownerKind == 0 && record.request.direction == velmora::kDirectionRead;
    if (!passOpen || !readListFrame || !(IsAccepted(record.resultCode) || IsDrop(record.resultCode))) return;
    if (++passSettled < readBlocks) return;
    passOpen = false;
    PassRecord pass;
    pass.index = ++cycles;
    pass.startUs = passStartUs;
    pass.endUs = record.judgedAtUs;
    pass.ms = (clock.nsecsElapsed() - passStartNs) / kNanosecondsPerMillisecond;
    pass.lineMs = link.LineMs(cycleBytes);
    pass.counts = Totals().Since(passBase);
    lastCycleMs = pass.ms;
    cycleMsSum += pass.ms;
    cycleLineMsSum += pass.lineMs;
    if (pollMs > 0) nextPassAtNs = passStartNs + static_cast<qint64>(pollMs) * kNsPerMs;
    CheckBaud();
    for (const auto &listener : passListeners) listener(pass);
}

// Paced replies that come faster than their bytes can at the host's baud
// mean that the two sides disagree on the baud; told once.
void CommLoop::CheckBaud() {
    // An unpaced line on a busy machine may take as long as a paced one.
    if (baudTold || cycles < kPassesBeforeBaudCheck || LineUnpaced() || link.Unpaced()) return;
    if (CycleMs() >= CycleLineMs() * kFasterLineShare) return;
    baudTold = true;
    Tell(QString(
             "baud mismatch: the read passes take %1 ms where their bytes need %2 ms at %3 baud; the other "
             "side runs at about %4 baud: check --baud on both sides")
             .arg(CycleMs(), 0, 'f', 1)
             .arg(CycleLineMs(), 0, 'f', 1)
             .arg(link.Baud())
             .arg(qRound(link.Baud() * CycleLineMs() / CycleMs())));
}

// With --poll, a pass starts pollMs after the start of the one before; the
// pause ends early at the run's time limit, so that the run ends on time.
Turn CommLoop::AwaitPollPeriod() {
    const qint64 leftNs = nextPassAtNs - clock.nsecsElapsed();
    if (leftNs <= 0) {
        nextPassAtNs = -1;
        return Turn::kIdle;
    }
    qint64 pauseMs = (leftNs + kNsPerMs - 1) / kNsPerMs;
    if (runLimitMs > 0) pauseMs = qMin(pauseMs, qMax<qint64>(0, runLimitMs - clock.elapsed()));
    link.Pause(static_cast<int>(pauseMs));
    return Turn::kIdle;
}

void CommLoop::CountRecent(int station) {
    const qint64 now = clock.elapsed();
    recent.emplace_back(now, station);
    while (!recent.empty() && recent.front().first < now - kRecentWindowMs) recent.pop_front();
}

double CommLoop::RecentFramesPerSecond(int station) const {
    const qint64 now = clock.elapsed();
    qint64 frames = 0;
    for (const auto &[atMs, from] : recent) {
        if (atMs >= now - kRecentWindowMs && (station < 0 || from == station)) ++frames;
    }
    const qint64 windowMs = qMax<qint64>(1, qMin(now, kRecentWindowMs));
    return frames * kMillisecondsPerSecond / windowMs;
}

void CommLoop::Count(const ExchangeRecord &record) {
    StationStats &station = stations[record.request.station];
    ++station.frames;
    CountRecent(record.request.station);
    cycleBytes += record.frame.size() + record.reply.size();
    if (IsAccepted(record.resultCode)) {
        ++station.accepted;
        if (record.responseMs >= 0) station.AddResponse(record.responseMs);
        states.Answered(record.request);
    } else if (IsDrop(record.resultCode)) {
        ++station.drops;
        if (record.request.direction == velmora::kDirectionRead) states.GivenUp(record.request);
    } else {
        ++station.retries;
    }
}

Turn CommLoop::Step() {
    if (!link.IsOpen()) return RecoverLink();
    if (quiet.pending) return AwaitQuiet();
    if (nextPassAtNs >= 0) return AwaitPollPeriod();
    const RequestFrame *frame = driver.ComCommunication();
    if (!frame) {
        if (!idleSince.isValid()) idleSince.start();
        link.Pause(kIdleMs);
        return Turn::kIdle;
    }
    idleSince.invalidate();
    // The frame belongs to the driver and may be gone after DataCom.
    ExchangeRecord record;
    record.frame = frame->frameBytes;
    record.request = frame->request;
    record.replyLength = frame->replyLength;
    record.atMs = clock.elapsed();
    record.sentAtUs = WallClockUs();
    StartPass(record.sentAtUs);
    const int replyLength = frame->replyLength;
    exchangeClock.start();
    // Told once the frame is written: what the listeners do then goes while
    // the reply crosses the line, not between a reply and the next frame.
    const auto written = [this, &record] {
        for (const auto &listener : sendListeners) listener(record);
    };
    const SerialLink::End end =
        link.Exchange(record.frame, replyLength, record.reply, &record.responseMs, written);
    exchangeClock.invalidate();
    if (end == SerialLink::End::kStopped) {
        stoppedInExchange = true;
        for (const auto &listener : unjudgedListeners) listener(record);
        return Turn::kStopped;
    }
    const VarInfo *result = driver.DataCom(&record.reply, record.reply.size());
    record.resultCode = result->resultCode;
    record.judgedAtUs = WallClockUs();
    Count(record);
    if (!IsAccepted(record.resultCode) && end == SerialLink::End::kDone) {
        quiet = QuietWait();
        quiet.pending = true;
        quiet.afterTimeout = record.reply.size() < replyLength;
        quiet.station = record.request.station;
        quiet.quietFor.start();
    }
    for (const auto &listener : exchangeListeners) listener(record);
    NotePass(record);
    return Turn::kExchanged;
}

bool CommLoop::LineUnpaced() const { return cycles > 0 && CycleMs() < CycleLineMs() * kUnpacedShare; }

QString CommLoop::UnpacedNote() const {
    if (!LineUnpaced()) return QString();
    return QString(", but the line is unpaced: the replies come faster than %1 baud allows").arg(link.Baud());
}

StationStats CommLoop::Totals() const {
    StationStats total;
    for (const StationStats &station : stations) total.Add(station);
    return total;
}

double CommLoop::FramesPerSecond(qint64 frames) const {
    const double elapsedMs = clock.nsecsElapsed() / kNanosecondsPerMillisecond;
    return elapsedMs > 0 ? frames * kMillisecondsPerSecond / elapsedMs : 0.0;
}

QString CommLoop::SummaryLine() const {
    const StationStats total = Totals();
    return QString(
               "summary frames=%1 accepted=%2 retries=%3 drops=%4 cycles=%5 cycle_ms=%6 fps=%7 late=%8 "
               "discarded=%9 loss=%10 resp_min_ms=%11 resp_mean_ms=%12 resp_max_ms=%13 line_ms=%14 "
               "links_lost=%15 host_us=%16 paced=%17")
        .arg(total.frames)
        .arg(total.accepted)
        .arg(total.retries)
        .arg(total.drops)
        .arg(cycles)
        .arg(CycleMs(), 0, 'f', 1)
        .arg(FramesPerSecond(total.frames), 0, 'f', 1)
        .arg(total.late)
        .arg(discardedBytes)
        .arg(total.LossPercent(), 0, 'f', 1)
        .arg(total.responseMinMs, 0, 'f', 2)
        .arg(total.ResponseMeanMs(), 0, 'f', 2)
        .arg(total.responseMaxMs, 0, 'f', 2)
        .arg(CycleLineMs(), 0, 'f', 1)
        .arg(linkLosses)
        .arg(link.HostUsPerExchange(), 0, 'f', 1)
        .arg(cycles == 0     ? "-"
             : LineUnpaced() ? "0"
                             : "1");
}

QStringList CommLoop::StationLines() const {
    QStringList lines;
    for (auto it = stations.cbegin(); it != stations.cend(); ++it) {
        const QString responses = it->responses == 0 ? QString("-")
                                                     : QString("%1/%2/%3")
                                                           .arg(it->responseMinMs, 0, 'f', 2)
                                                           .arg(it->ResponseMeanMs(), 0, 'f', 2)
                                                           .arg(it->responseMaxMs, 0, 'f', 2);
        lines << QString("station %1 frames=%2 retries=%3 drops=%4 late=%5 loss=%6% response_ms=%7")
                     .arg(it.key())
                     .arg(it->frames)
                     .arg(it->retries)
                     .arg(it->drops)
                     .arg(it->late)
                     .arg(it->LossPercent(), 0, 'f', 1)
                     .arg(responses);
    }
    return lines;
}

}  // namespace velmora_host
