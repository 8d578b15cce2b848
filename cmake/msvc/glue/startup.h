/* What the two entry points (exe_startup.c, dll_startup.c) use of startup.c. */
#ifndef VELMORA_GLUE_STARTUP_H
#define VELMORA_GLUE_STARTUP_H

typedef void(__cdecl *initialiser)(void);

/* Nonzero in a DLL: atexit then keeps the DLL's own list. */
extern int glue_in_dll;
/* Runs the static initialisers; 0 when a C one failed. */
int glue_run_initialisers(void);
/* Runs a DLL's exit functions, the last registered first. */
void glue_run_exit_list(void);

#endif
