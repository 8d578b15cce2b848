// The cyclic read list: the host's variables cut, sorted and merged into read
// blocks (one station), or cut and de-duplicated in host order (several).
#include "lists/lists.h"

#include "driver/settings.h"
#include "driver/address_text.h"
#include "driver/areas.h"
#include "lists/pieces.h"
#include "protocol/frame_limits.h"
#include "driver/qt_compat.h"

#include <QSet>

#include <algorithm>
#include <limits>

namespace velmora {

namespace {

constexpr qint32 kDriverOwnerId = -1;  // the driver's own read blocks name no requester
constexpr qint64 kMaxInt32 = std::numeric_limits<qint32>::max();

// The fields that every block built here shares.
VarInfo BlockTemplate(const ComInfo &info) {
    VarInfo block;
    block.ownerKind = 0;
    block.ownerId = kDriverOwnerId;
    block.direction = 0;
    block.modeTag = info.frameMode;
    block.originTag = info.localTag;
    return block;
}

// Fills the template from one host variable, its points clipped to the area's
// end; false when the variable is left out.
bool TakeVariable(const HostVarDesc *desc, const ComInfo &info, VarInfo &block) {
    if (!desc || !IsValidArea(desc->area) || desc->count < 0) return false;
    const int address = addressFromText(desc->area, desc->addressText);
    const qint64 left = address < 0 ? 0 : PointsLeftInArea(desc->area, address);
    if (left == 0) return false;
    block.name = desc->name;
    block.addressText = desc->addressText;
    block.area = desc->area;
    block.address = address;
    block.count = qint32(std::min<qint64>(desc->count, left));
    block.station = IsMultiStation(info) ? desc->station : info.defaultStation;
    return true;
}

qint64 CeilBytes(qint64 points) { return (points + kPointsPerByte - 1) / kPointsPerByte; }

// Merges one word area's sorted pieces into blocks of at most limit words.
void MergeWordPieces(QList<VarInfo> &readList, const QList<VarInfo> &pieces, qint64 limit) {
    qint64 start = 0;
    qint64 size = 0;
    for (int i = 0; i < pieces.size(); ++i) {
        const VarInfo &piece = pieces.at(i);
        const qint64 end = qint64(piece.address) + piece.count;
        if (i > 0 && piece.address < start + size && end <= start + size) continue;
        if (i > 0 && end - start <= limit) {
            size = end - start;
            readList.last().count = qint32(size);
            continue;
        }
        readList.append(piece);
        start = piece.address;
        size = piece.count;
    }
}

// Opens a bit block at the byte holding the piece's first point.
void OpenBitBlock(QList<VarInfo> &readList, const VarInfo &piece, qint64 bytes) {
    VarInfo block = piece;
    block.address = piece.address - piece.address % kPointsPerByte;
    block.count = BitReadCountInArea(block.area, block.address, qint32(bytes));
    readList.append(block);
}

// Merges one bit area's sorted pieces (in points) into blocks of bytes.
void MergeBitPieces(QList<VarInfo> &readList, const QList<VarInfo> &pieces, qint64 limitPoints) {
    qint64 start = 0;
    qint64 bytes = 0;
    for (int i = 0; i < pieces.size(); ++i) {
        const VarInfo &piece = pieces.at(i);
        const qint64 end = qint64(piece.address) + piece.count;
        const qint64 blockEnd = start + bytes * kPointsPerByte;
        if (i > 0 && piece.address < blockEnd && end <= blockEnd) continue;
        if (i > 0 && end - start <= limitPoints) {
            bytes = BitReadCountInArea(piece.area, qint32(start), qint32((end - start) / kPointsPerByte + 1));
            readList.last().count = qint32(bytes);
            continue;
        }
        // Only an area's first block is rounded up exactly.
        bytes = i == 0 ? CeilBytes(piece.address % kPointsPerByte + piece.count)
                       : WidenedBytes(piece.address, piece.count);
        start = piece.address - piece.address % kPointsPerByte;
        OpenBitBlock(readList, piece, bytes);
        bytes = readList.last().count;
    }
}

// One station: cut each variable into its area's piece list, sort each area,
// then merge the areas in order 0 to 10.
void BuildSingleStation(QList<VarInfo> &readList, const ComInfo &info, const QList<HostVarDesc *> &variables,
                        VarInfo block) {
    QList<VarInfo> pieces[kAreaCount];
    for (const HostVarDesc *desc : variables) {
        if (!TakeVariable(desc, info, block)) continue;
        const qint64 limit = ReadBlockLimit(info, block.area);
        const qint64 cut = IsBitArea(block.area) ? limit * kPointsPerByte : limit;
        SplitRange(block.count, qint32(std::min(cut, kMaxInt32)), block, pieces[block.area]);
    }
    for (int area = 0; area < kAreaCount; ++area) {
        const qint64 limit = ReadBlockLimit(info, area);
        SortByAddress(pieces[area]);
        if (IsBitArea(area)) {
            MergeBitPieces(readList, pieces[area], limit * kPointsPerByte);
        } else {
            MergeWordPieces(readList, pieces[area], limit);
        }
    }
}

// The fields by which two multi-station blocks are the same block.
struct BlockKey {
    qint32 station;
    qint32 area;
    qint32 address;
    qint32 count;
};

bool operator==(const BlockKey &a, const BlockKey &b) {
    return a.station == b.station && a.area == b.area && a.address == b.address && a.count == b.count;
}

uint qHash(const BlockKey &key, uint seed = 0) { return HashOfBytes(&key, sizeof key, seed); }

// Several stations: each variable's pieces in host order, exact duplicates of
// any block already built left out.
void BuildMultiStation(QList<VarInfo> &readList, const ComInfo &info, const QList<HostVarDesc *> &variables,
                       VarInfo block) {
    QSet<BlockKey> built;
    for (const HostVarDesc *desc : variables) {
        if (!TakeVariable(desc, info, block)) continue;
        const int limit = ReadBlockLimit(info, block.area);
        for (const PieceRange &piece : CutRange(block.area, block.address, block.count, limit)) {
            const BlockKey key{block.station, block.area, piece.address, piece.count};
            if (built.contains(key)) continue;
            built.insert(key);
            VarInfo copy = block;
            copy.address = piece.address;
            copy.count = piece.count;
            readList.append(copy);
        }
    }
}

}  // namespace

int BuildReadList(RequestLists &lists, const ComInfo &info, const QList<HostVarDesc *> &variables) {
    QList<VarInfo> &readList = lists.readList;
    readList.clear();
    const VarInfo block = BlockTemplate(info);
    if (IsMultiStation(info)) {
        BuildMultiStation(readList, info, variables, block);
    } else {
        BuildSingleStation(readList, info, variables, block);
    }
    return readList.size();
}

void SortByAddress(QList<VarInfo> &list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const VarInfo &a, const VarInfo &b) { return a.address < b.address; });
}

void SplitRange(int count, int limit, const VarInfo &piece, QList<VarInfo> &destination) {
    const qint64 step = std::max(limit, 1);
    VarInfo copy = piece;
    for (qint64 done = 0; done < count; done += step) {
        const qint64 address = qint64(piece.address) + done;
        if (address > kMaxInt32) return;  // no piece starts past a 32-bit address
        copy.address = qint32(address);
        copy.count = qint32(std::min<qint64>(step, count - done));
        destination.append(copy);
    }
}

}  // namespace velmora
