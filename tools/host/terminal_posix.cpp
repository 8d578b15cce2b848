// The terminal on standard output on Linux.
#include "tools/host/terminal.h"

#include <unistd.h>

namespace velmora_host {

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) != 0; }

bool StderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

bool StdoutTerminalSize(winsize *size) { return ioctl(STDOUT_FILENO, TIOCGWINSZ, size) == 0; }

}  // namespace velmora_host
