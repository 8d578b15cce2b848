// Faults a host or a serial line could hit, with the whole driver against the
// PLC model: a callback that calls back into the driver, one-time reads that
// end without an answer, a drop after the read list was rebuilt, the byte
// order of written words with several stations, and requests larger than one
// frame can carry.
#include "tests/engine/link_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <climits>
#include <vector>

namespace {

using namespace linktest;
using namespace linkfixture;

constexpr int kFirstOwner = 1;
constexpr int kSecondOwner = 2;
constexpr int kAppendAsGiven = 1;  // AddListOnceReadVar / AddListWriteVar: no cutting, no replacing
constexpr int kMoreWordsThanAReplyHolds = 33000;

// ---- A callback that calls back into the driver ------------------------------------

// What the re-entrant callback below did, and what the driver answered.
struct Reentry {
    Velmora *drv = nullptr;
    std::vector<HostVarDesc> *descs = nullptr;
    Variable once;         // queued from the callback when the first read ends
    Variable written;      // written with SetRegisterData from the callback
    Variable queuedWrite;  // handed to AddListWriteVar from the callback
    QByteArray writtenValues;
    QByteArray queuedValues;
    int onceQueued = 0, dataSet = 0, writeQueued = 0, readAdded = 0, rebuilt = 0, dataGot = 0;
    QByteArray firstReadValues;
    bool nextFrame = false;
    bool nestedResult = false;
} reentry;

// When the first one-time read ends, the panel queues the next one, writes
// values, adds requests, rebuilds its read list and reads a value, all from
// inside the callback; a loop turn asked for from there does nothing.
void CallBackIntoTheDriver(qint32 notifyId, qint32 ownerKind, qint32 ownerId, qint32 status) {
    RecordNotification(notifyId, ownerKind, ownerId, status);
    if (ownerId != kFirstOwner) return;
    Reentry &r = reentry;
    Velmora &drv = *r.drv;
    VarInfo next = OnceReadOf(r.once, kSecondOwner, drv.comInfo.load()->localTag);
    r.onceQueued = velmora::AddListOnceReadVar(drv, &next, 0);
    r.dataSet = velmora::SetRegisterData(drv, &r.written.name, r.written.area, &r.written.text,
                                         r.written.station, &r.writtenValues, r.written.count, 0, -1);
    VarInfo write = enginetest::WriteRequest(r.queuedWrite.area, r.queuedWrite.address, r.queuedValues);
    write.originTag = drv.comInfo.load()->localTag;
    r.writeQueued = velmora::AddListWriteVar(drv, &write, kAppendAsGiven);
    const VarInfo block = enginetest::ReadBlock(9, 0, 2);
    r.readAdded = velmora::AddListReadVar(drv, &block);
    QList<HostVarDesc *> list;
    for (HostVarDesc &d : *r.descs) list.append(&d);
    r.rebuilt = velmora::ReCreatReadVarList(drv, &list);
    const Variable first = MakeVariable(7, 100, 2);
    r.dataGot = velmora::GetRegisterData(drv, first.area, &first.text, first.station, &r.firstReadValues,
                                         first.count);
    r.nextFrame = velmora::ComCommunication(drv) != nullptr;
    const QByteArray nothing;
    r.nestedResult = velmora::DataCom(drv, &nothing, 0) != nullptr;
}

class HostFaultsEndToEnd : public LinkTest {
protected:
    void TearDown() override { reentry = Reentry{}; }
};

TEST_F(HostFaultsEndToEnd, ACallbackMayCallTheOtherEntryPointsAndWhatItQueuedIsServed) {
    Configure(kLinkModes[0], 16);
    ASSERT_NO_FATAL_FAILURE(Register({MakeVariable(7, 0, 4)}));
    velmora::RegistCallBackFuncIntf(*drv, CallBackIntoTheDriver);
    reentry.drv = drv.get();
    reentry.descs = &descs;
    reentry.once = MakeVariable(8, 40, 3);
    reentry.written = MakeVariable(7, 200, 2);
    reentry.queuedWrite = MakeVariable(7, 300, 1);
    reentry.writtenValues = Complement(PlcValues(*plc, reentry.written, false));
    reentry.queuedValues = Complement(PlcValues(*plc, reentry.queuedWrite, false));
    plcsim::Memory expected = PlcMemory(*plc, kDefaultStation);

    VarInfo first = OnceReadOf(MakeVariable(7, 100, 2), kFirstOwner, info.localTag);
    ASSERT_GT(velmora::AddListOnceReadVar(*drv, &first, 0), 0);
    ASSERT_NO_FATAL_FAILURE(ServePendingWork());

    EXPECT_GT(reentry.onceQueued, 0);
    EXPECT_GT(reentry.dataSet, 0);
    EXPECT_GT(reentry.writeQueued, 0);
    EXPECT_GT(reentry.readAdded, 0);
    EXPECT_EQ(reentry.rebuilt, 1);
    EXPECT_EQ(reentry.dataGot, 1);
    EXPECT_EQ(Hex(reentry.firstReadValues), Hex(PlcValues(*plc, MakeVariable(7, 100, 2), false)))
        << "the read that had just ended is in the image when its requester hears of it";
    EXPECT_FALSE(reentry.nextFrame) << "ComCommunication from inside the callback gives null";
    EXPECT_FALSE(reentry.nestedResult) << "and so does DataCom";
    const std::vector<Notification> expectedHeard = {
        {enginetest::kNotifyId, kOwnerKind, kFirstOwner, kNotifyCompleted},
        {enginetest::kNotifyId, kOwnerKind, kSecondOwner, kNotifyCompleted}};
    EXPECT_EQ(heard, expectedHeard);
    Apply(expected, reentry.written, reentry.writtenValues);
    Apply(expected, reentry.queuedWrite, reentry.queuedValues);
    EXPECT_EQ(Differences(PlcMemory(*plc, kDefaultStation), expected), "");
    EXPECT_EQ(Hex(HostRead(reentry.once)), Hex(ReadBack(reentry.once)));
}

// A panel that, told of a failed read, at once runs a loop turn of its own.
void RunATurnFromTheCallback(qint32 notifyId, qint32 ownerKind, qint32 ownerId, qint32 status) {
    RecordNotification(notifyId, ownerKind, ownerId, status);
    Velmora &drv = *reentry.drv;
    reentry.nextFrame = velmora::ComCommunication(drv) != nullptr;
    const QByteArray nothing;
    reentry.nestedResult = velmora::DataCom(drv, &nothing, 0) != nullptr;
}

TEST_F(HostFaultsEndToEnd, ALoopTurnInsideTheCallbackLeavesTheOuterResultAlone) {
    Configure(kLinkModes[0], 16);
    info.retryLimit = 0;
    ASSERT_NO_FATAL_FAILURE(Register({MakeVariable(7, 0, 4)}));
    velmora::RegistCallBackFuncIntf(*drv, RunATurnFromTheCallback);
    reentry.drv = drv.get();
    VarInfo once = OnceReadOf(MakeVariable(7, 100, 2), kFirstOwner, info.localTag);
    ASSERT_GT(velmora::AddListOnceReadVar(*drv, &once, 0), 0);
    const Host::Exchange drop = host->Run(Fault::kSilent);
    ASSERT_EQ(drop.list, velmora::kActiveOnceReadList);
    EXPECT_EQ(drop.code, kEmptyReplyDropCode) << "the dropped read's own failure code";
    EXPECT_FALSE(reentry.nextFrame);
    EXPECT_FALSE(reentry.nestedResult);
    const std::vector<Notification> toldOnce = {
        {enginetest::kNotifyId, kOwnerKind, kFirstOwner, kNotifyFailed}};
    EXPECT_EQ(heard, toldOnce);
    ASSERT_NO_FATAL_FAILURE(host->RunReadCycle()) << "the loop goes on from where it was";
}

// A panel whose callback throws at every notice.
void ThrowFromTheCallback(qint32 notifyId, qint32 ownerKind, qint32 ownerId, qint32 status) {
    RecordNotification(notifyId, ownerKind, ownerId, status);
    throw std::runtime_error("thrown by the host");
}

TEST_F(HostFaultsEndToEnd, AnExceptionFromTheCallbackStopsAtTheDriverAndTheOtherNoticesAreMade) {
    Configure(kLinkModes[0], 16);
    info.retryLimit = 0;
    velmora::RegistCallBackFuncIntf(*drv, ThrowFromTheCallback);
    std::vector<Notification> expectedHeard;
    for (int owner = kFirstOwner; owner < kFirstOwner + 3; ++owner) {
        VarInfo once = OnceReadOf(MakeVariable(7, 10 * owner, 2), owner, info.localTag);
        ASSERT_GT(velmora::AddListOnceReadVar(*drv, &once, 0), 0);
        expectedHeard.push_back({enginetest::kNotifyId, kOwnerKind, owner, kNotifyFailed});
    }
    // The first read's frame is dropped, and the drop clears the other two away.
    Host::Exchange drop;
    ASSERT_NO_THROW(drop = host->Run(Fault::kSilent));
    EXPECT_EQ(drop.code, kEmptyReplyDropCode);
    EXPECT_EQ(heard, expectedHeard) << "every read is told, although each call threw";

    VarInfo next = OnceReadOf(MakeVariable(7, 200, 2), kFirstOwner + 3, info.localTag);
    ASSERT_GT(velmora::AddListOnceReadVar(*drv, &next, 0), 0);
    ASSERT_NO_THROW(ServePendingWork());
    expectedHeard.push_back({enginetest::kNotifyId, kOwnerKind, kFirstOwner + 3, kNotifyCompleted});
    EXPECT_EQ(heard, expectedHeard);
}

// ---- One-time reads that end without an answer --------------------------------------

TEST_F(HostFaultsEndToEnd, AOneTimeReadThatNoFrameCanCarryIsToldItFailed) {
    Configure(kLinkModes[0], 16);
    const Variable next = MakeVariable(7, 20, 2);
    VarInfo unsendable = OnceReadOf(next, kFirstOwner, info.localTag);
    unsendable.area = 8;
    unsendable.count = kMoreWordsThanAReplyHolds;
    VarInfo foreign = unsendable;
    foreign.ownerId = kSecondOwner;
    foreign.originTag = enginetest::kForeignTag;
    ASSERT_EQ(velmora::AddListOnceReadVar(*drv, &unsendable, kAppendAsGiven), 1);
    ASSERT_EQ(velmora::AddListOnceReadVar(*drv, &foreign, kAppendAsGiven), 2);
    VarInfo good = OnceReadOf(next, kSecondOwner + 1, info.localTag);
    ASSERT_GT(velmora::AddListOnceReadVar(*drv, &good, 0), 0);

    ASSERT_NO_FATAL_FAILURE(ServePendingWork());
    const std::vector<Notification> expectedHeard = {
        {enginetest::kNotifyId, kOwnerKind, kFirstOwner, kNotifyFailed},
        {enginetest::kNotifyId, kOwnerKind, kSecondOwner + 1, kNotifyCompleted}};
    EXPECT_EQ(heard, expectedHeard) << "the foreign request is never told";
}

TEST_F(HostFaultsEndToEnd, AReadOverSeveralStationsIsToldOnceThatAPieceFailed) {
    Configure(kLinkModes[2], 16);
    info.retryLimit = 0;
    for (const int station : {1, 2}) {
        VarInfo piece = OnceReadOf(MakeVariable(7, 10, 4, station), kFirstOwner, info.localTag);
        ASSERT_GT(velmora::AddListOnceReadVar(*drv, &piece, 0), 0);
    }
    const Host::Exchange drop = host->Run(Fault::kSilent);
    ASSERT_EQ(drop.request.station, 1);
    ASSERT_EQ(drop.code, kEmptyReplyDropCode);
    EXPECT_TRUE(heard.empty()) << "the piece on station 2 still waits";
    ASSERT_NO_FATAL_FAILURE(ServePendingWork());
    const std::vector<Notification> expectedHeard = {
        {enginetest::kNotifyId, kOwnerKind, kFirstOwner, kNotifyFailed}};
    EXPECT_EQ(heard, expectedHeard);
}

// ---- A drop after the read list was rebuilt in flight -------------------------------

TEST_F(HostFaultsEndToEnd, ADropAfterARebuildClearsTheWorkOfTheStationThatFailed) {
    Configure(kLinkModes[2], 16);
    info.retryLimit = 0;
    const Variable onFailing = MakeVariable(7, 0, 2, 1);
    const Variable onOther = MakeVariable(7, 0, 2, 2);
    ASSERT_NO_FATAL_FAILURE(Register({onFailing}));
    const RequestFrame *frame = velmora::ComCommunication(*drv);
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->request.station, 1);

    // While the frame is out, a host thread queues work for both stations and
    // rebuilds the read list, whose head is now station 2's block.
    for (const Variable &v : {onFailing, onOther}) {
        ASSERT_GT(Write(v, Complement(PlcValues(*plc, v, false))), 0);
        VarInfo once = OnceReadOf(v, v.station, info.localTag);
        ASSERT_GT(velmora::AddListOnceReadVar(*drv, &once, 0), 0);
    }
    ASSERT_NO_FATAL_FAILURE(Register({onOther, onFailing}));

    const QByteArray nothing;
    ASSERT_EQ(velmora::DataCom(*drv, &nothing, 0)->resultCode, 41);
    for (const VarInfo &r : velmora::WriteList(drv->lists))
        EXPECT_EQ(r.station, 2) << "a write of station 1 is left";
    for (const VarInfo &r : velmora::OnceReadList(drv->lists))
        EXPECT_EQ(r.station, 2) << "a read of station 1 is left";
    EXPECT_EQ(velmora::WriteList(drv->lists).size(), 1);
    EXPECT_EQ(velmora::OnceReadList(drv->lists).size(), 1);
    const std::vector<Notification> expectedHeard = {
        {enginetest::kNotifyId, kOwnerKind, onFailing.station, kNotifyFailed}};
    EXPECT_EQ(heard, expectedHeard);
}

// ---- Written words with several stations -------------------------------------------

TEST_F(HostFaultsEndToEnd, AWrittenWordReadsTheSameBeforeAndAfterThePlcIsReadAgain) {
    Configure(kLinkModes[2], 16);
    const Variable words = MakeVariable(7, 50, 3, 2);
    ASSERT_NO_FATAL_FAILURE(Register({words, MakeVariable(7, 50, 3, 1)}));
    ASSERT_NO_FATAL_FAILURE(host->RunReadCycle());
    const QByteArray values = Complement(PlcValues(*plc, words, false));
    ASSERT_GT(Write(words, values), 0);
    // The write's frame puts the values into the cache as it goes out.
    const Host::Exchange write = host->Run();
    ASSERT_EQ(write.list, velmora::kActiveWriteList);
    ASSERT_EQ(write.code, 1);
    const QByteArray afterWrite = HostRead(words);
    ASSERT_NO_FATAL_FAILURE(Register(vars));
    ASSERT_NO_FATAL_FAILURE(host->RunReadCycle());
    EXPECT_EQ(Hex(afterWrite), Hex(HostRead(words)));
    EXPECT_EQ(Hex(HostRead(words)), Hex(ReadBack(words))) << "the PLC holds the written values";
}

// ---- Requests larger than one frame can carry ----------------------------------------

// Whether every length and count field of a frame holds its true value.
std::string FieldFaults(const QByteArray &frame, const VarInfo &request, bool tagged) {
    const auto at = [&frame](int i) { return i < frame.size() ? int(quint8(frame.at(i))) : -1; };
    std::string faults;
    if (tagged) {
        if (at(0) != frame.size()) faults += "length byte " + std::to_string(at(0)) + "; ";
        if (at(11) * 256 + at(12) != request.count) faults += "count field; ";
        return faults;
    }
    if (at(1) != frame.size() - 2) faults += "length byte " + std::to_string(at(1)) + "; ";
    const int countField = at(9) + 256 * at(10);
    const bool write = at(4) == 1;
    const bool bits = at(5) == 2;
    int expected = request.count;
    if (write && !bits) expected = (frame.size() - 13) / 2;
    if (!write && velmora::IsBitArea(request.area)) expected = request.count / 2 + 1;
    if (!bits && countField != expected) faults += "count field " + std::to_string(countField) + "; ";
    return faults;
}

class LargestFramesEndToEnd : public LinkTest, public ::testing::WithParamInterface<LinkMode> {
protected:
    // Serves every frame while checking its fields; every reply must be accepted.
    void RunCheckingFields(int exchanges) {
        for (int i = 0; i < exchanges; ++i) {
            const Host::Exchange ex = host->Run();
            if (!ex.sent) continue;
            ASSERT_EQ(FieldFaults(ex.frame, ex.request, info.frameMode != 0), "")
                << "frame of " << ex.frame.size() << " bytes, area " << ex.request.area << " count "
                << ex.request.count;
            ASSERT_EQ(ex.code, 1) << "area " << ex.request.area << " count " << ex.request.count;
        }
    }
};

TEST_P(LargestFramesEndToEnd, AnyBlockLimitGivesFramesThatHoldTheirLengthsAndCounts) {
    Configure(GetParam(), INT_MAX);
    const Variable wholeArea = MakeVariable(8, 0, 33280);
    const Variable bits = MakeVariable(3, 0, 33280);
    ASSERT_NO_FATAL_FAILURE(Register({wholeArea, bits}));
    RunCheckingFields(8);
    ASSERT_EQ(info.readCycleDone, 1);
    EXPECT_EQ(HostRead(wholeArea), ReadBack(wholeArea));
    EXPECT_EQ(HostRead(bits), ReadBack(bits));

    std::vector<plcsim::Memory> expected = {PlcMemory(*plc, kDefaultStation)};
    const Variable written = MakeVariable(7, 1000, 300);
    const QByteArray values = Complement(PlcValues(*plc, written, false));
    ASSERT_GT(Write(written, values), 0);
    Apply(expected[0], written, values);
    RunCheckingFields(16);
    EXPECT_TRUE(velmora::WriteList(drv->lists).isEmpty());
    EXPECT_EQ(Differences(PlcMemory(*plc, kDefaultStation), expected[0]), "");
}

INSTANTIATE_TEST_SUITE_P(LinkModes, LargestFramesEndToEnd, ::testing::ValuesIn(kLinkModes),
                         [](const ::testing::TestParamInfo<LinkMode> &p) { return p.param.name; });

}  // namespace
