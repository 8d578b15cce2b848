// The driver's 13 functions as a host resolves them from velmora.dll: one
// slot per export, typed by the pointer types of driver/exports.h and
// filled by LoadDriver with LoadLibrary and GetProcAddress. Plain C++98.
#ifndef VELMORA_EXAMPLE_DRIVER_API_H
#define VELMORA_EXAMPLE_DRIVER_API_H

#include "driver/export_list.h"
#include "driver/exports.h"
#include "driver/host_records.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <windows.h>

struct DriverApi {
    HMODULE library;
#define VELMORA_EXAMPLE_SLOT(name) velmora_exports::name##Fn name;
    VELMORA_EXPORT_LIST(VELMORA_EXAMPLE_SLOT)
#undef VELMORA_EXAMPLE_SLOT
};

// Loads the DLL at `path` and resolves every export by its plain name. On
// failure prints why, frees the library and returns false.
bool LoadDriver(const char *path, DriverApi *api);
void UnloadDriver(DriverApi *api);

#endif
