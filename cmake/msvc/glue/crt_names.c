/* msvcr90.dll and later export mktime only as _mktime32 and _mktime64, while
 * Wine's headers (32-bit time_t) call it mktime: the import that those calls
 * use, made from _mktime32. Empty with msvcrt.dll, which exports mktime. */
#include <time.h>

#if _MSVCR_VER >= 80
#undef _mktime32
__declspec(dllimport) __time32_t __cdecl _mktime32(struct tm *time);

static __time32_t __cdecl glue_mktime(struct tm *time) { return _mktime32(time); }
__time32_t(__cdecl *_imp__mktime)(struct tm *) = glue_mktime;
#else
/* A translation unit must not be empty. */
typedef int glue_crt_names_unused;
#endif
