/* Wine's <io.h> without its open and sopen macros in C++, where they would
 * rename every member called open (Qt's QIODevice::open among them). MSVC's
 * headers have no such macros; C++ code uses _open and _sopen, as Qt does.
 * C code (zlib) keeps them: msvcrt.dll exports no plain open. */
#ifndef VELMORA_MSVC_IO_H
#define VELMORA_MSVC_IO_H
#include_next <io.h>
#ifdef __cplusplus
#undef open
#undef sopen
#endif
#endif /* VELMORA_MSVC_IO_H */
