// A fresh driver with settings, and small helpers for the image tests:
// hex strings for byte arrays, a reply put in front of the decoder, and a
// copy of the whole image to show what a call left alone.
#pragma once

#include "driver/entry_points.h"
#include "image/image.h"
#include "tests/support/hex_text.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace image_test {

constexpr int kReplyDataOffset = 7;

inline QByteArray Hex(const char *hex) { return QByteArray::fromHex(QByteArray(hex)); }
using testhex::ToHex;

class ImageTest : public ::testing::Test {
protected:
    ImageTest() : drv(std::make_unique<Velmora>()), info{} {
        info.blockLimit = 64;
        info.defaultStation = 5;
        velmora::SetComInfo(*drv, &info);
    }

    // Decodes reply data behind a seven-byte header for a read of (station,
    // area, address).
    void Decode(int station, int area, int address, int dataLength, const char *dataHex) {
        RequestFrame frame;
        frame.request.station = station;
        frame.request.area = area;
        frame.request.address = address;
        frame.dataOffset = kReplyDataOffset;
        frame.dataLength = dataLength;
        const QByteArray reply = QByteArray(kReplyDataOffset, '\x7E') + Hex(dataHex);
        velmora::DecodeReplyData(drv->image, info, frame, reply);
    }

    QByteArray Snapshot() const {
        QByteArray image(reinterpret_cast<const char *>(drv->image.bits), sizeof drv->image.bits);
        image.append(reinterpret_cast<const char *>(drv->image.words), sizeof drv->image.words);
        return image;
    }

    void FillImage(quint8 value) {
        std::memset(drv->image.bits, value, sizeof drv->image.bits);
        std::memset(drv->image.words, value, sizeof drv->image.words);
    }

    // count elements of an area from first: bytes of a bit area as two hex
    // digits, words of a word area as four.
    std::string AreaHex(int area, int first, int count) {
        std::string text;
        char item[8];
        for (int i = first; i < first + count; ++i) {
            if (velmora::IsBitArea(area)) {
                std::snprintf(item, sizeof item, "%02X", velmora::BitArea(drv->image, area).bytes[i]);
            } else {
                std::snprintf(item, sizeof item, "%04X", velmora::WordArea(drv->image, area).words[i]);
            }
            if (!text.empty()) text += ' ';
            text += item;
        }
        return text;
    }

    int Read(int area, const char *text, int count, QByteArray *output, int station = 0) {
        const QString address = QString::fromLatin1(text);
        return velmora::GetRegisterData(*drv, area, &address, station, output, count);
    }

    int Write(int area, const char *text, const char *valuesHex, int count, int station = 0) {
        const QString name = QStringLiteral("var");
        const QString address = QString::fromLatin1(text);
        const QByteArray values = Hex(valuesHex);
        return velmora::SetRegisterData(drv->image, drv->lists, &info, linkFailing, &name, area, &address,
                                        station, &values, count, 3, 9);
    }

    std::unique_ptr<Velmora> drv;
    ComInfo info;
    bool linkFailing = false;  // whether the last reply on the link was rejected
};

}  // namespace image_test
