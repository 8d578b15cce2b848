// Loading and unloading the library many times, each time with a frame in
// flight, requests in every list and station cache entries: every unload
// really unmaps the library and destroys its driver object quietly, and each
// load starts from a fresh one. The sanitizer lane's leak check sees anything
// that an unload leaves behind. Linux only for now (dlopen).
#ifndef _WIN32

#include "driver/exports.h"
#include "driver/qt_compat.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

constexpr int kRounds = 150;

int callbacks = 0;
void CountCallback(qint32, qint32, qint32, qint32) { ++callbacks; }

// The exports of one load of the library.
struct Loaded {
    void *handle = nullptr;
    velmora_exports::SetComInfoFn setComInfo = nullptr;
    velmora_exports::RegistCallBackFuncIntfFn registCallBack = nullptr;
    velmora_exports::ReCreatReadVarListFn reCreatReadVarList = nullptr;
    velmora_exports::AddListOnceReadVarFn addListOnceReadVar = nullptr;
    velmora_exports::AddListWriteVarFn addListWriteVar = nullptr;
    velmora_exports::SetRegisterDataFn setRegisterData = nullptr;
    velmora_exports::GetRegisterDataFn getRegisterData = nullptr;
    velmora_exports::ComCommunicationFn comCommunication = nullptr;
    velmora_exports::DataComFn dataCom = nullptr;

    template <typename Fn>
    void Resolve(Fn &fn, const char *name) {
        fn = reinterpret_cast<Fn>(dlsym(handle, name));
        ASSERT_NE(fn, nullptr) << name;
    }

    void Open() {
        handle = dlopen(VELMORA_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        Resolve(setComInfo, "SetComInfo");
        Resolve(registCallBack, "RegistCallBackFuncIntf");
        Resolve(reCreatReadVarList, "ReCreatReadVarList");
        Resolve(addListOnceReadVar, "AddListOnceReadVar");
        Resolve(addListWriteVar, "AddListWriteVar");
        Resolve(setRegisterData, "SetRegisterData");
        Resolve(getRegisterData, "GetRegisterData");
        Resolve(comCommunication, "ComCommunication");
        Resolve(dataCom, "DataCom");
    }
};

bool StillLoaded() {
    void *handle = dlopen(VELMORA_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

// Work in every list of a fresh driver: cyclic reads, online writes, one-time
// reads, cache entries of two stations and a frame in flight that has had one
// reply rejected.
void FillEveryList(Loaded &lib, ComInfo &info, int round) {
    info.blockLimit = 8;
    info.retryLimit = 5;
    info.runMode = 2;
    info.multiStation = round % 2;
    info.frameMode = round % 3 == 0 ? 1 : 0;
    lib.setComInfo(&info);
    lib.registCallBack(CountCallback, 0);

    HostVarDesc vars[2] = {};
    vars[0].area = 7;
    vars[0].station = 1;
    vars[0].addressText = QStringLiteral("20");
    vars[0].name = QStringLiteral("words");
    vars[0].count = 30;
    vars[1].area = 2;
    vars[1].station = 2;
    vars[1].addressText = QStringLiteral("8");
    vars[1].name = QStringLiteral("bits");
    vars[1].count = 70;
    const QList<HostVarDesc *> list{&vars[0], &vars[1]};
    ASSERT_GT(lib.reCreatReadVarList(&list), 0);

    const QString name = QStringLiteral("setpoint");
    const QString address = QStringLiteral("100");
    const QByteArray values(40, char(round));
    ASSERT_GT(lib.setRegisterData(&name, 7, &address, 1, &values, 20, 1, 2), 0);
    VarInfo write;
    write.direction = 1;
    write.area = 1;
    write.address = 3;
    write.count = 1;
    write.station = 2;
    write.data = QByteArray(1, char(1));
    ASSERT_GT(lib.addListWriteVar(&write, 1), 0);

    VarInfo once;
    once.area = 8;
    once.addressText = QStringLiteral("8000");
    once.station = 2;
    once.count = 50;
    once.ownerKind = 3;
    once.ownerId = round;
    ASSERT_GT(lib.addListOnceReadVar(&once, 0), 0);

    QByteArray read;
    const QString readAt = QStringLiteral("20");
    lib.getRegisterData(nullptr, 7, &readAt, 1, &read, 30);
    lib.getRegisterData(nullptr, 7, &readAt, 2, &read, 30);

    RequestFrame *frame = lib.comCommunication();
    ASSERT_NE(frame, nullptr);
    const QByteArray garbage(frame->replyLength, '\x55');
    EXPECT_EQ(lib.dataCom(&garbage, garbage.size())->resultCode, 0) << "rejected, still in flight";
    EXPECT_EQ(lib.comCommunication(), frame);
}

TEST(LoadUnload, ManyRoundsWithWorkEverywhereLeaveNothingBehind) {
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_FALSE(StillLoaded()) << "round " << round;
        Loaded lib;
        ASSERT_NO_FATAL_FAILURE(lib.Open());
        // A fresh driver: no settings yet, and with settings no work at all.
        ASSERT_EQ(lib.comCommunication(), nullptr);
        ComInfo fresh{};
        lib.setComInfo(&fresh);
        ASSERT_EQ(lib.comCommunication(), nullptr) << "round " << round << ": lists of an earlier load survived";
        ASSERT_EQ(fresh.readCycleDone, 1);

        ComInfo info{};
        ASSERT_NO_FATAL_FAILURE(FillEveryList(lib, info, round));
        ASSERT_EQ(dlclose(lib.handle), 0) << dlerror();
        ASSERT_FALSE(StillLoaded()) << "round " << round << ": the library stayed mapped, its driver alive";
    }
    EXPECT_EQ(callbacks, 0) << "an unload calls nothing in the host";
}

}  // namespace

#endif  // _WIN32
