// Shared pieces of the end-to-end tests: a scratch directory per test, the
// two frame families, and the host's line options for a pseudo-terminal.
#pragma once

#include "tests/tools/host/tool_processes.h"

#include <QTemporaryDir>

#include <ostream>

#include <gtest/gtest.h>

namespace host_test {

constexpr quint32 kFillSeed = 4711;
constexpr int kHighAddressBase = 0x8000;  // areas 3 and 8 are addressed from text 8000
// A reply timeout that no reply of a pseudo-terminal misses on a loaded
// machine, for tests whose frames must all be answered the first time.
constexpr int kPatientTimeoutMs = 3000;

// How one frame family is set up on both sides, and which memory it reads.
struct FrameFamily {
    const char *label;
    QStringList simulatorOptions;
    QStringList hostOptions;
    int station;  // the station the host talks to
};

inline const FrameFamily kPlcFrames{"PlcFrames", {}, {"--block-limit", "64"}, 0};
inline const FrameFamily kTaggedFrames{
    "TaggedFrames", {"--tagged"}, {"--tagged", "--station", "3", "--block-limit", "50"}, 3};

// Keeps gtest from printing the record's bytes in test names and messages.
inline void PrintTo(const FrameFamily &family, std::ostream *out) { *out << family.label; }

inline std::string FamilyName(const testing::TestParamInfo<FrameFamily> &info) { return info.param.label; }

// The memory that the simulator started with for a station after --fill.
inline plcsim::Memory FilledMemory(const FrameFamily &family, int station) {
    plcsim::Memory memory;
    memory.fill(kFillSeed + static_cast<quint32>(family.simulatorOptions.contains("--tagged") ? station : 0));
    return memory;
}

inline QString AddressTextOf(int area, int address) {
    return QString::number(address + (area == 3 || area == 8 ? kHighAddressBase : 0), 16).toUpper();
}

class HostTest : public testing::Test {
protected:
    void SetUp() override {
        if (!ProgramsBuilt()) GTEST_SKIP() << "velmora-host or velmora-plcsim is not built";
        ASSERT_TRUE(scratch.isValid());
    }

    QString Dir() const { return scratch.path(); }

    // Line options for a pseudo-terminal: the baud rate only sets the timeout's
    // line-time share. A pty answers at once, but a loaded machine may keep a
    // reply for a while: tests that want replies missed give a short timeout.
    static QStringList Line(const Simulator &simulator, int timeoutMs = kPatientTimeoutMs) {
        return {"--port", simulator.Port(), "--baud", "115200", "--timeout", QString::number(timeoutMs)};
    }

    QTemporaryDir scratch;
};

class FamilyTest : public HostTest, public testing::WithParamInterface<FrameFamily> {};

}  // namespace host_test
