// The terminal on standard output and error, for the live table and the scan:
// whether there is one and its size, in the POSIX winsize fields that the
// table reads.
#pragma once

#ifdef _WIN32
struct winsize {
    unsigned short ws_row;
    unsigned short ws_col;
};
#else
#include <sys/ioctl.h>
#endif

namespace velmora_host {

bool StdoutIsTerminal();
bool StderrIsTerminal();
// False when standard output tells no size.
bool StdoutTerminalSize(winsize *size);

}  // namespace velmora_host
