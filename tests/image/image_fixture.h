// A fresh driver with settings, and small helpers for the image tests:
// hex strings for byte arrays, a reply put in front of the decoder, and a
// copy of the whole image to show what a call left alone.
#pragma once

#include "driver/setup.h"
#include "image/image.h"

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
inline std::string ToHex(const QByteArray &bytes) { return bytes.toHex(' ').toUpper().toStdString(); }

class ImageTest : public ::testing::Test {
protected:
    ImageTest() : drv(std::make_unique<Velmora>()), info{} {
        info.blockLimit = 64;
        info.defaultStation = 5;
        velmora::SetComInfo(*drv, &info);
    }

    // Puts a frame for a read of (station, area, address) at the head of
    // sendQueue and decodes reply data behind a seven-byte header.
    void Decode(int station, int area, int address, int dataLength, const char *dataHex) {
        RequestFrame frame;
        frame.request.station = station;
        frame.request.area = area;
        frame.request.address = address;
        frame.dataOffset = kReplyDataOffset;
        frame.dataLength = dataLength;
        drv->sendQueue.append(frame);
        const QByteArray reply = QByteArray(kReplyDataOffset, '\x7E') + Hex(dataHex);
        velmora::DecodeReplyData(*drv, reply);
        drv->sendQueue.removeFirst();
    }

    QByteArray Snapshot() const {
        QByteArray image(reinterpret_cast<const char *>(&drv->bitImage), sizeof drv->bitImage);
        image.append(reinterpret_cast<const char *>(&drv->wordImage), sizeof drv->wordImage);
        return image;
    }

    void FillImage(quint8 value) {
        std::memset(&drv->bitImage, value, sizeof drv->bitImage);
        std::memset(&drv->wordImage, value, sizeof drv->wordImage);
    }

    // count elements of an area from first: bytes of a bit area as two hex
    // digits, words of a word area as four.
    std::string AreaHex(int area, int first, int count) {
        std::string text;
        char item[8];
        for (int i = first; i < first + count; ++i) {
            if (velmora::IsBitArea(area)) {
                std::snprintf(item, sizeof item, "%02X", velmora::BitArea(*drv, area).bytes[i]);
            } else {
                std::snprintf(item, sizeof item, "%04X", velmora::WordArea(*drv, area).words[i]);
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
        return velmora::SetRegisterData(*drv, &name, area, &address, station, &values, count, 3, 9);
    }

    std::unique_ptr<Velmora> drv;
    ComInfo info;
};

}  // namespace image_test
