// The names under which the host finds the driver's functions, one X(name)
// per line. The linker's export list, the pointer types below, the tests and
// the host runner's binding are all made from this one list.
#pragma once

#define VELMORA_EXPORT_LIST(X) \
    X(SetComInfo)              \
    X(RegistCallBackFuncIntf)  \
    X(FlashLocalRegister)      \
    X(QueryFinishFlag)         \
    X(PLCAddressChangeIntef)   \
    X(ReCreatReadVarList)      \
    X(AddListReadVar)          \
    X(AddListWriteVar)         \
    X(AddListOnceReadVar)      \
    X(ComCommunication)        \
    X(DataCom)                 \
    X(GetRegisterData)         \
    X(SetRegisterData)
