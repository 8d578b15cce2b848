// A minimal host for velmora.dll, to start an integration from: it loads the
// driver, hands it the settings and the screen's variables, runs the
// communication loop on a Win32 serial port, reads values on a screen
// thread, writes a value and reads it back, and makes a one-time read.
// Plain C++98, Win32 API and Qt Core only (Qt 4.8 or Qt 5).
//
//   win32-host.exe [--port COM1] [--dll velmora.dll] [--baud 9600]
//                  [--timeout MS] [--seconds S] [--setpoint N] [--passes N]
//                  [--values FILE]
//
// Exit codes: 0 done, 1 communication failed, 2 usage, 3 driver, 4 port.
#include "driver_api.h"
#include "serial_port.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const int kExitFailed = 1;
const int kExitUsage = 2;
const int kExitDriver = 3;
const int kExitPort = 4;

const qint32 kBlockLimit = 64;  // words (word areas) or bytes of 8 points (bit areas) per frame
const qint32 kRetryLimit = 3;
const qint32 kStation = 0;
const qint32 kNotifyId = 77;  // comes back as the callback's first argument
const qint32 kOwnerKindScreen = 1;
const qint32 kOwnerKindRecipe = 3;
const qint32 kOwnerIdRecipe = 42;
const int kAttempts = 5;     // writes and one-time reads tried again after a failure
const int kPassesAfter = 2;  // read passes after which a value is the PLC's
const DWORD kIdleMs = 20;
const DWORD kScreenPeriodMs = 200;
const int kScreenLinesEvery = 25;  // screen refreshes per printed line

// One variable as a screen shows it: area, hexadecimal address text, points.
struct ScreenVariable {
    const char *name;
    qint32 area;
    const char *address;
    qint32 count;
};

// Every area once; areas 3 and 8 are written from 8000.
const ScreenVariable kScreen[] = {
    {"inputs", 0, "0", 64},  {"outputs", 1, "10", 40}, {"flags", 2, "5", 100},    {"markers", 3, "8010", 150},
    {"timers", 4, "40", 64}, {"alarms", 5, "0", 40},   {"steps", 6, "3F0", 16},   {"words", 7, "0", 300},
    {"high", 8, "8100", 90}, {"params", 9, "10", 40},  {"status", 10, "3F0", 16},
};
const int kScreenCount = sizeof kScreen / sizeof kScreen[0];
const ScreenVariable kSetpoint = {"setpoint", 7, "10", 1};  // inside "words"
const ScreenVariable kRecipe = {"recipe", 8, "9000", 50};   // read once, in no read block

struct Options {
    const char *port;
    const char *dll;
    DWORD baud;
    DWORD timeoutMs;
    DWORD seconds;
    unsigned setpoint;
    DWORD passes;  // read passes at the end, before the values are written out
    const char *values;
};

struct Counts {
    long frames;
    long accepted;
    long retries;  // rejected, sent again
    long drops;    // given up after the retries
    long late;     // replies that came after the timeout, thrown away
    long discarded;
    long passes;  // read passes the driver reported
};

struct Host {
    DriverApi api;
    SerialPort port;
    ComInfo info;  // the driver keeps a pointer to it: it lives as long as the driver
    Counts counts;
    DWORD deadline;
    HANDLE stopScreen;
};

// The callback gets no context back from the driver: what it needs is here.
struct OnceRead {
    Host *host;
    volatile LONG status;  // 0 while pending, then 1 completed or 2 failed
    QByteArray values;
};
OnceRead g_once;

QString Text(const char *text) { return QString::fromLatin1(text); }

bool TimeLeft(const Host &host) { return static_cast<LONG>(host.deadline - GetTickCount()) > 0; }

// One exchange: the frame the driver wants sent, its reply, the driver's
// judgement, and a quiet line after a reply that failed.
void Step(Host *host) {
    const RequestFrame *frame = host->api.ComCommunication();
    if (!frame) {
        host->info.readCycleDone = 0;  // an idle turn, not a read pass
        Sleep(kIdleMs);
        return;
    }
    const QByteArray bytes = frame->frameBytes;  // the frame may be gone after DataCom
    const int replyLength = frame->replyLength;
    QByteArray reply;
    Exchange(&host->port, bytes, replyLength, &reply);
    const VarInfo *result = host->api.DataCom(&reply, reply.size());
    if (!result) return;  // only before SetComInfo or from inside the callback
    const qint32 code = result->resultCode;
    ++host->counts.frames;
    if (code == velmora::kResultAccepted || code == velmora::kResultForeignDecoded) {
        ++host->counts.accepted;
    } else {
        ++(code == velmora::kResultRejected ? host->counts.retries : host->counts.drops);
        const int discarded = AwaitQuietLine(&host->port);
        if (discarded > 0 && reply.size() < replyLength) ++host->counts.late;
        host->counts.discarded += discarded;
    }
    // The driver sets readCycleDone after a whole read pass; clearing it
    // lets it report the next one.
    if (host->info.readCycleDone == 1) {
        host->info.readCycleDone = 0;
        ++host->counts.passes;
    }
}

bool RunPasses(Host *host, int passes) {
    const long target = host->counts.passes + passes;
    while (host->counts.passes < target && TimeLeft(*host)) Step(host);
    return host->counts.passes >= target;
}

// GetRegisterData's bytes as text: bit areas one digit per point, word
// areas four hex digits per word (the driver gives each word low byte first).
QByteArray ValuesText(qint32 area, const QByteArray &bytes, qint32 count) {
    if (bytes.size() < (area < 7 ? count : 2 * count)) return "refused";
    QByteArray text;
    char word[8];
    for (int i = 0; i < count; ++i) {
        if (area < 7) {
            text += bytes.at(i) ? '1' : '0';
            continue;
        }
        const unsigned low = static_cast<unsigned char>(bytes.at(2 * i));
        const unsigned high = static_cast<unsigned char>(bytes.at(2 * i + 1));
        std::sprintf(word, "%04x", low | high << 8);
        text += word;
    }
    return text;
}

QByteArray ReadValues(Host *host, const ScreenVariable &v) {
    QByteArray bytes;
    const QString address = Text(v.address);
    if (host->api.GetRegisterData(0, v.area, &address, kStation, &bytes, v.count) != 1) return QByteArray();
    return bytes;
}

void OnNotify(qint32 notifyId, qint32 ownerKind, qint32 ownerId, qint32 status) {
    if (ownerKind != kOwnerKindRecipe || ownerId != kOwnerIdRecipe || !g_once.host) return;
    std::printf("once: callback notifyId=%ld ownerKind=%ld ownerId=%ld status=%ld\n",
                static_cast<long>(notifyId), static_cast<long>(ownerKind), static_cast<long>(ownerId),
                static_cast<long>(status));
    // The callback may read the values that just came in.
    if (status == velmora::kNotifyCompleted) g_once.values = ReadValues(g_once.host, kRecipe);
    InterlockedExchange(&g_once.status, status);
}

DWORD WINAPI ScreenThread(LPVOID parameter) {
    Host *host = static_cast<Host *>(parameter);
    long refreshes = 0;
    while (WaitForSingleObject(host->stopScreen, kScreenPeriodMs) == WAIT_TIMEOUT) {
        QByteArray first;
        for (int i = 0; i < kScreenCount; ++i) {
            const QByteArray values = ReadValues(host, kScreen[i]);
            if (i == 7) first = ValuesText(kScreen[i].area, values, 4);
        }
        if (++refreshes % kScreenLinesEvery == 1)
            std::printf("screen: refresh %ld, words 7:0.. = %s\n", refreshes, first.constData());
    }
    return 0;
}

HostVarDesc *Describe(const ScreenVariable &v) {
    HostVarDesc *d = new HostVarDesc;
    std::memset(d->hostReserved3, 0, sizeof d->hostReserved3);
    d->hostReserved0 = 0;
    d->area = static_cast<quint8>(v.area);
    d->station = static_cast<quint8>(kStation);
    d->addressText = Text(v.address);
    d->name = Text(v.name);
    d->count = v.count;
    return d;
}

// The screen's variables become the driver's read list; the list and its
// records may go once the call has returned, the driver keeps copies.
bool SetVariables(Host *host) {
    QList<HostVarDesc *> variables;
    for (int i = 0; i < kScreenCount; ++i) {
        const QString address = Text(kScreen[i].address);
        if (host->api.PLCAddressChangeIntef(kScreen[i].area, &address) < 0) {
            std::fprintf(stderr, "win32-host: %s: address %s is not valid in area %ld\n", kScreen[i].name,
                         kScreen[i].address, static_cast<long>(kScreen[i].area));
            continue;
        }
        variables.append(Describe(kScreen[i]));
    }
    const qint32 blocks = host->api.ReCreatReadVarList(&variables);
    for (int i = 0; i < variables.size(); ++i) delete variables.at(i);
    std::printf("read list: %d variables in %ld blocks\n", kScreenCount, static_cast<long>(blocks));
    return blocks > 0;
}

void SetUp(Host *host) {
    std::memset(&host->info, 0, sizeof host->info);
    host->info.blockLimit = kBlockLimit;
    host->info.defaultStation = kStation;
    host->info.retryLimit = kRetryLimit;
    host->info.multiStation = 0;
    host->info.frameMode = 0;  // the PLC's own frames
    host->info.localTag = 0;
    host->info.runMode = velmora::kRunModeOnline;
    host->info.notifyId = kNotifyId;
    host->api.SetComInfo(&host->info);
    g_once.host = host;
    host->api.RegistCallBackFuncIntf(&OnNotify, 0);
}

unsigned ReadWord(Host *host, const ScreenVariable &v) {
    const QByteArray bytes = ReadValues(host, v);
    if (bytes.size() < 2) return 0;
    return static_cast<unsigned char>(bytes.at(0)) | static_cast<unsigned char>(bytes.at(1)) << 8;
}

// No signal tells that a write has reached the PLC; its value read back
// after whole read passes does. A dropped frame discards pending writes, so
// the write is made again when the value did not come back.
bool WriteAndReadBack(Host *host, unsigned value) {
    const QString name = Text(kSetpoint.name);
    const QString address = Text(kSetpoint.address);
    QByteArray bytes;
    bytes.append(static_cast<char>(value & 0xFF));  // low byte first
    bytes.append(static_cast<char>(value >> 8 & 0xFF));
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        const qint32 queued = host->api.SetRegisterData(&name, kSetpoint.area, &address, kStation, &bytes, 1,
                                                        kOwnerKindScreen, 0);
        if (queued <= 0) {
            std::printf("write: refused\n");
            return false;
        }
        if (!RunPasses(host, kPassesAfter)) return false;
        const unsigned back = ReadWord(host, kSetpoint);
        std::printf("write: 7:%s = %u (attempt %d), read back after %d read passes: %u\n", kSetpoint.address,
                    value, attempt, kPassesAfter, back);
        if (back == value) return true;
    }
    return false;
}

VarInfo RecipeRequest(const Host &host) {
    VarInfo r;
    r.ownerKind = kOwnerKindRecipe;
    r.ownerId = kOwnerIdRecipe;
    r.direction = velmora::kDirectionRead;
    r.modeTag = host.info.frameMode;
    r.originTag = host.info.localTag;  // local: the callback is made
    r.resultCode = 0;
    r.name = Text(kRecipe.name);
    r.addressText = Text(kRecipe.address);
    r.area = kRecipe.area;
    r.address = 0;  // the driver fills in address, count (per piece), station and aux
    r.station = kStation;
    r.count = kRecipe.count;  // points
    r.aux1 = 0;
    r.aux2 = 0;
    return r;
}

// A one-time read, tried again when its callback tells a failure.
bool ReadOnce(Host *host) {
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        VarInfo request = RecipeRequest(*host);
        InterlockedExchange(&g_once.status, 0);
        if (host->api.AddListOnceReadVar(&request, 0) <= 0) {
            std::printf("once: refused\n");
            return false;
        }
        while (g_once.status == 0 && TimeLeft(*host)) Step(host);
        if (g_once.status == velmora::kNotifyCompleted) {
            std::printf("once: 8:%s count %ld (attempt %d): %s...\n", kRecipe.address,
                        static_cast<long>(kRecipe.count), attempt,
                        ValuesText(kRecipe.area, g_once.values, 4).constData());
            return true;
        }
        if (g_once.status == 0) return false;
    }
    return false;
}

bool WriteValues(Host *host, const char *path) {
    FILE *file = path ? std::fopen(path, "w") : stdout;
    if (!file) return false;
    for (int i = 0; i <= kScreenCount; ++i) {
        const ScreenVariable &v = i < kScreenCount ? kScreen[i] : kRecipe;
        std::fprintf(file, "station %ld area %ld address %s count %ld values %s name %s\n",
                     static_cast<long>(kStation), static_cast<long>(v.area), v.address,
                     static_cast<long>(v.count), ValuesText(v.area, ReadValues(host, v), v.count).constData(),
                     v.name);
    }
    return !path || std::fclose(file) == 0;
}

bool Communicate(Host *host, const Options &options) {
    if (!RunPasses(host, 1)) {
        std::printf("no whole read pass: values read so far cannot be told from 0\n");
        return false;
    }
    std::printf("first read pass after %ld frames: the values are the PLC's\n", host->counts.frames);
    const bool written = WriteAndReadBack(host, options.setpoint);
    const bool read = ReadOnce(host);
    return RunPasses(host, static_cast<int>(options.passes)) && written && read;
}

void PrintSummary(const Host &host) {
    const Counts &c = host.counts;
    std::printf("summary frames=%ld accepted=%ld retries=%ld drops=%ld late=%ld discarded=%ld passes=%ld\n",
                c.frames, c.accepted, c.retries, c.drops, c.late, c.discarded, c.passes);
}

int Run(const Options &options) {
    Host host;
    std::memset(&host.counts, 0, sizeof host.counts);
    if (!LoadDriver(options.dll, &host.api)) return kExitDriver;
    std::printf("%s loaded, 13 exports resolved; QueryFinishFlag %ld\n", options.dll,
                static_cast<long>(host.api.QueryFinishFlag()));
    LineSettings line = {options.port, options.baud, 8, NOPARITY, ONESTOPBIT, options.timeoutMs};
    if (!OpenPort(line, &host.port)) {
        UnloadDriver(&host.api);
        return kExitPort;
    }
    std::printf("%s %lu 8N1, reply timeout %lu ms + the line time of frame and reply\n", options.port,
                static_cast<unsigned long>(options.baud), static_cast<unsigned long>(options.timeoutMs));
    SetUp(&host);
    bool done = SetVariables(&host);
    host.deadline = GetTickCount() + options.seconds * 1000;
    host.stopScreen = CreateEventA(0, TRUE, FALSE, 0);
    HANDLE screen = CreateThread(0, 0, &ScreenThread, &host, 0, 0);
    done = done && screen && Communicate(&host, options);
    SetEvent(host.stopScreen);  // every other thread's calls end before the DLL goes
    if (screen) WaitForSingleObject(screen, INFINITE);
    if (screen) CloseHandle(screen);
    CloseHandle(host.stopScreen);
    if (!WriteValues(&host, options.values)) done = false;
    PrintSummary(host);
    ClosePort(&host.port);
    g_once.host = 0;
    UnloadDriver(&host.api);
    std::printf("%s\n", done ? "done" : "FAILED");
    return done ? 0 : kExitFailed;
}

bool ParseNumber(const char *text, DWORD *value) {
    char *end = 0;
    const unsigned long n = std::strtoul(text, &end, 10);
    if (!*text || *end || n == 0) return false;
    *value = static_cast<DWORD>(n);
    return true;
}

bool ParseOptions(int argc, char **argv, Options *o) {
    o->port = "COM1";
    o->dll = "velmora.dll";
    o->baud = 9600;
    o->timeoutMs = 300;
    o->seconds = 120;
    o->setpoint = 1234;
    o->passes = kPassesAfter;
    o->values = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const char *name = argv[i];
        const char *value = argv[i + 1];
        DWORD n = 0;
        if (!std::strcmp(name, "--port"))
            o->port = value;
        else if (!std::strcmp(name, "--dll"))
            o->dll = value;
        else if (!std::strcmp(name, "--values"))
            o->values = value;
        else if (!ParseNumber(value, &n))
            return false;
        else if (!std::strcmp(name, "--baud"))
            o->baud = n;
        else if (!std::strcmp(name, "--timeout"))
            o->timeoutMs = n;
        else if (!std::strcmp(name, "--seconds"))
            o->seconds = n;
        else if (!std::strcmp(name, "--passes"))
            o->passes = n;
        else if (!std::strcmp(name, "--setpoint") && n <= 0xFFFF)
            o->setpoint = n;
        else
            return false;
    }
    return argc % 2 == 1;
}

}  // namespace

int main(int argc, char **argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        std::fprintf(stderr,
                     "usage: win32-host [--port COM1] [--dll velmora.dll] [--baud N] [--timeout MS] "
                     "[--seconds S] [--setpoint N] [--passes N] [--values FILE]\n");
        return kExitUsage;
    }
    std::setvbuf(stdout, 0, _IONBF, 0);
    return Run(options);
}
