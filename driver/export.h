// Marks what the shared library exports; everything else stays hidden.
#pragma once

#if defined(_WIN32)
// velmora.dll's export table, with MinGW and MSVC alike. Hosts find the
// functions by name at run time, so there is no importing side.
#define VELMORA_EXPORT __declspec(dllexport)
#else
#define VELMORA_EXPORT __attribute__((visibility("default")))
#endif
