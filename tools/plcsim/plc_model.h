// The PLC's side of the wire: its memory and the replies it gives to the
// driver's request frames. Written independently of the driver's code, so that
// the two can check each other.
#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace plcsim {

constexpr int kAreaCount = 11;
constexpr int kFirstWordArea = 7;

// Points (bit areas 0..6) or words (word areas 7..10) per area.
int AreaSize(int area);
bool IsBitArea(int area);
bool IsWordArea(int area);
// Bytes the area occupies: points / 8 for bit areas, 2 per word for word areas.
int AreaBytes(int area);

// One station's memory, every area at its full size; starts zeroed.
class Memory {
public:
    Memory();

    bool bit(int area, int point) const;
    void setBit(int area, int point, bool on);
    quint16 word(int area, int address) const;
    void setWord(int area, int address, quint16 value);
    // Bit areas: byte index holds points 8*index .. 8*index+7, point 8*index in
    // bit 0. Word areas: byte 2k is word k's high byte, 2k+1 its low byte.
    // Outside the area: 0.
    quint8 byte(int area, int index) const;
    void setByte(int area, int index, quint8 value);
    // Deterministic pseudo-random contents for every area.
    void fill(quint32 seed);

private:
    std::vector<quint8> bits[kFirstWordArea];
    std::vector<quint16> words[kAreaCount - kFirstWordArea];
};

// Answers complete request frames of one frame family.
class PlcModel {
public:
    explicit PlcModel(bool tagged = false);

    bool tagged() const { return taggedFrames; }
    // Tagged frames: one memory per station, made on first use. PLC frames:
    // one memory whatever the number.
    Memory &station(int number);
    // Station numbers that have a memory, ascending (PLC frames: just 0).
    QList<int> stations() const;
    // The memory of a station that has one, else null.
    const Memory *findStation(int number) const;
    // Fills every station, present and future, with Memory::fill(seed + station).
    void setFillSeed(quint32 seed);
    // Called for each station memory made from now on, after any fill.
    void setNewStationHook(std::function<void(int number, Memory &memory)> hook);

    // The reply to one complete frame, or empty when a PLC would stay silent.
    // Writes land in memory before the reply is made.
    QByteArray answer(const QByteArray &frame);
    // Size of the frame starting at buffer[0]: >0 once enough bytes are there
    // to know it, 0 while more are needed, -1 if buffer[0] cannot start one.
    static int frameSize(const QByteArray &buffer, bool tagged);

    // The bytes that the last answered frame read (byteCount 0 when it was
    // no read), in Memory::byte units; always inside the area.
    struct ReadRange {
        int station = 0;
        int area = 0;
        qint64 firstByte = 0;
        qint64 byteCount = 0;
    };
    ReadRange lastReadRange() const { return lastRead; }

    quint64 received() const { return receivedCount; }
    quint64 answered() const { return answeredCount; }
    quint64 rejected() const { return rejectedCount; }

private:
    QByteArray answerPlc(const QByteArray &frame);
    QByteArray answerTagged(const QByteArray &frame);
    QByteArray readWords(int number, int area, qint64 startWord, qint64 words, quint8 h2, quint8 h3);

    bool taggedFrames;
    bool filled = false;
    quint32 fillSeed = 0;
    std::function<void(int, Memory &)> newStationHook;
    std::map<int, std::unique_ptr<Memory>> memories;
    ReadRange lastRead;
    quint64 receivedCount = 0;
    quint64 answeredCount = 0;
    quint64 rejectedCount = 0;
};

// Device code of an area on the wire, and back (-1 when unknown).
int DeviceCode(int area);
int AreaOfDeviceCode(int code);

// A reply around the given header and data bytes: the two check bytes appended.
QByteArray SealReply(const QByteArray &headerAndData);
// True when a reply's last two bytes are the right check bytes for it.
bool ReplyPassesChecks(const QByteArray &reply);

// The memory as text: "station S area A HEX" per station and area, lowercase.
QByteArray DumpText(const PlcModel &model);

}  // namespace plcsim
