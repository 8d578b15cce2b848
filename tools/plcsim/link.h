// The serial line the simulator serves: a pseudo-terminal it creates, or a
// real device opened with Qt SerialPort.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace plcsim {

class Link {
public:
    virtual ~Link() = default;
    // The path a host opens.
    virtual QString hostPath() const = 0;
    // Bytes that arrive within timeoutMs; empty when none came.
    virtual QByteArray read(int timeoutMs) = 0;
    // Sends all bytes; false when the line would not take them.
    virtual bool write(const QByteArray &bytes) = 0;
    // Waits, at most timeoutMs, until the host has taken what was sent, so
    // that closing the line loses no reply.
    virtual void drain(int timeoutMs) = 0;
};

struct Options;

// A raw pseudo-terminal (Linux only) with the line settings of `options`, and a symlink to
// its host side when linkPath is set. What a pseudo-terminal cannot take is
// named in *notice (empty when it took everything); the line still opens.
std::unique_ptr<Link> OpenPty(const QString &linkPath, const Options &options, QString *error,
                              QString *notice);
// A real serial device with the line settings of `options`, no flow control.
std::unique_ptr<Link> OpenSerial(const QString &device, const Options &options, QString *error);

// Set by the stop handlers; every wait returns soon after. SIGINT and
// SIGTERM (Ctrl+C or a closing console on Windows) stop the simulator;
// SIGUSR1 (Ctrl+Break on Windows) asks it to go calm (Server::calm).
bool StopRequested();
bool CalmRequested();
void InstallStopHandlers();
// Makes the system's sleeps wake as close to their time as it can, for the
// paced line.
void SharpenTimers();

}  // namespace plcsim
