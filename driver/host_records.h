// Records shared with the host runtime. The host is built separately, so the
// member order, widths and signedness here are binding: a 32-bit build gives
// exactly the host's offsets, a 64-bit build the natural layout of the same
// members. Both are checked at compile time at the end of this file, also by
// a host compiler of C++98 (such as VS 2008), which can include it.
#pragma once

#include "driver/codes.h"

#include <QByteArray>
#include <QString>

#include <cstddef>

// The host's settings and status record. The driver keeps a pointer to it and
// reads it afresh at every use; it never touches a byte beyond +75.
struct ComInfo {
    quint8 hostReserved0[16];  // +0   host only
    qint32 blockLimit;         // +16  largest read block / write chunk
    qint32 hostReserved20;     // +20  host only
    qint32 defaultStation;     // +24  station while multiStation is 0
    qint32 retryLimit;         // +28  rejected replies tolerated per frame
    qint32 errorCount;         // +32  driver: rejected replies since last drop
    qint32 multiStation;       // +36  nonzero: values per station in the cache
    qint32 driverReserved40;   // +40  driver: zeroed by SetComInfo
    qint32 framesTotal;        // +44  driver: frames of the request in flight
    qint32 framesDone;         // +48  driver: frames of it already answered
    qint32 driverReserved52;   // +52  driver: zeroed by SetComInfo
    qint32 frameMode;          // +56  0 PLC frames, nonzero tagged frames
    qint32 localTag;           // +60  originTag of the driver's own requests
    qint32 runMode;            // +64  2: writes go to the PLC
    qint32 readCycleDone;      // +68  driver: a full read pass has been made
    qint32 notifyId;           // +72  first argument of every notification
};

// One read or write request; also the result record that DataCom returns.
struct VarInfo {
    VarInfo()
        : ownerKind(0), ownerId(0), direction(0), modeTag(0), originTag(0), resultCode(0), area(0), address(0),
          station(0), count(0), aux1(0), aux2(0) {}

    qint32 ownerKind;   // requester's kind; selects the result code offset
    qint32 ownerId;     // requester's identifier
    qint32 direction;   // 0 read, 1 write
    qint32 modeTag;     // copy of frameMode, never tested
    qint32 originTag;   // compared with localTag to choose the reply check
    qint32 resultCode;  // result of the last DataCom (in lastResult)
    QString name;
    QString addressText;
    qint32 area;     // 0..6 bit areas, 7..10 word areas
    qint32 address;  // start address; unit depends on list and area
    qint32 station;
    qint32 count;
    qint32 aux1;
    qint32 aux2;
    QByteArray data;  // value bytes of a write request
};

// One element of the host's variable list (the driver only reads it).
struct HostVarDesc {
    quint8 hostReserved0;
    quint8 area;
    quint8 station;
    quint8 hostReserved3[5];
    QString addressText;
    QString name;
    qint32 count;
};

// An encoded request frame; ComCommunication hands the host a pointer to it.
struct RequestFrame {
    RequestFrame() : frameLength(0), replyLength(0), dataOffset(0), dataLength(0), reserved() {}

    QByteArray frameBytes;
    qint32 frameLength;
    qint32 replyLength;
    qint32 dataOffset;
    qint32 dataLength;
    VarInfo request;
    qint32 reserved[3];
};

// Host function called when a one-time read ends: (notifyId, ownerKind,
// ownerId, status), status 1 completed, 2 failed.
typedef void (*NotifyCallback)(qint32 notifyId, qint32 ownerKind, qint32 ownerId, qint32 status);

// A compile-time check that C++98 compilers run too: with C++11 a
// static_assert, before it a typedef of an array whose size is negative when
// the condition fails (the compiler points at the line).
#if defined(VELMORA_CXX11)
#define VELMORA_LAYOUT_CHECK(condition, message) static_assert(condition, message)
#else
#define VELMORA_LAYOUT_NAME2(line) velmora_layout_check_##line
#define VELMORA_LAYOUT_NAME(line) VELMORA_LAYOUT_NAME2(line)
#define VELMORA_LAYOUT_CHECK(condition, message) \
    typedef char VELMORA_LAYOUT_NAME(__LINE__)[(condition) ? 1 : -1]
// C++98 allows offsetof on plain records only; these have constructors but
// the layout of plain records, which is what the checks are about.
#if defined(__clang__) || defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#endif
#endif

// Qt value types must be one pointer wide, as the host's Qt has them.
VELMORA_LAYOUT_CHECK(sizeof(QString) == sizeof(void *), "QString must be one pointer wide");
VELMORA_LAYOUT_CHECK(sizeof(QByteArray) == sizeof(void *), "QByteArray must be one pointer wide");

VELMORA_LAYOUT_CHECK(offsetof(ComInfo, blockLimit) == 16, "ComInfo layout");
VELMORA_LAYOUT_CHECK(offsetof(ComInfo, defaultStation) == 24, "ComInfo layout");
VELMORA_LAYOUT_CHECK(offsetof(ComInfo, retryLimit) == 28, "ComInfo layout");
VELMORA_LAYOUT_CHECK(offsetof(ComInfo, errorCount) == 32, "ComInfo layout");
VELMORA_LAYOUT_CHECK(offsetof(ComInfo, multiStation) == 36, "ComInfo layout");
VELMORA_LAYOUT_CHECK(offsetof(ComInfo, driverReserved40) == 40, "ComInfo layout");
VELMORA_LAYOUT_CHECK(offsetof(ComInfo, framesTotal) == 44, "ComInfo layout");
VELMORA_LAYOUT_CHECK(offsetof(ComInfo, framesDone) == 48, "ComInfo layout");
VELMORA_LAYOUT_CHECK(offsetof(ComInfo, driverReserved52) == 52, "ComInfo layout");
VELMORA_LAYOUT_CHECK(offsetof(ComInfo, frameMode) == 56, "ComInfo layout");
VELMORA_LAYOUT_CHECK(offsetof(ComInfo, localTag) == 60, "ComInfo layout");
VELMORA_LAYOUT_CHECK(offsetof(ComInfo, runMode) == 64, "ComInfo layout");
VELMORA_LAYOUT_CHECK(offsetof(ComInfo, readCycleDone) == 68, "ComInfo layout");
VELMORA_LAYOUT_CHECK(offsetof(ComInfo, notifyId) == 72, "ComInfo layout");
VELMORA_LAYOUT_CHECK(sizeof(ComInfo) == 76, "ComInfo layout");

VELMORA_LAYOUT_CHECK(offsetof(VarInfo, ownerKind) == 0, "VarInfo layout");
VELMORA_LAYOUT_CHECK(offsetof(VarInfo, ownerId) == 4, "VarInfo layout");
VELMORA_LAYOUT_CHECK(offsetof(VarInfo, direction) == 8, "VarInfo layout");
VELMORA_LAYOUT_CHECK(offsetof(VarInfo, modeTag) == 12, "VarInfo layout");
VELMORA_LAYOUT_CHECK(offsetof(VarInfo, originTag) == 16, "VarInfo layout");
VELMORA_LAYOUT_CHECK(offsetof(VarInfo, resultCode) == 20, "VarInfo layout");
VELMORA_LAYOUT_CHECK(offsetof(VarInfo, name) == 24, "VarInfo layout");

#if defined(__i386__) || defined(_M_IX86) || (defined(__SIZEOF_POINTER__) && __SIZEOF_POINTER__ == 4)
// The host's own build, 32-bit Windows (MinGW or MSVC) as well as 32-bit
// Linux: these are the offsets it uses.
VELMORA_LAYOUT_CHECK(offsetof(VarInfo, addressText) == 28, "VarInfo layout");
VELMORA_LAYOUT_CHECK(offsetof(VarInfo, area) == 32, "VarInfo layout");
VELMORA_LAYOUT_CHECK(offsetof(VarInfo, address) == 36, "VarInfo layout");
VELMORA_LAYOUT_CHECK(offsetof(VarInfo, station) == 40, "VarInfo layout");
VELMORA_LAYOUT_CHECK(offsetof(VarInfo, count) == 44, "VarInfo layout");
VELMORA_LAYOUT_CHECK(offsetof(VarInfo, aux1) == 48, "VarInfo layout");
VELMORA_LAYOUT_CHECK(offsetof(VarInfo, aux2) == 52, "VarInfo layout");
VELMORA_LAYOUT_CHECK(offsetof(VarInfo, data) == 56, "VarInfo layout");
VELMORA_LAYOUT_CHECK(sizeof(VarInfo) == 60, "VarInfo layout");

VELMORA_LAYOUT_CHECK(offsetof(HostVarDesc, area) == 1, "HostVarDesc layout");
VELMORA_LAYOUT_CHECK(offsetof(HostVarDesc, station) == 2, "HostVarDesc layout");
VELMORA_LAYOUT_CHECK(offsetof(HostVarDesc, addressText) == 8, "HostVarDesc layout");
VELMORA_LAYOUT_CHECK(offsetof(HostVarDesc, name) == 12, "HostVarDesc layout");
VELMORA_LAYOUT_CHECK(offsetof(HostVarDesc, count) == 16, "HostVarDesc layout");
VELMORA_LAYOUT_CHECK(sizeof(HostVarDesc) == 20, "HostVarDesc layout");

VELMORA_LAYOUT_CHECK(offsetof(RequestFrame, frameBytes) == 0, "RequestFrame layout");
VELMORA_LAYOUT_CHECK(offsetof(RequestFrame, frameLength) == 4, "RequestFrame layout");
VELMORA_LAYOUT_CHECK(offsetof(RequestFrame, replyLength) == 8, "RequestFrame layout");
VELMORA_LAYOUT_CHECK(offsetof(RequestFrame, dataOffset) == 12, "RequestFrame layout");
VELMORA_LAYOUT_CHECK(offsetof(RequestFrame, dataLength) == 16, "RequestFrame layout");
VELMORA_LAYOUT_CHECK(offsetof(RequestFrame, request) == 20, "RequestFrame layout");
VELMORA_LAYOUT_CHECK(offsetof(RequestFrame, reserved) == 80, "RequestFrame layout");
VELMORA_LAYOUT_CHECK(sizeof(RequestFrame) == 92, "RequestFrame layout");
#else
// 64-bit: the same members in their natural layout.
VELMORA_LAYOUT_CHECK(offsetof(VarInfo, addressText) == 32, "VarInfo layout");
VELMORA_LAYOUT_CHECK(offsetof(VarInfo, area) == 40, "VarInfo layout");
VELMORA_LAYOUT_CHECK(offsetof(VarInfo, address) == 44, "VarInfo layout");
VELMORA_LAYOUT_CHECK(offsetof(VarInfo, station) == 48, "VarInfo layout");
VELMORA_LAYOUT_CHECK(offsetof(VarInfo, count) == 52, "VarInfo layout");
VELMORA_LAYOUT_CHECK(offsetof(VarInfo, aux1) == 56, "VarInfo layout");
VELMORA_LAYOUT_CHECK(offsetof(VarInfo, aux2) == 60, "VarInfo layout");
VELMORA_LAYOUT_CHECK(offsetof(VarInfo, data) == 64, "VarInfo layout");
VELMORA_LAYOUT_CHECK(sizeof(VarInfo) == 72, "VarInfo layout");

VELMORA_LAYOUT_CHECK(offsetof(HostVarDesc, area) == 1, "HostVarDesc layout");
VELMORA_LAYOUT_CHECK(offsetof(HostVarDesc, station) == 2, "HostVarDesc layout");
VELMORA_LAYOUT_CHECK(offsetof(HostVarDesc, addressText) == 8, "HostVarDesc layout");
VELMORA_LAYOUT_CHECK(offsetof(HostVarDesc, name) == 16, "HostVarDesc layout");
VELMORA_LAYOUT_CHECK(offsetof(HostVarDesc, count) == 24, "HostVarDesc layout");
VELMORA_LAYOUT_CHECK(sizeof(HostVarDesc) == 32, "HostVarDesc layout");

VELMORA_LAYOUT_CHECK(offsetof(RequestFrame, frameBytes) == 0, "RequestFrame layout");
VELMORA_LAYOUT_CHECK(offsetof(RequestFrame, frameLength) == 8, "RequestFrame layout");
VELMORA_LAYOUT_CHECK(offsetof(RequestFrame, replyLength) == 12, "RequestFrame layout");
VELMORA_LAYOUT_CHECK(offsetof(RequestFrame, dataOffset) == 16, "RequestFrame layout");
VELMORA_LAYOUT_CHECK(offsetof(RequestFrame, dataLength) == 20, "RequestFrame layout");
VELMORA_LAYOUT_CHECK(offsetof(RequestFrame, request) == 24, "RequestFrame layout");
VELMORA_LAYOUT_CHECK(offsetof(RequestFrame, reserved) == 96, "RequestFrame layout");
VELMORA_LAYOUT_CHECK(sizeof(RequestFrame) == 112, "RequestFrame layout");
#endif
#if !defined(VELMORA_CXX11) && (defined(__clang__) || defined(__GNUC__))
#pragma GCC diagnostic pop
#endif

