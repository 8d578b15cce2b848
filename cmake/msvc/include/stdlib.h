/* Wine's <stdlib.h> with getenv_s, which msvcrt.dll exports and Wine declares
 * for the newer runtimes only. */
#ifndef VELMORA_MSVC_STDLIB_H
#define VELMORA_MSVC_STDLIB_H
#include_next <stdlib.h>

#ifdef __cplusplus
extern "C" {
#endif
_ACRTIMP errno_t __cdecl getenv_s(size_t *size, char *buffer, size_t capacity, const char *name);
#ifdef __cplusplus
}
#endif

#endif /* VELMORA_MSVC_STDLIB_H */
