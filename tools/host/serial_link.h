// The serial line of velmora-host: one frame out, the reply bytes back, with
// stale input thrown away first.
#pragma once

#include "tools/common/serial_port.h"
#include "tools/host/line_pace.h"
#include "tools/host/options.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <functional>
#include <vector>

namespace velmora_host {

class SerialLink {
public:
    // Opens the port; fails with kExitPort. Every wait on the line ends
    // soon after `stopRequested` turns true, however long the timeout.
    explicit SerialLink(const LineSettings &settings, std::function<bool()> stopRequested = {});

    enum class End { kDone, kLost, kStopped };
    // Sends the frame and gathers up to replyLength bytes until the reply
    // timeout. kLost: the port was lost on the way; kStopped: a stop request
    // cut the wait short. `reply` holds what came; `responseMs` the time from
    // handing the frame to the port to the reply's last byte, when it came whole.
    // `written` is called once the frame has been handed to the line (also
    // when the line took it no more), while its reply is on the line.
    End Exchange(const QByteArray &frame, int replyLength, QByteArray &reply, double *responseMs = nullptr,
                 const std::function<void()> &written = {});

    // The input that arrives within ms, returned as soon as some has come;
    // empty when none came, on a stop request, or when the port was lost.
    QByteArray ReadWithin(int ms);
    // Waits ms, or less on a stop request, with onWait called meanwhile.
    void Pause(int ms);

    // How long the line must be quiet after a reply that failed before the
    // next frame may go: the reply timeout, so that a late reply comes while
    // nothing is sent, and one character's time, so that the gaps inside a
    // reply at a slow baud rate do not pass for quiet.
    int QuietMs() const { return settings.timeoutMs + LineTimeMs(1); }
    int TimeoutMs() const { return settings.timeoutMs; }
    int Baud() const { return settings.baud; }
    // True once a reply came sooner than its frame could cross the line.
    bool Unpaced() const { return pace.Unpaced(); }
    // What the bytes need on the line at its baud rate and character frame.
    double LineMs(qint64 bytes) const;
    // The host's own time per exchange: from a reply's end to the next frame
    // written, over exchanges that follow each other without a pause; in µs.
    double HostUsPerExchange() const { return hostGaps ? hostGapNsSum / 1000.0 / hostGaps : 0.0; }

    bool IsOpen() const { return port.isOpen(); }
    // Tries to open the port again after it was lost.
    bool Reopen();
    QString LastError() const { return lastError; }
    QString Describe() const;

    // Called between the short slices of every wait, so that a display goes
    // on however long the line keeps the host waiting.
    std::function<void()> onWait;
    // Also called between the slices of every wait, whatever onWait is.
    void AddWaitListener(std::function<void()> listener) { waitListeners.push_back(std::move(listener)); }
    // Called once a frame has gone out, while its reply is on the line: the
    // time for a display, so that it does not add to the host's time.
    std::function<void()> onSent;

private:
    bool Open();
    bool Configure();
    void SetRts(bool on);
    void DiscardInput();
    int LineTimeMs(int bytes) const;
    double BitsPerCharacter() const;
    bool Lost();
    bool Stopping() const { return stopRequested && stopRequested(); }
    void NoteGone(const QString &error);
    bool InputWaits() const;
    void TakeInput(QByteArray &into, int most);
    bool WaitFor(bool output, qint64 ms);
    bool WaitForInput(qint64 ms);
    bool SleepNs(qint64 ns);
    // sentNs: when the frame was written, on `since`.
    void GatherReply(QByteArray &reply, int replyLength, int frameBytes, qint64 allowedMs,
                     const QElapsedTimer &since, qint64 sentNs);
    void NoteWait();
    End WriteFrame(const QByteArray &frame, qint64 allowedMs, const QElapsedTimer &since);
    bool DrainToLine();

    LineSettings settings;
    std::function<bool()> stopRequested;
    velmora_tools::SerialPort port;
    QString lastError;
    bool pseudoTerminal = false;
    bool settingsNoted = false;  // what a pseudo-terminal cannot take is told once
    bool rtsUsable = true;
    bool deviceGone = false;  // a read, write or wait found the device gone
    QString goneError;
    LinePace pace;
    bool sleptBefore = false;
    std::vector<std::function<void()>> waitListeners;
    QElapsedTimer clock;
    double bitsPerCharacter = 0;
    QByteArray leftover;     // input read with a reply but not part of it
    qint64 replyEndNs = -1;  // when the last reply ended; -1 after a pause or a wait for a quiet line
    qint64 hostGapNsSum = 0;
    qint64 hostGaps = 0;
};

}  // namespace velmora_host
