// Small builders for the engine tests: settings, requests, a frame put in
// flight by hand, and replies with correct or broken check bytes.
#pragma once

#include "driver/velmora.h"
#include "driver/areas.h"
#include "driver/entry_points.h"

#include <QByteArray>

#include <initializer_list>

namespace enginetest {

constexpr int kLocalTag = 3;
constexpr int kForeignTag = 9;
constexpr int kNotifyId = 77;
constexpr int kReadReplyHeader = 7;  // reply bytes before the data of a read
constexpr int kWriteAckHeader = 5;   // reply bytes before the check bytes of a write
constexpr int kCheckBytes = 2;

// One station, PLC frames, writes online, a generous block limit.
inline ComInfo DefaultInfo() {
    ComInfo info{};
    info.blockLimit = 64;
    info.defaultStation = 1;
    info.retryLimit = 0;
    info.localTag = kLocalTag;
    info.runMode = 2;
    info.notifyId = kNotifyId;
    return info;
}

inline VarInfo Request(int direction, int area, int address, int count, int station = 1) {
    VarInfo r;
    r.ownerKind = 0;
    r.ownerId = -1;
    r.direction = direction;
    r.originTag = kLocalTag;
    r.area = area;
    r.address = address;
    r.count = count;
    r.station = station;
    r.name = QStringLiteral("v%1.%2").arg(area).arg(address);
    return r;
}

inline VarInfo ReadBlock(int area, int address, int count, int station = 1) {
    return Request(0, area, address, count, station);
}

inline VarInfo WriteRequest(int area, int address, const QByteArray &data, int station = 1) {
    VarInfo r = Request(1, area, address, velmora::IsWordArea(area) ? data.size() / 2 : 1, station);
    r.data = data;
    return r;
}

inline VarInfo OnceRead(int ownerKind, int ownerId, int area, int address, int count, int station = 1) {
    VarInfo r = Request(0, area, address, count, station);
    r.ownerKind = ownerKind;
    r.ownerId = ownerId;
    return r;
}

// Puts requests at the end of a list (kActive... code) as the host's entry
// points do: cyclic reads and one-time reads as given, writes always appended.
inline void Queue(Velmora &drv, int list, std::initializer_list<VarInfo> requests) {
    for (VarInfo request : requests) {
        if (list == velmora::kActiveWriteList) {
            velmora::AddListWriteVar(drv, &request, velmora::kAppendAlways);
        } else if (list == velmora::kActiveOnceReadList) {
            velmora::AddListOnceReadVar(drv, &request, velmora::kAppendUnchanged);
        } else {
            velmora::AddListReadVar(drv, &request);
        }
    }
}

// Data bytes that the reply to a read of this request carries.
inline int ReplyDataLength(const VarInfo &r) {
    if (r.direction != 0) return 0;
    return velmora::IsBitArea(r.area) ? 2 * (r.count / 2 + 1) : 2 * r.count;
}

// Puts the frame for `request` into sendQueue as the scheduler would have
// built it from list `activeList`, as the only frame of its request.
inline RequestFrame &PutInFlight(Velmora &drv, const VarInfo &request, int activeList) {
    RequestFrame frame;
    frame.frameBytes = QByteArray(13, '\x7E');
    frame.frameLength = frame.frameBytes.size();
    frame.dataLength = ReplyDataLength(request);
    frame.dataOffset = request.direction == 0 ? kReadReplyHeader : 0;
    frame.replyLength =
        (request.direction == 0 ? kReadReplyHeader : kWriteAckHeader) + frame.dataLength + kCheckBytes;
    frame.request = request;
    drv.transaction.sendQueue.append(frame);
    drv.transaction.activeList = activeList;
    drv.comInfo.load()->framesTotal = 1;
    drv.comInfo.load()->framesDone = 0;
    return drv.transaction.sendQueue.first();
}

// Appends the reply's two check bytes over bytes 1 .. end.
inline QByteArray Sealed(QByteArray body) {
    int sum = 0;
    for (int i = 1; i < body.size(); ++i) sum += quint8(body.at(i));
    body.append(char((256 - sum % 256) % 256));
    body.append(char(sum % 256));
    return body;
}

inline QByteArray ReadReply(const QByteArray &data) {
    return Sealed(QByteArray::fromHex("7E0B0000000000") + data);
}

inline QByteArray WriteAck() { return Sealed(QByteArray::fromHex("7E05000001")); }

// The reply that the frame in flight expects: data for reads, else an ack.
inline QByteArray GoodReplyFor(const RequestFrame &frame, char fill = '\x5A') {
    if (frame.request.direction != 0) return WriteAck();
    return ReadReply(QByteArray(frame.dataLength, fill));
}

inline QByteArray WithBadCheck(QByteArray reply) {
    reply[reply.size() - 1] = char(reply.at(reply.size() - 1) ^ 0x01);
    return reply;
}

}  // namespace enginetest
