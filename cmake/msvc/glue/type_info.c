/* The virtual table that every MSVC-ABI type descriptor points at
 * (??_7type_info@@6B@). A VS runtime exports it; Wine's DLLs do not, so each
 * module carries its own. Only its address is used, as type names and
 * comparisons go through the descriptors; its one slot, type_info's deleting
 * destructor, is never called for the compiler's static descriptors. */
#include <stdlib.h>

static void __cdecl glue_type_info_destructor(void) { abort(); }

extern const void *const glue_type_info_vftable[1] __asm__("??_7type_info@@6B@");
const void *const glue_type_info_vftable[1] = {(const void *)glue_type_info_destructor};
