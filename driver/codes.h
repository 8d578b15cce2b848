// The codes that the driver, its tests and any host share: request
// directions, the entry points' flags, result codes and what they mean, the
// statuses of a notification, and which list fed the frame in flight.
// A host compiler of C++98 can include it; the classification helpers at the
// end need C++11.
#pragma once

#include <QtGlobal>

// Defined where the compiler has C++11 (MSVC from 2015, which leaves
// __cplusplus at 199711L unless told otherwise).
#if __cplusplus >= 201103L || (defined(_MSC_VER) && _MSC_VER >= 1900)
#define VELMORA_CXX11 1
#endif

namespace velmora {

// VarInfo::direction.
const qint32 kDirectionRead = 0;
const qint32 kDirectionWrite = 1;

// Second argument of AddListWriteVar: append even a repeat, past the cap.
const qint32 kAppendAlways = 1;
// Second argument of AddListOnceReadVar: queue the record as given.
const qint32 kAppendUnchanged = 1;

// ComInfo::runMode in which SetRegisterData sends writes to the PLC.
const qint32 kRunModeOnline = 2;

// NotifyCallback's status.
const qint32 kNotifyCompleted = 1;
const qint32 kNotifyFailed = 2;

// Which request list fed the frame in flight, "none yet" before the first.
const qint32 kActiveReadList = 0;
const qint32 kActiveWriteList = 1;
const qint32 kActiveOnceReadList = 2;
const qint32 kActiveNone = 100;

// DataCom's resultCode: rejected and sent again, accepted, accepted and
// decoded by the foreign check; every other code ends the frame as dropped.
const qint32 kResultRejected = 0;
const qint32 kResultAccepted = 1;
const qint32 kResultForeignDecoded = 100;

// Failure codes are a base (10, 40, 70 local; 110, 140, 170 foreign) plus 1
// plus the requester's kind 0 to 11.
const qint32 kFirstFailureCode = 11;  // 10 + 1, bad check bytes of kind 0
const qint32 kFailureBaseStep = 30;   // from one failure kind's base to the next
const qint32 kForeignFailureOffset = 100;
const qint32 kOwnerOffsets = 12;

#if defined(VELMORA_CXX11)
enum class ResultClass { Accepted, Rejected, Dropped };

// Why a dropped frame failed; the code's base, before the owner offset.
enum class DropCause { None, BadCheckBytes, NoReply, WrongLength };

inline ResultClass ClassOfResult(qint32 code) {
    if (code == kResultAccepted || code == kResultForeignDecoded) return ResultClass::Accepted;
    return code == kResultRejected ? ResultClass::Rejected : ResultClass::Dropped;
}

inline DropCause CauseOfDrop(qint32 code) {
    const qint32 local = code > kForeignFailureOffset ? code - kForeignFailureOffset : code;
    const qint32 fromFirst = local - kFirstFailureCode;
    if (ClassOfResult(code) != ResultClass::Dropped || fromFirst < 0) return DropCause::None;
    if (fromFirst % kFailureBaseStep >= kOwnerOffsets) return DropCause::None;
    switch (fromFirst / kFailureBaseStep) {
        case 0:
            return DropCause::BadCheckBytes;
        case 1:
            return DropCause::NoReply;
        case 2:
            return DropCause::WrongLength;
        default:
            return DropCause::None;
    }
}
#endif

}  // namespace velmora
