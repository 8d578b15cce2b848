// The host's side of a serial link, for tests that run the whole driver
// against the PLC model: the ComCommunication/DataCom loop, replies that the
// wire may damage, and the host's view of variables and PLC values.
#pragma once

#include "driver/velmora.h"
#include "tools/plcsim/plc_model.h"
#include "tools/plcsim/random.h"
#include "tests/support/hex_text.h"

#include <QByteArray>
#include <QString>

#include <ostream>
#include <string>
#include <vector>

namespace linktest {

constexpr int kDefaultStation = 1;

// Bytes as hex pairs separated by spaces, for failure messages.
inline std::string Hex(const QByteArray &bytes) { return testhex::ToHex(bytes); }

// The address text a host gives for a point or word of an area.
QString AddressText(int area, int address);

// One host variable, kept with the address text the host would give.
struct Variable {
    int area = 0;
    int address = 0;  // point or word
    int count = 0;
    int station = kDefaultStation;
    QString text;
    QString name;
};

// A variable with its text and name filled in from area and address.
Variable MakeVariable(int area, int address, int count, int station = kDefaultStation);

// Frame family and station layout of one link.
struct LinkMode {
    const char *name;
    int frameMode;
    int multiStation;
};

void PrintTo(const LinkMode &m, std::ostream *os);

inline constexpr LinkMode kLinkModes[] = {
    {"PlcFrames", 0, 0},
    {"TaggedFrames", 1, 0},
    {"TaggedFramesSeveralStations", 1, 1},
};

// The memory that answers for a station: PLC frames have just one.
plcsim::Memory &PlcMemory(plcsim::PlcModel &plc, int station);

// A variable's values in the PLC as host bytes: one per bit point; per word
// low byte first, or high byte first as the station cache hands out words
// read from the PLC.
QByteArray PlcValues(plcsim::PlcModel &plc, const Variable &v, bool highByteFirst);

// Hands the variables to ReCreatReadVarList through host records kept in
// `descs`; returns its result.
int RegisterVariables(Velmora &drv, const std::vector<Variable> &vars, std::vector<HostVarDesc> &descs);

// What a damaged wire does to one reply.
enum class Fault { kNone, kCorrupt, kTruncate, kSilent };

// The host's loop of ComCommunication and DataCom around a PLC model,
// optionally damaging replies.
class Host {
public:
    Host(Velmora &drv, plcsim::PlcModel &plc) : drv(drv), plc(plc) {}

    struct Exchange {
        bool sent = false;
        int code = 0;
        int list = 0;  // activeList of the frame: which request list fed it
        VarInfo request;
        int dataLength = 0;
        QByteArray frame;
        QByteArray reply;
    };

    // One frame out and its reply in. A corrupt or truncated reply needs
    // `rnd`; silence does not.
    Exchange Run(Fault fault = Fault::kNone, plcsim::Random *rnd = nullptr);

    // Exchanges until readCycleDone is 1; every reply must be accepted.
    void RunReadCycle();

private:
    static QByteArray Damage(QByteArray reply, Fault fault, plcsim::Random *rnd);

    Velmora &drv;
    plcsim::PlcModel &plc;
};

}  // namespace linktest
