/*
 * Wraps the system's loader in an object that owns the library handle, with one implementation for
 * Windows and one for systems with dlopen. The constructor loads, find looks names up and the
 * destructor unloads, so function pointers must not be called after the object is gone. A failure
 * is kept as text in lastError; a later successful lookup does not clear it, so read it only after
 * a failure.
 */
#include "tests/support/shared_library.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>

namespace testsupport {

#if defined(_WIN32)

namespace {
std::string SystemMessage(DWORD code) {
    // Zeroed so that a code without a system text still gives a terminated, empty string.
    char text[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof text,
                   nullptr);
    std::string message = "error " + std::to_string(code) + ": " + text;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    return message;
}
}  // namespace

SharedLibrary::SharedLibrary(const char *path) {
    std::string native(path);
    std::replace(native.begin(), native.end(), '/', '\\');
    handle = LoadLibraryA(native.c_str());
    if (!handle) lastError = native + ": " + SystemMessage(GetLastError());
}

SharedLibrary::~SharedLibrary() {
    if (handle) FreeLibrary(static_cast<HMODULE>(handle));
}

SharedLibrary::Function SharedLibrary::find(const char *name) {
    if (!handle) return nullptr;
    const FARPROC address = GetProcAddress(static_cast<HMODULE>(handle), name);
    if (!address) lastError = std::string(name) + ": " + SystemMessage(GetLastError());
    return reinterpret_cast<Function>(address);
}

#else

namespace {
std::string LastDlError() {
    // dlerror returns null when no error is pending, as after finding a symbol whose address is
    // null; a std::string must not be built from null.
    const char *text = dlerror();
    return text ? text : "unknown error";
}
}  // namespace

// RTLD_NOW makes unresolved symbols fail the load here rather than at a later call.
SharedLibrary::SharedLibrary(const char *path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
    if (!handle) lastError = LastDlError();
}

SharedLibrary::~SharedLibrary() {
    if (handle) dlclose(handle);
}

SharedLibrary::Function SharedLibrary::find(const char *name) {
    if (!handle) return nullptr;
    void *address = dlsym(handle, name);
    if (!address) lastError = LastDlError();
    return reinterpret_cast<Function>(address);
}

#endif

}  // namespace testsupport
