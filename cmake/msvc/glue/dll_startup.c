/* The entry point of DLLs built with the MSVC-ABI toolchain: the static
 * initialisers when loaded, DllMain, and the DLL's own atexit list when
 * unloaded. */
#include <windows.h>

#include "startup.h"

/* DllMain for DLLs that have none of their own. */
BOOL WINAPI glue_DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}
#pragma comment(linker, "/alternatename:_DllMain@12=_glue_DllMain@12")
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

BOOL WINAPI _DllMainCRTStartup(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    BOOL ok;
    if (reason == DLL_PROCESS_ATTACH) {
        glue_in_dll = 1;
        if (!glue_run_initialisers()) return FALSE;
    }
    ok = DllMain(instance, reason, reserved);
    if (reason == DLL_PROCESS_DETACH) glue_run_exit_list();
    return ok;
}
