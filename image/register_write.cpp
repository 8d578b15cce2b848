#include "image/image.h"

#include "driver/lock.h"
#include "driver/settings.h"
#include "driver/address_text.h"
#include "image/image_access.h"
#include "image/image_lock.h"
#include "image/station_cache.h"
#include "lists/lists.h"
#include "protocol/frame_limits.h"

namespace velmora {

namespace {

constexpr int kRefused = 0;
constexpr int kImageWritten = 1;
constexpr int kFirstOnlineArea = 1;  // area 0 is never written to the PLC

// What one SetRegisterData call works on.
struct WriteCall {
    RegisterImage &image;
    RequestLists &lists;
    const ComInfo &info;
    bool linkFailing;
};

// The request that every write of one call starts from; address, count and
// data are filled in per request.
VarInfo WriteRequestTemplate(const ComInfo &info, const QString *name, int area, const QString &addressText,
                             int station, int ownerKind, int ownerId) {
    VarInfo request;
    request.ownerKind = ownerKind;
    request.ownerId = ownerId;
    request.direction = kDirectionWrite;
    request.modeTag = info.frameMode;
    request.originTag = info.localTag;
    if (name) request.name = *name;
    request.addressText = addressText;
    request.area = area;
    request.station = IsMultiStation(info) ? station : info.defaultStation;
    return request;
}

// length bytes of values from start, with 0 for every byte the host did not give.
QByteArray PaddedBytes(const QByteArray &values, int start, int length) {
    QByteArray bytes = values.mid(start, length);
    if (bytes.size() < length) bytes.append(QByteArray(length - bytes.size(), '\0'));
    return bytes;
}

// Requests queued per hold of listMutex, so that the loop's turns go on
// while one call queues a whole area.
constexpr int kWritesPerHold = 256;

// Queues the writes of one call whole, or none of them, in steps of
// kWritesPerHold, and while the link is failing shows them in the image:
// each step notes what it owes the image under listMutex and applies it once
// that is free. The writes they superseded give back what they put into the
// image. Returns the queue's length after the last step, or 0.
int QueueCallWrites(const WriteCall &call, const QVector<VarInfo> &requests) {
    int length = kRefused;
    for (int first = 0; first < requests.size(); first += kWritesPerHold) {
        const int last = std::min(requests.size(), first + kWritesPerHold);
        QVector<quint64> abandoned;
        {
            ListLock lock(call.lists, ListUser::kHost);
            if (first == 0 && !QueueTakesCall(call.lists, requests)) return kRefused;
            const QVector<quint64> ids = PlaceWrites(call.lists, requests, first, last);
            if (call.linkFailing)
                OweImageWrites(call.image, IsMultiStation(call.info), requests.mid(first, last - first), ids);
            abandoned = TakeAbandonedWrites(call.lists);
            length = WriteList(call.lists).size();
        }
        // Taking the image applies what this step owes it, even with nothing to undo.
        if (abandoned.isEmpty() && call.image.anyOwed) {
            ImageLock settle(call.image, ImageUser::kHost);
        }
        UndoWrittenValues(call.image, abandoned);
    }
    return length;
}

// Each bit point becomes its own request of one point.
QVector<VarInfo> BitWrites(VarInfo request, int address, const QByteArray &values, int count) {
    request.address = address;
    request.count = count;
    request.data = values;
    return SplitIntoPoints(request);
}

// Words go out in chunks of at most the block limit, and never more than
// one frame of the settings' family holds.
QVector<VarInfo> WordWrites(const ComInfo &info, VarInfo request, int address, const QByteArray &values,
                            int count) {
    const int limit = WriteChunkLimit(info);
    QVector<VarInfo> chunks;
    for (int first = 0; first < count; first += limit) {
        const int words = std::min(limit, count - first);
        request.address = address + first;
        request.count = words;
        request.data = PaddedBytes(values, kBytesPerWord * first, kBytesPerWord * words);
        chunks.append(request);
    }
    return chunks;
}

bool RunsPastArea(int area, int address, int count) {
    return IsValidArea(area) && count > 0 && qint64(address) + count > kAreaPoints[area];
}

}  // namespace

// Writes host values into the image and, online, queues them for the PLC.
// Writes that start below 0 or run past the area's end are refused.
int SetRegisterData(RegisterImage &image, RequestLists &lists, const ComInfo *info, bool linkFailing,
                    const QString *name, int area, const QString *addressText, int station,
                    const QByteArray *values, int count, int ownerKind, int ownerId) {
    if (!info || !addressText || !values) return kRefused;
    const int address = addressFromText(area, *addressText);
    if (address < 0 || RunsPastArea(area, address, count)) return kRefused;

    VarInfo request = WriteRequestTemplate(*info, name, area, *addressText, station, ownerKind, ownerId);
    if (!StationFieldHolds(info->frameMode, request.station)) return kRefused;  // no frame would reach it
    if (info->runMode != kRunModeOnline) {
        request.address = address;
        request.count = count;
        request.data = *values;
        WriteImageValues(image, *info, request);
        return kImageWritten;
    }
    if (area < kFirstOnlineArea || !IsValidArea(area)) return kRefused;
    if (count < 1) return kRefused;
    const WriteCall call{image, lists, *info, linkFailing};
    return QueueCallWrites(call, IsBitArea(area) ? BitWrites(request, address, *values, count)
                                                 : WordWrites(*info, request, address, *values, count));
}

void WriteImageBits(RegisterImage &image, const VarInfo &request) {
    const BitSpan bits = BitArea(image, request.area);
    const int given = std::min(request.count, request.data.size());
    const IndexRange range = ClipToArea(request.address, given, bits.size * kPointsPerByte);
    for (int i = range.first; i < range.last; ++i) {
        const int point = request.address + i;
        quint8 &byte = bits.bytes[point / kPointsPerByte];
        const quint8 mask = quint8(1u << (point % kPointsPerByte));
        byte = ByteAt(request.data, i) == kHostBitOn ? quint8(byte | mask) : quint8(byte & ~mask);
    }
}

// The host gives each word low byte first.
void WriteImageWords(RegisterImage &image, const VarInfo &request) {
    const WordSpan words = WordArea(image, request.area);
    const int given = std::min(request.count, request.data.size() / kBytesPerWord);
    const IndexRange range = ClipToArea(request.address, given, words.size);
    for (int k = range.first; k < range.last; ++k) {
        const int low = ByteAt(request.data, kBytesPerWord * k);
        const int high = ByteAt(request.data, kBytesPerWord * k + 1);
        words.words[request.address + k] = quint16((high << kHighByteShift) | low);
    }
}

namespace {
// The caller holds imageMutex.
void StoreWrittenValues(RegisterImage &image, bool multiStation, const VarInfo &request) {
    if (IsBitArea(request.area)) {
        multiStation ? WriteCacheBits(image, request) : WriteImageBits(image, request);
    } else if (IsWordArea(request.area)) {
        multiStation ? WriteCacheWords(image, request) : WriteImageWords(image, request);
    }
}

}  // namespace

void WriteImageValues(RegisterImage &image, const ComInfo &info, const VarInfo &request) {
    WriteImageValues(image, info, request, 0);
}

void WriteImageValues(RegisterImage &image, const ComInfo &info, const VarInfo &request, quint64 writeId,
                      ImageUser user) {
    ImageLock lock(image, user);
    if (writeId == 0) {
        ForgetWrittenValues(image, info, request);
        StoreWrittenValues(image, IsMultiStation(info), request);
        return;
    }
    const QVector<bool> held = PointsHeldByNewerWrites(image, info, request, writeId);
    if (!held.contains(false)) return;
    RecordWrittenValues(image, info, request, writeId);
    StoreWrittenValues(image, IsMultiStation(info), request);
    KeepHeldPoints(image, held);
}

void OweImageWrites(RegisterImage &image, bool inCache, const QVector<VarInfo> &requests,
                    const QVector<quint64> &writeIds) {
    DriverLock lock(image.owedMutex);
    for (int i = 0; i < writeIds.size(); ++i) {
        OwedImageWrite owed;
        owed.request = requests.at(i);
        owed.writeId = writeIds.at(i);
        owed.inCache = inCache;
        image.owedWrites.append(owed);
    }
    image.anyOwed = !image.owedWrites.isEmpty();
}

void ApplyOwedImageWrites(RegisterImage &image) {
    if (!image.anyOwed) return;
    QVector<OwedImageWrite> owed;
    {
        DriverLock lock(image.owedMutex);
        owed.swap(image.owedWrites);
        image.anyOwed = false;
    }
    for (const OwedImageWrite &w : owed) {
        RecordWrittenValues(image, w.inCache, w.request, w.writeId);
        StoreWrittenValues(image, w.inCache, w.request);
    }
}

}  // namespace velmora
