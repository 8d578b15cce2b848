/* Wine's <time.h> with what msvcrt-era headers leave out: struct timespec,
 * which libc++'s <ctime> names, the 64-bit gmtime_s that msvcrt.dll exports,
 * and localtime_s and gmtime_s for time_t. time_t is 32 bits here, as
 * msvcrt.dll's own time() has it; code written for VS 2005 and later hands a
 * time_t to the 64-bit calls, which C++ overloads take. */
#ifndef VELMORA_MSVC_TIME_H
#define VELMORA_MSVC_TIME_H
#include_next <time.h>

#ifndef _TIMESPEC_DEFINED
#define _TIMESPEC_DEFINED
struct timespec {
    time_t tv_sec;
    long tv_nsec;
};
#endif

#ifdef __cplusplus
extern "C" {
#endif
_ACRTIMP errno_t __cdecl _gmtime64_s(struct tm *result, const __time64_t *time);
_ACRTIMP errno_t __cdecl _get_tzname(size_t *size, char *buffer, size_t capacity, int index);
#ifdef __cplusplus
}
#endif

static __inline errno_t localtime_s(struct tm *result, const time_t *time) {
    __time64_t wide = *time;
    return _localtime64_s(result, &wide);
}

static __inline errno_t gmtime_s(struct tm *result, const time_t *time) {
    __time64_t wide = *time;
    return _gmtime64_s(result, &wide);
}

#ifdef __cplusplus
extern "C++" {
inline errno_t _localtime64_s(struct tm *result, const __time32_t *time) {
    __time64_t wide = *time;
    return _localtime64_s(result, &wide);
}
inline errno_t _gmtime64_s(struct tm *result, const __time32_t *time) {
    __time64_t wide = *time;
    return _gmtime64_s(result, &wide);
}
}
#endif

#endif /* VELMORA_MSVC_TIME_H */
