// What the frame codec tests share: hex conversion and a fresh driver with
// settings whose frame counters hold values no builder would leave.
#pragma once

#include "driver/velmora.h"

#include <gtest/gtest.h>

#include <memory>

namespace codec_test {

// "7E 0B 00" to bytes; spaces are ignored.
inline QByteArray Hex(const char *text) { return QByteArray::fromHex(QByteArray(text)); }

// Bytes to "7E 0B 00", for readable comparisons.
inline std::string ToHex(const QByteArray &bytes) { return bytes.toHex(' ').toUpper().toStdString(); }

inline VarInfo Request(int area, int address, int count, const char *dataHex = "") {
    VarInfo request;
    request.area = area;
    request.address = address;
    request.count = count;
    request.data = Hex(dataHex);
    return request;
}

constexpr int kUntouchedFramesDone = 5;
constexpr int kUntouchedFramesTotal = 9;

class CodecTest : public ::testing::Test {
protected:
    void SetUp() override {
        info.framesDone = kUntouchedFramesDone;
        info.framesTotal = kUntouchedFramesTotal;
        drv->comInfo = &info;
    }

    // The one frame that the builder under test queued.
    const RequestFrame &OnlyFrame() const {
        static const RequestFrame none;
        EXPECT_EQ(drv->sendQueue.size(), 1);
        return drv->sendQueue.isEmpty() ? none : drv->sendQueue.first();
    }

    void ExpectCountersUntouched() const {
        EXPECT_EQ(info.framesDone, kUntouchedFramesDone);
        EXPECT_EQ(info.framesTotal, kUntouchedFramesTotal);
    }

    void ExpectCountersReset() const {
        EXPECT_EQ(info.framesDone, 0);
        EXPECT_EQ(info.framesTotal, 1);
    }

    ComInfo info{};
    std::unique_ptr<Velmora> drv = std::make_unique<Velmora>();
};

}  // namespace codec_test
