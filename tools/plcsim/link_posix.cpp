// The simulator on Linux: its pseudo-terminal link, the stop signals and
// the kernel's timer slack.
#include "tools/plcsim/link.h"

#include "tools/plcsim/options.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace plcsim {

namespace {

volatile std::sig_atomic_t stopFlag = 0;
volatile std::sig_atomic_t calmFlag = 0;

void OnStopSignal(int) { stopFlag = 1; }
void OnCalmSignal(int) { calmFlag = 1; }

constexpr int kReadChunk = 4096;
constexpr int kWriteWaitMs = 100;
constexpr int kDrainStepMs = 5;
constexpr int kDrainSettleMs = 50;
constexpr int kWriteGiveUpMs = 2000;  // a host that reads nothing for this long loses the reply

// B0 when the baud rate has no termios speed.
speed_t SpeedOf(int baud) {
    struct Rate {
        int baud;
        speed_t speed;
    };
    static const Rate rates[] = {{1200, B1200},     {2400, B2400},     {4800, B4800},    {9600, B9600},
                                 {19200, B19200},   {38400, B38400},   {57600, B57600},  {115200, B115200},
                                 {230400, B230400}, {460800, B460800}, {921600, B921600}};
    for (const Rate &r : rates)
        if (r.baud == baud) return r.speed;
    return B0;
}

tcflag_t SizeOf(int dataBits) {
    switch (dataBits) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        default:
            return CS8;
    }
}

// The line settings in termios form; what termios cannot say is listed.
void SetLine(termios &tio, const Options &o, QStringList *refused) {
    const speed_t speed = SpeedOf(o.baud);
    if (speed == B0) {
        refused->append(QStringLiteral("%1 baud").arg(o.baud));
    } else {
        ::cfsetispeed(&tio, speed);
        ::cfsetospeed(&tio, speed);
    }
    tio.c_cflag = (tio.c_cflag & ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB)) | SizeOf(o.dataBits);
    if (o.parity != "none") tio.c_cflag |= PARENB;
    if (o.parity == "odd" || o.parity == "mark") tio.c_cflag |= PARODD;
    if (o.parity == "mark" || o.parity == "space") tio.c_cflag |= CMSPAR;
    if (o.stopBits == "2") tio.c_cflag |= CSTOPB;
    if (o.stopBits == "1.5") refused->append(QStringLiteral("1.5 stop bits"));
}

// Each setting of the character frame that the pseudo-terminal dropped, by
// its own name: a kernel that keeps 8 data bits but drops the parity is told
// so, not that it took neither.
void AddUnkept(const termios &applied, const termios &asked, const Options &o, QStringList *refused) {
    constexpr tcflag_t kParity = PARENB | PARODD | CMSPAR;
    if ((applied.c_cflag & CSIZE) != (asked.c_cflag & CSIZE))
        refused->append(QStringLiteral("%1 data bits").arg(o.dataBits));
    if ((applied.c_cflag & kParity) != (asked.c_cflag & kParity))
        refused->append(QStringLiteral("%1 parity").arg(o.parity));
    if ((applied.c_cflag & CSTOPB) != (asked.c_cflag & CSTOPB))
        refused->append(QStringLiteral("%1 stop bits").arg(o.stopBits));
}

// "PATH.lock" beside a link path, held with flock while a simulator serves
// the path, so that a second one refuses the path instead of taking it over.
class LinkLock {
public:
    ~LinkLock() {
        if (fd < 0) return;
        ::unlink(path.constData());
        ::close(fd);
    }

    // False with *error when another live process holds the lock.
    bool take(const QString &link, QString *error) {
        path = QFile::encodeName(link + QStringLiteral(".lock"));
        for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
            const int file = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            if (file < 0) {
                *error = QStringLiteral("cannot make the lock %1: %2")
                             .arg(QFile::decodeName(path), QString::fromLocal8Bit(strerror(errno)));
                return false;
            }
            if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
                char pid[32] = {};
                const ssize_t n = ::read(file, pid, sizeof pid - 1);
                ::close(file);
                *error =
                    QStringLiteral("%1 is served by another velmora-plcsim%2; not taking it over")
                        .arg(link, n > 0 ? QStringLiteral(" (pid %1)").arg(QString::fromLatin1(pid).trimmed())
                                         : QString());
                return false;
            }
            // The holder before may have removed the file between open and flock.
            struct stat held {
            }, now{};
            if (::fstat(file, &held) == 0 && ::stat(path.constData(), &now) == 0 &&
                held.st_ino == now.st_ino && held.st_dev == now.st_dev) {
                const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
                if (::ftruncate(file, 0) != 0 || ::write(file, pid.constData(), size_t(pid.size())) < 0) {
                    // the pid is only told to a second simulator; the lock holds without it
                }
                fd = file;
                return true;
            }
            ::close(file);
        }
        *error = QStringLiteral("cannot take the lock %1").arg(QFile::decodeName(path));
        return false;
    }

private:
    static constexpr int kLockAttempts = 5;
    QByteArray path;
    int fd = -1;
};

class PtyLink : public Link {
public:
    // The link path is removed only while it still points to this process's
    // pseudo-terminal, and before the lock is let go.
    ~PtyLink() override {
        if (!linkPath.isEmpty() &&
            QFileInfo(linkPath).symLinkTarget() == QFileInfo(slavePath).canonicalFilePath())
            ::unlink(QFile::encodeName(linkPath).constData());
        if (master >= 0) ::close(master);
        if (slave >= 0) ::close(slave);
    }

    bool open(const QString &link, const Options &options, QString *error, QString *notice) {
        if (!link.isEmpty() && !lock.take(link, error)) return false;
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
            *error = QStringLiteral("cannot create a pseudo-terminal: %1")
                         .arg(QString::fromLocal8Bit(strerror(errno)));
            return false;
        }
        slavePath = QString::fromLocal8Bit(name);
        // Raw on the side the host opens; this end stays open so a host may
        // close and reopen it without the line going away.
        termios tio{};
        ::tcgetattr(slave, &tio);
        ::cfmakeraw(&tio);
        QStringList refused;
        SetLine(tio, options, &refused);
        if (::tcsetattr(slave, TCSANOW, &tio) != 0) refused.append(QStringLiteral("these line settings"));
        termios applied{};
        ::tcgetattr(slave, &applied);
        AddUnkept(applied, tio, options, &refused);
        if (!refused.isEmpty()) {
            *notice = QStringLiteral(
                          "a pseudo-terminal takes no %1; going on without (replies are still paced by "
                          "the settings)")
                          .arg(refused.join(QStringLiteral(", ")));
        }
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        return link.isEmpty() || makeLink(link, error);
    }

    QString hostPath() const override { return linkPath.isEmpty() ? slavePath : linkPath; }

    QByteArray read(int timeoutMs) override {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return {};
        // Read into a buffer kept for it: a new one cleared for every request
        // is work on every exchange.
        const ssize_t n = ::read(master, chunk, sizeof chunk);
        if (n <= 0) {
            // No host side open: wait instead of spinning.
            ::poll(nullptr, 0, timeoutMs);
            return {};
        }
        return QByteArray(chunk, int(n));
    }

    bool write(const QByteArray &bytes) override {
        QElapsedTimer clock;
        clock.start();
        qint64 done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(master, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0) {
                done += n;
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
            if (StopRequested() || clock.elapsed() > kWriteGiveUpMs) return false;
            pollfd p{master, POLLOUT, 0};
            ::poll(&p, 1, kWriteWaitMs);
        }
        return true;
    }

    void drain(int timeoutMs) override {
        QElapsedTimer clock;
        clock.start();
        // Bytes written reach the host side's queue a moment later.
        ::poll(nullptr, 0, kDrainSettleMs);
        int queued = 0;
        while (::ioctl(slave, TIOCINQ, &queued) == 0 && queued > 0 && clock.elapsed() < timeoutMs)
            ::poll(nullptr, 0, kDrainStepMs);
    }

private:
    bool makeLink(const QString &link, QString *error) {
        const QByteArray path = QFile::encodeName(link);
        const QFileInfo existing(link);
        if (existing.isSymLink()) {
            ::unlink(path.constData());
        } else if (existing.exists()) {
            *error = QStringLiteral("%1 exists and is not a symlink; not replacing it").arg(link);
            return false;
        }
        if (::symlink(QFile::encodeName(slavePath).constData(), path.constData()) != 0) {
            *error = QStringLiteral("cannot make the link %1: %2")
                         .arg(link, QString::fromLocal8Bit(strerror(errno)));
            return false;
        }
        linkPath = link;
        return true;
    }

    LinkLock lock;  // destroyed last: the link goes before the lock
    char chunk[kReadChunk];
    int master = -1;
    int slave = -1;
    QString slavePath;
    QString linkPath;
};

}  // namespace

std::unique_ptr<Link> OpenPty(const QString &linkPath, const Options &options, QString *error,
                              QString *notice) {
    auto link = std::make_unique<PtyLink>();
    if (!link->open(linkPath, options, error, notice)) return nullptr;
    return link;
}

bool StopRequested() { return stopFlag != 0; }
bool CalmRequested() { return calmFlag != 0; }

// The kernel may wake a sleep up to 50 us late by default; the paced line
// would carry that into every reply byte's time.
void SharpenTimers() { prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }

void InstallStopHandlers() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a blocked wait returns at once
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    action.sa_handler = OnCalmSignal;
    sigaction(SIGUSR1, &action, nullptr);
}

}  // namespace plcsim
