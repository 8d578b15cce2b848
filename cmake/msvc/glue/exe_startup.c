/* The entry point of programs built with the MSVC-ABI toolchain: the
 * arguments from msvcrt.dll, the static initialisers, main, exit. */
#include <windows.h>
#include <stdlib.h>

#include "startup.h"

typedef struct {
    int newmode;
} startup_info;
int __cdecl __getmainargs(int *argc, char ***argv, char ***env, int expand, startup_info *info);
void __cdecl __set_app_type(int type);
int __cdecl main(int argc, char **argv, char **env);

void __cdecl mainCRTStartup(void) {
    int argc = 0;
    char **argv = 0, **env = 0;
    startup_info info = {0};
    __set_app_type(1); /* a console program */
    if (__getmainargs(&argc, &argv, &env, 0, &info) < 0) ExitProcess(255);
    if (!glue_run_initialisers()) ExitProcess(255);
    exit(main(argc, argv, env));
}
