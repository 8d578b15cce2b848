/* Wine's <float.h> with _clear87, which Wine's msvcrt import library leaves
 * out; on x86 it is _clearfp. */
#ifndef VELMORA_MSVC_FLOAT_H
#define VELMORA_MSVC_FLOAT_H
#include_next <float.h>

static __inline unsigned int _clear87(void) { return _clearfp(); }

#endif /* VELMORA_MSVC_FLOAT_H */
