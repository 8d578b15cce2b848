// The velmora-plcsim program on a pseudo-terminal: it answers frames, stops
// on a signal or a frame limit with its stats line, dumps its memory, injects
// the faults its seed draws, and refuses bad arguments.
#include "tools/plcsim/faults.h"
#include "tools/plcsim/plc_model.h"

#include "tests/tools/plcsim/model_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using plcsim_test::Hex;
using plcsim_test::PlcFrame;
using plcsim_test::TaggedFrame;
using plcsim_test::ToHex;

namespace {

// Runs the simulator program as a child process and talks to it over a terminal line. The first
// line of its standard output names the line to open, and the last one holds the statistics, so
// the helper reads the path at the start and the tests read the counters after the program has
// ended. Expected bytes are either fixed or worked out with the same model, fill seed and fault
// injector inside the test. Silence can only be shown by waiting, so those checks use a short wait
// and the others a long one.
constexpr int kStartWaitMs = 10000;
constexpr int kReplyWaitMs = 3000;  // generous: only a failing case waits this long
constexpr int kQuietMs = 300;       // how long "no reply" is watched for

// Area 7 from word 0x10, two words: the words that the frame below writes as 0x1234 and 0x5678.
const QByteArray kReadWord7At0x10 = Hex("7E 0B 00 00 00 00 0C 10 00 02 00 D7 28");
const QByteArray kWriteWord7At0x10 = Hex("7E 0F 00 00 01 00 0C 10 00 02 00 34 12 78 56 BE 41");

// The simulator as a host sees it: a process and the line it serves.
class Simulator {
public:
    // Starts the program, waits for its first output line and opens the path named there. If a
    // step fails, fd stays -1, so a test must check ready() before it sends anything.
    explicit Simulator(const QStringList &arguments) {
        process.setProgram(QStringLiteral(VELMORA_PLCSIM_PATH));
        process.setArguments(arguments);
        process.start();
        started = process.waitForStarted(kStartWaitMs);
        QElapsedTimer clock;
        clock.start();
        // Waits in slices of 100 ms, because one wait may return before a whole line has come; the
        // clock bounds the total.
        while (started && !process.canReadLine() && clock.elapsed() < kStartWaitMs)
            process.waitForReadyRead(100);
        path = QString::fromLocal8Bit(process.readLine()).trimmed();
        // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
        if (!path.isEmpty()) fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY);
        if (fd >= 0) {
            // Raw mode is needed for binary frames: a terminal in its normal mode holds input back
            // until a newline, echoes it and treats some byte values as commands.
            termios tio{};
            ::tcgetattr(fd, &tio);
            ::cfmakeraw(&tio);
            ::tcsetattr(fd, TCSANOW, &tio);
        }
    }
    ~Simulator() {
        if (fd >= 0) ::close(fd);
        // Reached with the program still running when a test ends early. It is killed and waited
        // for, so no simulator outlives its test.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    bool ready() const { return fd >= 0; }

    void send(const QByteArray &bytes) {
        // A failed ASSERT leaves just this function; the calling test goes on and fails on the
        // missing reply.
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    }

    // Reads until `want` bytes came, or until nothing came for quietMs.
    QByteArray receive(int want, int quietMs = kReplyWaitMs) {
        QByteArray got;
        while (got.size() < want) {
            pollfd p{fd, POLLIN, 0};
            // The wait starts anew for each chunk, so quietMs limits the gap between chunks and
            // not the total time. A timeout and an error both end the reading.
            if (::poll(&p, 1, quietMs) <= 0) break;
            char buffer[512];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            // A chunk is added whole, so the result can be longer than want; comparing all of it
            // also catches extra bytes that came along.
            got.append(buffer, int(n));
        }
        return got;
    }

    QByteArray ask(const QByteArray &frame, int replyLength, int waitMs = kReplyWaitMs) {
        send(frame);
        return receive(replyLength, waitMs);
    }

    // Waits for the program to end; returns its stdout lines after the first.
    QList<QByteArray> finish(int *exitCode) {
        // Does not ask the program to stop: it must end through its frame limit or after a signal.
        // A crash is reported as -1.
        process.waitForFinished(kStartWaitMs);
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return process.readAllStandardOutput().trimmed().split('\n');
    }
    QList<QByteArray> stop(int *exitCode) {
        ::kill(pid_t(process.processId()), SIGTERM);
        // SIGTERM lets the program remove its link, write its dump and print the statistics, which
        // the destructor's kill would prevent.
        return finish(exitCode);
    }

    // Public because a test also sends signals to it and reads its error output.
    QProcess process;
    QString path;

private:
    bool started = false;
    // -1 while no line is open; the destructor closes it otherwise.
    int fd = -1;
};

TEST(PlcsimProgram, AnswersOnAPtyAndReportsOnSigterm) {
    QTemporaryDir dir;
    const QString link = dir.filePath("plc");
    const QString dump = dir.filePath("memory.txt");
    Simulator sim({"--link", link, "--fill", "9", "--dump", dump});
    ASSERT_TRUE(sim.ready()) << sim.path.toStdString();
    EXPECT_EQ(sim.path, link);
    EXPECT_TRUE(QFileInfo(link).isSymLink());

    plcsim::Memory filled;
    // The same seed gives the same memory here, so the random contents behind the program can be
    // predicted. An untagged simulator serves station 0, whose fill seed is the given number
    // itself.
    filled.fill(9);
    const QByteArray before = sim.ask(PlcFrame(Hex("00 00 00 00 0F 05 00 01 00")), 11);  // area 8 word 5
    ASSERT_EQ(before.size(), 11);
    // Read replies carry the high byte first; with one word the reply is 7 + 2 + 2 = 11 bytes.
    EXPECT_EQ(quint8(before.at(7)) << 8 | quint8(before.at(8)), filled.word(8, 5));

    EXPECT_EQ(ToHex(sim.ask(kWriteWord7At0x10, 7)), "7E 05 00 00 01 FA 06");
    const QByteArray after = sim.ask(kReadWord7At0x10, 13);
    EXPECT_EQ(ToHex(after.mid(7, 4)), "12 34 56 78");
    // The last check byte is 29 instead of 28. The frame has its full length, so it is received
    // and counted as bad, but gets no answer.
    EXPECT_TRUE(sim.ask(Hex("7E 0B 00 00 00 00 0C 10 00 02 00 D7 29"), 1, kQuietMs).isEmpty());

    int exitCode = -1;
    const QList<QByteArray> lines = sim.stop(&exitCode);
    EXPECT_EQ(exitCode, 0);
    // Four frames were sent: read, write, read and the spoiled read, which is the one counted as
    // bad.
    EXPECT_EQ(lines.last().toStdString(),
              "stats received=4 answered=3 bad=1 dropped=0 corrupted=0 truncated=0 noise=0 swapped=0 late=0 slow=0");
    EXPECT_FALSE(QFileInfo(link).isSymLink()) << "the link is removed at exit";

    QFile file(dump);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> dumped = file.readAll().trimmed().split('\n');
    // One memory, so one line for each area and area 7 at index 7.
    ASSERT_EQ(dumped.size(), plcsim::kAreaCount);
    const QByteArray area7 = dumped[7].split(' ').last();
    // A word takes four hex digits, so word 0x10 starts at digit 64 and the two written words fill
    // eight digits.
    EXPECT_EQ(area7.mid(4 * 0x10, 8), "12345678");
    // Word 0 was not written and must still hold its fill value. The padding restores leading
    // zeros, which the number conversion leaves out.
    EXPECT_EQ(area7.mid(0, 4), QByteArray::number(filled.word(7, 0), 16).rightJustified(4, '0'));
}

// With --port the program opens a device instead; a pseudo-terminal made
// here stands in for the serial line, the test speaking on its other end.
TEST(PlcsimProgram, ServesADeviceGivenWithPort) {
    // The test keeps both ends open until it is done. With its own device descriptor open, the
    // line does not hang up when the program exits, so a reply can still be read from the master.
    int master = -1, device = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &device, name, nullptr, nullptr), 0);
    // Set before the program starts, so that neither echo nor newline handling can touch the first
    // frame.
    termios tio{};
    ::tcgetattr(device, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(device, TCSANOW, &tio);
    QProcess process;
    // With a limit of one frame the program ends by itself after the write, so no signal is
    // needed.
    process.start(QStringLiteral(VELMORA_PLCSIM_PATH),
                  {"--port", QString::fromLocal8Bit(name), "--max-frames", "1"});
    ASSERT_TRUE(process.waitForStarted(kStartWaitMs));
    QElapsedTimer clock;
    clock.start();
    while (!process.canReadLine() && clock.elapsed() < kStartWaitMs) process.waitForReadyRead(100);
    // With --port too, the first output line names the line being served; reading it here also
    // shows that the program is ready.
    EXPECT_EQ(process.readLine().trimmed().toStdString(), name);
    ASSERT_EQ(::write(master, kWriteWord7At0x10.constData(), size_t(kWriteWord7At0x10.size())),
              kWriteWord7At0x10.size());
    QByteArray reply;
    pollfd p{master, POLLIN, 0};
    // A reply may come in pieces, so reading goes on until the 7 bytes of a write reply are in or
    // nothing more comes.
    while (reply.size() < 7 && ::poll(&p, 1, kReplyWaitMs) > 0) {
        char buffer[64];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        reply.append(buffer, int(n));
    }
    EXPECT_EQ(ToHex(reply), "7E 05 00 00 01 FA 06");
    EXPECT_TRUE(process.waitForFinished(kStartWaitMs));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(
        process.readAllStandardOutput().trimmed().endsWith("received=1 answered=1 bad=0 dropped=0 "
                                                           "corrupted=0 truncated=0 noise=0 swapped=0 late=0 slow=0"));
    ::close(master);
    ::close(device);
}

TEST(PlcsimProgram, TaggedStationsAndFrameLimit) {
    Simulator sim({"--tagged", "--max-frames", "3"});
    ASSERT_TRUE(sim.ready());
    // Station 2, area 9, word 7. The data CD AB is low byte first, so the word is 0xABCD and reads
    // back as AB CD.
    const QByteArray write =
        TaggedFrame(Hex("00 01 03 02 00 09 00 00 00 07 00 01 00 00 00 00 00 00 00 00 CD AB"));
    EXPECT_EQ(sim.ask(write, 7).size(), 7);
    const QByteArray station1 =
        sim.ask(TaggedFrame(Hex("00 00 03 01 00 09 00 00 00 07 00 01") + QByteArray(8, 0)), 11);
    const QByteArray station2 =
        sim.ask(TaggedFrame(Hex("00 00 03 02 00 09 00 00 00 07 00 01") + QByteArray(8, 0)), 11);
    // Station 1 was not written, so it must return zeros: the write to station 2 went to a
    // separate memory.
    EXPECT_EQ(ToHex(station1.mid(7, 2)), "00 00");
    EXPECT_EQ(ToHex(station2.mid(7, 2)), "AB CD") << "the last reply before the frame limit still arrives";
    int exitCode = -1;
    // No signal is sent here; the third frame makes the program stop.
    EXPECT_EQ(sim.finish(&exitCode).last().toStdString(),
              "stats received=3 answered=3 bad=0 dropped=0 corrupted=0 truncated=0 noise=0 swapped=0 late=0 slow=0");
    EXPECT_EQ(exitCode, 0);
}

TEST(PlcsimProgram, PartialFrameIsDroppedAfterSilence) {
    Simulator sim({});
    ASSERT_TRUE(sim.ready());
    // A header that wants two more bytes; after a pause the next frame starts afresh.
    sim.send(kReadWord7At0x10.left(11));
    EXPECT_TRUE(sim.receive(1, 2 * kQuietMs).isEmpty());
    EXPECT_EQ(sim.ask(kReadWord7At0x10, 13).size(), 13);
    int exitCode = -1;
    // The dropped part counts neither as received nor as bad.
    EXPECT_EQ(sim.stop(&exitCode).last().toStdString(),
              "stats received=1 answered=1 bad=0 dropped=0 corrupted=0 truncated=0 noise=0 swapped=0 late=0 slow=0");
}

TEST(PlcsimProgram, DemoValuesMove) {
    struct Case {
        bool tagged;
        QByteArray read;  // area 7, words 0 and 1
    };
    const Case cases[] = {
        {false, PlcFrame(Hex("00 00 00 00 0C 00 00 02 00"))},
        {true, TaggedFrame(Hex("00 00 00 05 00 07 00 00 00 00 00 02") + QByteArray(8, 0))},
    };
    for (const Case &c : cases) {
        // Each case needs its own program, as the frame family is fixed when it starts.
        Simulator sim(c.tagged ? QStringList{"--demo", "--tagged"} : QStringList{"--demo"});
        ASSERT_TRUE(sim.ready());
        const QByteArray first = sim.ask(c.read, 13);
        // No reply is due, so this call simply runs out its 300 ms and the demo values get time to
        // change.
        sim.receive(1, kQuietMs);  // let time pass
        const QByteArray second = sim.ask(c.read, 13);
        // Both lengths are asserted before the words are picked out, because a short reply would
        // be indexed past its end.
        ASSERT_EQ(first.size(), 13) << c.tagged;
        ASSERT_EQ(second.size(), 13) << c.tagged;
        const auto word = [](const QByteArray &reply, int k) {
            return quint8(reply.at(7 + 2 * k)) << 8 | quint8(reply.at(8 + 2 * k));
        };
        EXPECT_GT(word(second, 0), word(first, 0)) << "the counter moves; tagged " << c.tagged;
        EXPECT_GT(word(first, 1), 0) << "the first reply already shows the sine; tagged " << c.tagged;
        // The second value is checked against its upper limit only, as a sine may have risen or
        // fallen in between.
        EXPECT_LE(word(second, 1), 1000) << c.tagged;
    }
}

// The faults that reach the wire are exactly those the seed draws for the
// same replies.
TEST(PlcsimProgram, FaultsFollowTheSeed) {
    // All four rates are equal and match the options below; the injector here and the program must
    // get the same rates and the same seed.
    const plcsim::FaultRates rates{0.15, 0.15, 0.15, 0.15};
    constexpr int kFrames = 40;
    Simulator sim({"--fill", "4", "--seed", "11", "--drop", "0.15", "--corrupt", "0.15", "--truncate", "0.15",
                   "--noise", "0.15", "--max-frames", QString::number(kFrames)});
    ASSERT_TRUE(sim.ready());
    // A second model with the same fill gives the fault-free replies, and the injector turns them
    // into what should reach the wire.
    plcsim::PlcModel model;
    model.setFillSeed(4);
    plcsim::FaultInjector expected(rates, 11);
    int faults = 0;
    for (int i = 0; i < kFrames; ++i) {
        // Reads three words of area 8 starting at word i, so the replies are 15 bytes long and
        // their data moves on by one word each time.
        const QByteArray frame = PlcFrame(Hex("00 00 00 00 0F") + QByteArray(1, char(i)) + Hex("00 03 00"));
        // Exactly one call for each frame, in sending order: the injector's draws follow one
        // another, so a skipped or extra call would shift the later faults.
        const plcsim::Delivery d = expected.apply(model.answer(frame));
        faults += d.fault != plcsim::Fault::None;
        sim.send(frame);
        // A dropped reply can only be seen as silence, so it costs the short wait; otherwise just
        // the expected number of bytes is awaited.
        const QByteArray got = d.bytes.isEmpty() ? sim.receive(1, kQuietMs) : sim.receive(d.bytes.size());
        ASSERT_EQ(ToHex(got), ToHex(d.bytes)) << "frame " << i;
        if (d.fault == plcsim::Fault::Truncate) sim.receive(1, kQuietMs);  // nothing more follows
    }
    // Without at least one fault the comparison above would prove nothing.
    EXPECT_GT(faults, 0);
    int exitCode = -1;
    // A dropped or damaged reply still counts as answered, because the model made it before the
    // fault was applied; so answered equals the number of frames.
    const QByteArray stats = "stats received=" + QByteArray::number(kFrames) +
                             " answered=" + QByteArray::number(kFrames) +
                             " bad=0 dropped=" + QByteArray::number(expected.dropped()) +
                             " corrupted=" + QByteArray::number(expected.corrupted()) +
                             " truncated=" + QByteArray::number(expected.truncated()) +
                             " noise=" + QByteArray::number(expected.noised()) + " swapped=0 late=0 slow=0";
    EXPECT_EQ(sim.finish(&exitCode).last().toStdString(), stats.toStdString());
    EXPECT_EQ(exitCode, 0);
}

// With churn every read changes what it read, and a swap passes the check
// bytes; after SIGUSR1 the line is calm: the memory holds still and no fault
// is injected any more.
TEST(PlcsimProgram, ChurnsAndSwapsUntilCalm) {
    // A rate of 1 makes churn and swap happen on each read, so the test does not depend on chance.
    Simulator sim({"--fill", "4", "--churn", "1", "--swap", "1"});
    ASSERT_TRUE(sim.ready());
    const QByteArray first = sim.ask(kReadWord7At0x10, 13);
    const QByteArray second = sim.ask(kReadWord7At0x10, 13);
    ASSERT_EQ(first.size(), 13);
    ASSERT_EQ(second.size(), 13);
    EXPECT_TRUE(plcsim::ReplyPassesChecks(first)) << "a swapped reply keeps right check bytes";
    EXPECT_NE(ToHex(first.mid(7, 4)), ToHex(second.mid(7, 4))) << "the read bytes got new values";

    ::kill(pid_t(sim.process.processId()), SIGUSR1);
    // Error output may arrive in pieces, so it is collected until the word appears.
    QByteArray said;
    QElapsedTimer clock;
    clock.start();
    while (!said.contains("calm") && clock.elapsed() < kStartWaitMs) {
        sim.process.waitForReadyRead(100);
        said += sim.process.readAllStandardError();
    }
    // The next read must wait for this message: the signal arrives at its own time, and a frame
    // sent too early could still meet churn and a swap.
    ASSERT_TRUE(said.contains("calm")) << said.constData();
    const QByteArray third = sim.ask(kReadWord7At0x10, 13);
    // The third read was already made in calm, so a churn after it would show as a difference
    // here.
    EXPECT_EQ(ToHex(sim.ask(kReadWord7At0x10, 13)), ToHex(third)) << "the memory holds still";
    EXPECT_TRUE(plcsim::ReplyPassesChecks(third));
    int exitCode = -1;
    // Just the two replies sent before the signal were swapped.
    EXPECT_TRUE(sim.stop(&exitCode).last().endsWith("swapped=2 late=0 slow=0"));
    EXPECT_EQ(exitCode, 0);
}

TEST(PlcsimProgram, RefusesBadArguments) {
    // Rates must be numbers from 0 to 1, and those in one pair must not add up to more than 1: 0.6
    // + 0.6 is refused. --port and --link exclude each other.
    const QStringList cases[] = {
        {"--drop", "1.5"},
        {"--corrupt", "x"},
        {"--drop", "0.6", "--noise", "0.6"},
        {"--swap", "0.6", "--late", "0.6"},
        {"--churn", "2"},
        {"--late-ms", "x"},
        {"--max-frames", "-1"},
        {"--baud", "0"},
        {"--port", "/dev/null", "--link", "/tmp/x"},
        {"--bogus"},
        {"extra"},
        {"--data-bits", "9"},
        {"--data-bits", "4"},
        {"--parity", "sometimes"},
        {"--stop-bits", "3"},
        {"--turnaround", "-1"},
    };
    for (const QStringList &args : cases) {
        QProcess process;
        process.start(QStringLiteral(VELMORA_PLCSIM_PATH), args);
        // A program that accepted the arguments would go on serving, so this wait would run out
        // and fail the test.
        ASSERT_TRUE(process.waitForFinished(kStartWaitMs));
        // Exit code 2 stands for bad arguments; a line, link or dump that can't be set up gives 1,
        // as the next test checks.
        EXPECT_EQ(process.exitCode(), 2) << args.join(' ').toStdString();
        // A caller takes the first output line for the path of the line, so a refusal must print
        // nothing there and put its message on the error output.
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty()) << args.join(' ').toStdString();
        EXPECT_FALSE(process.readAllStandardError().isEmpty()) << args.join(' ').toStdString();
    }
}

TEST(PlcsimProgram, ReportsALinkThatCannotBeMade) {
    QTemporaryDir dir;
    // An ordinary file sits where the link should go; making the link must fail and leave it in
    // place.
    QFile blocker(dir.filePath("taken"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A --dump that cannot be written is refused before serving, not found out at exit.
    const QStringList cases[] = {{"--link", blocker.fileName()},
                                 {"--port", dir.filePath("no-such-device")},
                                 {"--link", dir.filePath("plc"), "--dump", dir.path()},
                                 {"--link", dir.filePath("plc"), "--dump", dir.filePath("no/such/dir/dump.txt")}};
    for (const QStringList &args : cases) {
        QProcess process;
        process.start(QStringLiteral(VELMORA_PLCSIM_PATH), args);
        const bool ended = process.waitForFinished(kStartWaitMs);
        // Killed before the assertion, which leaves the test at once and would otherwise leave the
        // program running.
        if (!ended) process.kill();
        ASSERT_TRUE(ended) << "still serving: " << args.join(' ').toStdString();
        EXPECT_EQ(process.exitCode(), 1) << args.join(' ').toStdString();
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty()) << args.join(' ').toStdString();
    }
    EXPECT_TRUE(QFileInfo(blocker.fileName()).isFile()) << "an existing file is never replaced";
}

}  // namespace
