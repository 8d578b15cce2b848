// The serial line that velmora-host owns: one exchange is a frame out and
// the reply bytes back, with stale input thrown away first.
#pragma once

#include "tools/host/options.h"

#include <QByteArray>
#include <QSerialPort>

namespace velmora_host {

class SerialLink {
public:
    // Opens the port; fails with kExitPort.
    explicit SerialLink(const LineSettings &settings);

    // Sends the frame and gathers up to replyLength bytes until the reply
    // timeout. Returns false when the port was lost on the way; `reply`
    // then holds what came before.
    bool Exchange(const QByteArray &frame, int replyLength, QByteArray &reply);

    // Waits until the line has been quiet for a moment and drops what came,
    // so that the rest of a bad reply is not read as the next one.
    void Settle();

    bool IsOpen() const { return port.isOpen(); }
    // Tries to open the port again after it was lost.
    bool Reopen();
    QString LastError() const { return lastError; }
    QString Describe() const;

private:
    bool Open();
    void DiscardInput();
    int LineTimeMs(int bytes) const;
    bool Lost();

    LineSettings settings;
    QSerialPort port;
    QString lastError;
};

}  // namespace velmora_host
