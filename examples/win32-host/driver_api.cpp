// LoadLibrary and GetProcAddress of the driver's exports.
#include "driver_api.h"

#include <cstdio>
#include <cstring>

namespace {

template <typename Fn>
bool Resolve(HMODULE library, const char *name, Fn *slot) {
    // GetProcAddress returns FARPROC; going through void (*)() reaches the
    // export's real type without a warning about incompatible function types.
    typedef void (*AnyFunction)();
    *slot = reinterpret_cast<Fn>(reinterpret_cast<AnyFunction>(GetProcAddress(library, name)));
    if (*slot) return true;
    std::fprintf(stderr, "win32-host: the driver lacks the export %s (error %lu)\n", name,
                 static_cast<unsigned long>(GetLastError()));
    return false;
}

}  // namespace

bool LoadDriver(const char *path, DriverApi *api) {
    std::memset(api, 0, sizeof *api);
    api->library = LoadLibraryA(path);
    if (!api->library) {
        std::fprintf(stderr, "win32-host: %s does not load (error %lu)\n", path,
                     static_cast<unsigned long>(GetLastError()));
        return false;
    }
    bool resolved = true;
#define VELMORA_EXAMPLE_RESOLVE(name) resolved = Resolve(api->library, #name, &api->name) && resolved;
    VELMORA_EXPORT_LIST(VELMORA_EXAMPLE_RESOLVE)
#undef VELMORA_EXAMPLE_RESOLVE
    if (!resolved) UnloadDriver(api);
    return resolved;
}

void UnloadDriver(DriverApi *api) {
    if (api->library) FreeLibrary(api->library);
    api->library = 0;
}
