// What the frame codec tests share: hex conversion, requests, and a fixture
// that keeps the frame a builder returned.
#pragma once

#include "driver/host_records.h"
#include "tests/support/hex_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace codec_test {

// "7E 0B 00" to bytes; spaces are ignored.
inline QByteArray Hex(const char *text) { return QByteArray::fromHex(QByteArray(text)); }
using testhex::ToHex;

inline VarInfo Request(int area, int address, int count, const char *dataHex = "") {
    VarInfo request;
    request.area = area;
    request.address = address;
    request.count = count;
    request.data = Hex(dataHex);
    return request;
}

using Builder = std::optional<RequestFrame> (*)(const VarInfo &);

class CodecTest : public ::testing::Test {
protected:
    void Build(Builder builder, const VarInfo &request) { built = builder(request); }

    // The frame that the builder under test returned.
    const RequestFrame &OnlyFrame() const {
        static const RequestFrame none;
        EXPECT_TRUE(built.has_value()) << "the builder gave no frame";
        return built ? *built : none;
    }

    std::optional<RequestFrame> built;
};

}  // namespace codec_test
