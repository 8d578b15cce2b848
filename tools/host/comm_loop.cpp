// One exchange at a time: the frame handed out by ComCommunication is sent,
// the reply gathered and handed to DataCom, and the result counted.
#include "tools/host/comm_loop.h"

#include <QThread>

namespace velmora_host {
namespace {

constexpr int kIdleMs = 20;          // pause when the driver has nothing to send
constexpr int kReopenEveryMs = 200;  // pause between attempts to reopen a lost port
constexpr int kQuietSliceMs = 50;    // longest turn of the quiet wait, so that the run's checks go on
constexpr int kCodeAccepted = 1;
constexpr int kCodeForeignDecoded = 100;
constexpr int kFirstFailureCode = 11;
constexpr int kLastFailureCode = 182;
constexpr double kMillisecondsPerSecond = 1000.0;
constexpr double kNanosecondsPerMillisecond = 1e6;

}  // namespace

bool IsAccepted(int resultCode) { return resultCode == kCodeAccepted || resultCode == kCodeForeignDecoded; }

bool IsDrop(int resultCode) { return resultCode >= kFirstFailureCode && resultCode <= kLastFailureCode; }

CommLoop::CommLoop(DriverBinding &driverBinding, SerialLink &serialLink)
    : driver(driverBinding), link(serialLink) {
    clock.start();
}

Turn CommLoop::RecoverLink() {
    if (!linkDownReported && onLinkEvent) onLinkEvent(QString("link lost: %1").arg(link.LastError()));
    linkDownReported = true;
    if (!link.Reopen()) {
        QThread::msleep(kReopenEveryMs);
        return Turn::kLinkDown;
    }
    linkDownReported = false;
    if (onLinkEvent) onLinkEvent(QString("link reopened: %1").arg(link.Describe()));
    return Turn::kLinkDown;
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
    if (quiet.afterTimeout && !quiet.lateCounted) {
        quiet.lateCounted = true;
        ++stations[quiet.station].late;
        if (!lateReported && onLinkEvent) onLinkEvent("late reply: " + LateAdvice());
        lateReported = true;
    }
    if (onDiscard) onDiscard(bytes, quiet.afterTimeout);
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

// readCycleDone stays 1 once the driver has counted a pass; clearing it lets
// the driver count the next one.
void CommLoop::NoteCycle() {
    ComInfo &info = driver.Info();
    if (info.readCycleDone != 1) return;
    info.readCycleDone = 0;
    const double now = clock.nsecsElapsed() / kNanosecondsPerMillisecond;
    lastCycleMs = now - lastCycleAtMs;
    lastCycleAtMs = now;
    ++cycles;
}

Turn CommLoop::Step() {
    if (!link.IsOpen()) return RecoverLink();
    if (quiet.pending) return AwaitQuiet();
    const RequestFrame *frame = driver.comCommunication();
    if (!frame) {
        driver.Info().readCycleDone = 0;  // an idle turn, not a read pass
        QThread::msleep(kIdleMs);
        return Turn::kIdle;
    }
    // The frame belongs to the driver and may be gone after DataCom.
    ExchangeRecord record;
    record.frame = frame->frameBytes;
    record.request = frame->request;
    record.atMs = clock.elapsed();
    const int replyLength = frame->replyLength;
    const SerialLink::End end = link.Exchange(record.frame, replyLength, record.reply);
    if (end == SerialLink::End::kStopped) return Turn::kStopped;
    const VarInfo *result = driver.dataCom(&record.reply, record.reply.size());
    record.resultCode = result->resultCode;

    StationStats &station = stations[record.request.station];
    ++station.frames;
    if (IsAccepted(record.resultCode)) {
        ++station.accepted;
    } else if (IsDrop(record.resultCode)) {
        ++station.drops;
    } else {
        ++station.retries;
    }
    if (!IsAccepted(record.resultCode) && end == SerialLink::End::kDone) {
        quiet = QuietWait();
        quiet.pending = true;
        quiet.afterTimeout = record.reply.size() < replyLength;
        quiet.station = record.request.station;
        quiet.quietFor.start();
    }
    NoteCycle();
    if (onExchange) onExchange(record);
    return Turn::kExchanged;
}

StationStats CommLoop::Totals() const {
    StationStats total;
    for (const StationStats &station : stations) {
        total.frames += station.frames;
        total.accepted += station.accepted;
        total.retries += station.retries;
        total.drops += station.drops;
        total.late += station.late;
    }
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
               "discarded=%9")
        .arg(total.frames)
        .arg(total.accepted)
        .arg(total.retries)
        .arg(total.drops)
        .arg(cycles)
        .arg(CycleMs(), 0, 'f', 1)
        .arg(FramesPerSecond(total.frames), 0, 'f', 1)
        .arg(total.late)
        .arg(discardedBytes);
}

}  // namespace velmora_host
