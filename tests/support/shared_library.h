// A shared library loaded the way a host loads the driver, and its functions
// found by name: LoadLibrary, GetProcAddress and FreeLibrary on Windows,
// dlopen, dlsym and dlclose elsewhere.
#pragma once

#include <string>

namespace testsupport {

class SharedLibrary {
public:
    // Loads the library at `path`; unloading it when this object goes away.
    explicit SharedLibrary(const char *path);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary &) = delete;
    SharedLibrary &operator=(const SharedLibrary &) = delete;

    bool loaded() const { return handle != nullptr; }
    // Why the load or the last lookup failed, as the system says it.
    const std::string &error() const { return lastError; }

    using Function = void (*)();
    // The exported function of that name, or null.
    Function find(const char *name);

    template <typename Fn>
    Fn resolve(const char *name) {
        return reinterpret_cast<Fn>(find(name));
    }

private:
    void *handle = nullptr;
    std::string lastError;
};

}  // namespace testsupport
