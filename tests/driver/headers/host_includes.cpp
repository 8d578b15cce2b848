// A host's use of the shipped headers, compiled as the host's compiler would:
// C++98 against Qt 4, C++11 against Qt 5 (see tests/CMakeLists.txt).
#include "driver/exports.h"
#include "driver/codes.h"

namespace {

// The records and pointer types a host declares, with the codes it compares.
int HostUse() {
    ComInfo info;
    info.runMode = velmora::kRunModeOnline;
    VarInfo request;
    request.direction = velmora::kDirectionWrite;
    RequestFrame frame;
    HostVarDesc variable;
    variable.count = frame.frameLength + request.count;
    QList<HostVarDesc *> variables;
    variables.append(&variable);
    velmora_exports::ReCreatReadVarListFn reCreatReadVarList = 0;
    velmora_exports::DataComFn dataCom = 0;
    const bool resolved = reCreatReadVarList != 0 && dataCom != 0;
    return resolved ? info.runMode : int(sizeof velmora_exports::kExportNames[0]) + variables.size();
}

}  // namespace

int (*const kHostUse)() = HostUse;
