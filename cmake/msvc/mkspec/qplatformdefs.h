// The platform definitions of Qt's MinGW mkspec: the C runtime that both
// compile against is msvcrt.dll's.
#include "../win32-g++/qplatformdefs.h"
