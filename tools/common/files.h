// Checks of output files that both tools make before a run starts.
#pragma once

#include <QFile>
#include <QFileInfo>
#include <QString>

namespace velmora_tools {

// A file that opens for writing; nothing is truncated, so that a file that
// exists keeps its content until the run writes it.
inline bool Writable(const QString &path) {
    if (QFileInfo(path).isDir()) return false;
    QFile file(path);
    const bool existed = file.exists();
    const bool opened = file.open(QIODevice::WriteOnly | QIODevice::Append);
    file.close();
    if (opened && !existed) file.remove();
    return opened;
}

}  // namespace velmora_tools
