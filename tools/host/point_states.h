// What the host knows of each point's value, learnt from the frames it sent
// and the results it got: never read, read, or stale (read once, but its
// last read was given up or the link was lost since).
#pragma once

#include "tools/host/host_areas.h"

#include <QMap>
#include <QPair>
#include <QVector>

namespace velmora_host {

enum class PointState : quint8 { NotRead, Fresh, Stale };

class PointStates {
public:
    // An accepted frame: the points of its request hold what the PLC has.
    void Answered(const VarInfo &request) { Set(request, [](PointState) { return PointState::Fresh; }); }
    // A read given up: what its points hold is no longer current.
    void GivenUp(const VarInfo &request) { Set(request, Staled); }
    // The link went away: nothing shown is current any more.
    void LinkLost() {
        for (QVector<PointState> &area : states)
            for (PointState &state : area) state = Staled(state);
    }

    PointState At(int station, int area, int point) const {
        const auto found = states.constFind(qMakePair(station, area));
        return found == states.cend() ? PointState::NotRead : found->at(point);
    }

private:
    static PointState Staled(PointState state) {
        return state == PointState::Fresh ? PointState::Stale : state;
    }

    template <typename Change>
    void Set(const VarInfo &request, Change change) {
        if (!IsValidArea(request.area)) return;
        QVector<PointState> &area = states[qMakePair(request.station, request.area)];
        if (area.isEmpty()) area.fill(PointState::NotRead, kAreaSize[request.area]);
        const PointSpan span = SpanOf(request);
        for (int point = qMax(0, span.first); point < qMin(span.end, area.size()); ++point)
            area[point] = change(area[point]);
    }

    QMap<QPair<int, int>, QVector<PointState>> states;  // (station, area) -> one state per point
};

}  // namespace velmora_host
