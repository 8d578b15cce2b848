#include "image/image.h"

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

// Queues the writes of one call whole, or none of them, and while the link
// is failing shows them in the image at once, under the same hold of
// listMutex, while they are surely queued. The writes they superseded give
// back what they put into the image. Returns the queue's length, or 0.
int QueueCallWrites(const WriteCall &call, const QVector<VarInfo> &requests) {
    QVector<quint64> abandoned;
    int length = kRefused;
    {
        DriverLock lock(ListMutex(call.lists));
        const QVector<quint64> ids = QueueWrites(call.lists, requests);
        if (ids.isEmpty()) return kRefused;
        for (int i = 0; call.linkFailing && i < ids.size(); ++i)
            WriteImageValues(call.image, call.info, requests.at(i), ids.at(i));
        abandoned = TakeAbandonedWrites(call.lists);
        length = WriteList(call.lists).size();
    }
    UndoWrittenValues(call.image, abandoned);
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
void StoreWrittenValues(RegisterImage &image, const ComInfo &info, const VarInfo &request) {
    const bool multiStation = IsMultiStation(info);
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
        StoreWrittenValues(image, info, request);
        return;
    }
    const QVector<bool> held = PointsHeldByNewerWrites(image, info, request, writeId);
    if (!held.contains(false)) return;
    RecordWrittenValues(image, info, request, writeId);
    StoreWrittenValues(image, info, request);
    KeepHeldPoints(image, held);
}

}  // namespace velmora
