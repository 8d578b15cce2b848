#include "driver/entry_points.h"

#include "engine/engine.h"
#include "image/image.h"
#include "driver/settings.h"
#include "lists/lists.h"

namespace velmora {

namespace {
LoopParts PartsOf(Velmora &drv) {
    return {drv.transaction, drv.lists, drv.image, drv.comInfo, drv.notifyCallback};
}
}  // namespace

int ReCreatReadVarList(Velmora &drv, const QList<HostVarDesc *> *variables) {
    return ReCreatReadVarList(PartsOf(drv), variables);
}

int AddListReadVar(Velmora &drv, const VarInfo *request) {
    return AddListReadVar(drv.lists, drv.comInfo, request);
}

int AddListWriteVar(Velmora &drv, const VarInfo *request, int appendAlways) {
    QVector<quint64> abandoned;
    const int length = AddListWriteVar(drv.lists, drv.comInfo, request, appendAlways, &abandoned);
    UndoWrittenValues(drv.image, abandoned);
    return length;
}

// A station that the frames cannot carry is refused on both paths; a record
// queued unchanged must also be a read block inside its area.
int AddListOnceReadVar(Velmora &drv, VarInfo *request, int appendUnchanged) {
    if (request && drv.comInfo) {
        const ComInfo &info = *drv.comInfo;
        const bool unchanged = appendUnchanged == kAppendUnchanged;
        const int station = unchanged || IsMultiStation(info) ? request->station : info.defaultStation;
        if (!StationCarried(&info, station)) return 0;
        if (unchanged && !ReadBlockCarried(&info, *request)) return 0;
    }
    return AddListOnceReadVar(drv.lists, drv.comInfo, request, appendUnchanged);
}

RequestFrame *ComCommunication(Velmora &drv) { return ComCommunication(PartsOf(drv)); }

VarInfo *DataCom(Velmora &drv, const QByteArray *reply, int length) {
    return DataCom(PartsOf(drv), reply, length);
}

int GetRegisterData(Velmora &drv, int area, const QString *addressText, int station, QByteArray *output,
                    int count) {
    return GetRegisterData(drv.image, drv.comInfo, area, addressText, station, output, count);
}

int SetRegisterData(Velmora &drv, const QString *name, int area, const QString *addressText, int station,
                    const QByteArray *values, int count, int ownerKind, int ownerId) {
    return SetRegisterData(drv.image, drv.lists, drv.comInfo, LinkFailing(drv.transaction), name, area,
                           addressText, station, values, count, ownerKind, ownerId);
}

}  // namespace velmora
