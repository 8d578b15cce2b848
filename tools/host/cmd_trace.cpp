// trace: the loop over the read list, one line per frame sent and per reply
// received, with the result code that DataCom gave, and one per run of bytes
// thrown away while the line falls quiet after a failed reply.
#include "tools/host/commands.h"

#include "tools/host/host_error.h"

namespace velmora_host {
namespace {

constexpr double kMillisecondsPerSecond = 1000.0;

QString Hex(const QByteArray &bytes) {
    return bytes.isEmpty() ? QString("-") : QString::fromLatin1(bytes.toHex(' '));
}

QString Seconds(qint64 ms) { return QString::number(ms / kMillisecondsPerSecond, 'f', 3); }

}  // namespace

int RunTrace(Session &session) {
    if (!session.options.arguments.isEmpty()) Fail(kExitUsage, "usage: trace (takes no arguments)");
    if (session.options.varsFile.isEmpty()) Fail(kExitUsage, "trace needs a variables file (--vars FILE)");
    session.LoadVariablesAndOpenLink();
    session.StartReading();
    CommLoop &loop = *session.loop;
    loop.onExchange = [&loop](const ExchangeRecord &record) {
        const VarInfo &request = record.request;
        PrintLine(QString("tx t=%1 station=%2 dir=%3 area=%4 address=%5 count=%6 len=%7 %8")
                      .arg(Seconds(record.atMs))
                      .arg(request.station)
                      .arg(request.direction == 0 ? "read" : "write")
                      .arg(request.area)
                      .arg(request.address)
                      .arg(request.count)
                      .arg(record.frame.size())
                      .arg(Hex(record.frame)));
        PrintLine(QString("rx t=%1 code=%2 len=%3 %4")
                      .arg(Seconds(loop.ElapsedMs()))
                      .arg(record.resultCode)
                      .arg(record.reply.size())
                      .arg(Hex(record.reply)));
    };
    loop.onDiscard = [&loop](const QByteArray &bytes, bool late) {
        PrintLine(QString("discard t=%1 reason=%2 len=%3 %4")
                      .arg(Seconds(loop.ElapsedMs()), late ? "late" : "leftover")
                      .arg(bytes.size())
                      .arg(Hex(bytes)));
    };
    loop.onLinkEvent = [](const QString &event) {
        PrintLine(event);
        PrintError(event);
    };
    session.Run(nullptr, 0);
    const bool answered = loop.Totals().accepted > 0;
    return Finish(session, answered ? kExitOk : kExitCommFailed,
                  answered ? QString() : "no reply was accepted");
}

}  // namespace velmora_host
