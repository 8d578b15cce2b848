/* What the entry points of programs and DLLs built with the MSVC-ABI
 * toolchain share (exe_startup.c, dll_startup.c): Wine's import libraries
 * bring no startup code, so these run the C and C++ static initialisers (the
 * .CRT$XI and .CRT$XC tables that the compiler fills) and keep what atexit
 * registers: a program's for exit(), a DLL's own for its unload, as MSVC's
 * runtime does. */
#include <windows.h>
#include <stdlib.h>

#include "startup.h"

typedef int(__cdecl *checked_initialiser)(void);

#pragma section(".CRT$XIA", long, read)
#pragma section(".CRT$XIZ", long, read)
#pragma section(".CRT$XCA", long, read)
#pragma section(".CRT$XCZ", long, read)
__declspec(allocate(".CRT$XIA")) checked_initialiser glue_xi_a[] = {0};
__declspec(allocate(".CRT$XIZ")) checked_initialiser glue_xi_z[] = {0};
__declspec(allocate(".CRT$XCA")) initialiser glue_xc_a[] = {0};
__declspec(allocate(".CRT$XCZ")) initialiser glue_xc_z[] = {0};

/* The compiler refers to this whenever floating point is used. */
int _fltused = 0x9875;

/* Whether this module is a DLL: atexit then keeps its own list. */
int glue_in_dll;

typedef struct {
    initialiser *functions;
    int count;
    int capacity;
    volatile LONG busy;
} exit_list;
static exit_list glue_exit_list;

static void lock_list(exit_list *list) {
    while (InterlockedExchange(&list->busy, 1) != 0) SwitchToThread();
}

static void unlock_list(exit_list *list) { InterlockedExchange(&list->busy, 0); }

/* Registers FUNCTION for the end: the program's exit, or this DLL's unload.
 * <stdlib.h> declares atexit as imported, and msvcrt.dll's would register
 * for the program only: each module links this one, under the plain name and
 * as the import that callers of the declaration use. */
int __cdecl glue_atexit(initialiser function) {
    if (!glue_in_dll) return _onexit((_onexit_t)function) ? 0 : -1;
    exit_list *list = &glue_exit_list;
    int status = 0;
    lock_list(list);
    if (list->count == list->capacity) {
        int capacity = list->capacity ? list->capacity * 2 : 32;
        initialiser *grown = (initialiser *)realloc(list->functions, capacity * sizeof(initialiser));
        if (grown) {
            list->functions = grown;
            list->capacity = capacity;
        }
    }
    if (list->count < list->capacity)
        list->functions[list->count++] = function;
    else
        status = -1;
    unlock_list(list);
    return status;
}

#pragma comment(linker, "/alternatename:_atexit=_glue_atexit")
int(__cdecl *_imp__atexit)(initialiser) = glue_atexit;

/* Runs this DLL's exit functions, the last registered first. */
void glue_run_exit_list(void) {
    exit_list *list = &glue_exit_list;
    for (;;) {
        initialiser function = 0;
        lock_list(list);
        if (list->count > 0) function = list->functions[--list->count];
        unlock_list(list);
        if (!function) break;
        function();
    }
    free(list->functions);
    list->functions = 0;
    list->capacity = 0;
}

/* The static initialisers, C ones first; a C one that fails stops the start. */
int glue_run_initialisers(void) {
    checked_initialiser *c;
    initialiser *cxx;
    for (c = glue_xi_a + 1; c < glue_xi_z; ++c)
        if (*c && (*c)() != 0) return 0;
    for (cxx = glue_xc_a + 1; cxx < glue_xc_z; ++cxx)
        if (*cxx) (*cxx)();
    return 1;
}
