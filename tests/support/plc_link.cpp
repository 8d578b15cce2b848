/*
 * Runs the driver against the PLC model as a host would. A test makes variables, registers them
 * through host records and then runs exchanges: the driver gives a frame, the model answers, the
 * reply is damaged if asked, and the driver judges it. PlcValues reads the model's memory
 * directly, which gives expected bytes that have not passed through the driver.
 */
#include "tests/support/plc_link.h"

#include "driver/address_text.h"

#include "driver/entry_points.h"
#include "driver/settings.h"
#include "lists/lists.h"

#include <gtest/gtest.h>

#include <QList>

namespace linktest {

namespace {
constexpr int kByteMask = 0xFF;
constexpr int kHighByteShift = 8;
}  // namespace

QString AddressText(int area, int address) { return velmora::TextFromAddress(area, address); }

Variable MakeVariable(int area, int address, int count, int station) {
    Variable v;
    v.area = area;
    v.address = address;
    v.count = count;
    v.station = station;
    v.text = AddressText(area, address);
    v.name = QStringLiteral("var%1_%2_s%3").arg(area).arg(address).arg(station);
    return v;
}

void PrintTo(const LinkMode &m, std::ostream *os) { *os << m.name; }

plcsim::Memory &PlcMemory(plcsim::PlcModel &plc, int station) {
    return plc.station(plc.tagged() ? station : 0);
}

// Gives count bytes for a bit area and twice count for a word area; the word 0x1234 comes out as
// 34 12, or as 12 34 with highByteFirst.
QByteArray PlcValues(plcsim::PlcModel &plc, const Variable &v, bool highByteFirst) {
    const plcsim::Memory &memory = PlcMemory(plc, v.station);
    QByteArray bytes;
    for (int i = 0; i < v.count; ++i) {
        if (plcsim::IsBitArea(v.area)) {
            bytes.append(char(memory.bit(v.area, v.address + i) ? 1 : 0));
            continue;
        }
        const quint16 word = memory.word(v.area, v.address + i);
        const char high = char(word >> kHighByteShift), low = char(word & kByteMask);
        if (highByteFirst) {
            bytes.append(high).append(low);
        } else {
            bytes.append(low).append(high);
        }
    }
    return bytes;
}

int RegisterVariables(Velmora &drv, const std::vector<Variable> &vars, std::vector<HostVarDesc> &descs) {
    // Sized once before any address is taken: the list holds pointers into descs, which growing
    // the vector would leave dangling. The caller must keep descs alive and unresized for as long
    // as the driver may use the records.
    descs.assign(vars.size(), HostVarDesc{});
    QList<HostVarDesc *> list;
    for (size_t i = 0; i < vars.size(); ++i) {
        descs[i].area = quint8(vars[i].area);
        descs[i].station = quint8(vars[i].station);
        descs[i].addressText = vars[i].text;
        descs[i].name = vars[i].name;
        descs[i].count = vars[i].count;
        list.append(&descs[i]);
    }
    return velmora::ReCreatReadVarList(drv, &list);
}

Host::Exchange Host::Run(Fault fault, plcsim::Random *rnd) {
    Exchange ex;
    const RequestFrame *frame = velmora::ComCommunication(drv);
    if (!frame) return ex;
    ex.sent = true;
    // Copied before DataCom runs, so the exchange describes the driver as it was when the frame
    // went out.
    ex.list = drv.transaction.activeList;
    ex.request = frame->request;
    ex.dataLength = frame->dataLength;
    ex.frame = frame->frameBytes;
    ex.reply = Damage(plc.answer(frame->frameBytes), fault, rnd);
    const VarInfo *result = velmora::DataCom(drv, &ex.reply, ex.reply.size());
    // -1 marks a null result from DataCom; code stays 0 when no frame was sent.
    ex.code = result ? result->resultCode : -1;
    return ex;
}

void Host::RunReadCycle() {
    // Bounds the loop, so a driver that never completes a cycle fails the test instead of hanging
    // it. Turns that send nothing count too; 3 read and 1 write entries allow 12 + 4 + 16 = 32
    // turns.
    const int limit = 4 * velmora::ReadList(drv.lists).size() + 4 * velmora::WriteList(drv.lists).size() + 16;
    for (int i = 0; i < limit && velmora::LoadStatus(drv.comInfo.load()->readCycleDone) != 1; ++i) {
        const Exchange ex = Run();
        if (!ex.sent) continue;
        ASSERT_EQ(ex.code, 1) << "area " << ex.request.area << " address " << ex.request.address << " count "
                              << ex.request.count << " station " << ex.request.station << "\nframe "
                              << Hex(ex.frame) << "\nreply " << Hex(ex.reply);
    }
    ASSERT_EQ(velmora::LoadStatus(drv.comInfo.load()->readCycleDone), 1) << "no full read cycle within the limit";
}

QByteArray Host::Damage(QByteArray reply, Fault fault, plcsim::Random *rnd) {
    if (fault == Fault::kSilent) return QByteArray();
    if (fault == Fault::kNone || !rnd || reply.isEmpty()) return reply;
    // Keeps at least the first byte and drops at least the last: a 7-byte reply is cut to between
    // 1 and 6 bytes.
    if (fault == Fault::kTruncate) return reply.left(1 + int(rnd->below(quint32(reply.size() - 1))));
    // Any byte but the unexamined first one, by a change that is never a
    // plain complement (tests of the image tell those apart).
    constexpr quint32 kChanges = 254;
    const int at = 1 + int(rnd->below(quint32(reply.size() - 1)));
    // The mask runs from 1 to 254; 0 would leave the byte unchanged and the reply undamaged.
    reply[at] = char(quint8(reply.at(at)) ^ quint8(1 + rnd->below(kChanges)));
    return reply;
}

}  // namespace linktest
