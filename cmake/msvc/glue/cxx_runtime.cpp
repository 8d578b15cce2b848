// The out-of-line pieces of the C++ runtime that libc++'s headers declare and
// that neither Wine's import libraries nor a compiled libc++ bring for this
// target: operator new and delete, the standard exception classes, terminate,
// the nothrow tag, to_string and a thread yield.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include <windows.h>

namespace {
void *allocate(std::size_t size) {
    void *p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

#ifndef _LIBCPP_HAS_NO_LIBRARY_ALIGNED_ALLOCATION
void *allocateAligned(std::size_t size, std::size_t alignment) {
    void *p = _aligned_malloc(size ? size : 1, alignment);
    if (!p) throw std::bad_alloc();
    return p;
}
#endif
}  // namespace

void *operator new(std::size_t size) { return allocate(size); }
void *operator new[](std::size_t size) { return allocate(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept { return std::malloc(size ? size : 1); }
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
    return std::malloc(size ? size : 1);
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }
#ifndef _LIBCPP_HAS_NO_LIBRARY_ALIGNED_ALLOCATION
void *operator new(std::size_t size, std::align_val_t a) { return allocateAligned(size, std::size_t(a)); }
void *operator new[](std::size_t size, std::align_val_t a) { return allocateAligned(size, std::size_t(a)); }
void operator delete(void *p, std::align_val_t) noexcept { _aligned_free(p); }
void operator delete[](void *p, std::align_val_t) noexcept { _aligned_free(p); }
void operator delete(void *p, std::size_t, std::align_val_t) noexcept { _aligned_free(p); }
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept { _aligned_free(p); }
#endif

namespace std {
const nothrow_t nothrow{};

exception::~exception() noexcept {}
const char *exception::what() const noexcept { return "std::exception"; }
bad_exception::~bad_exception() noexcept {}
const char *bad_exception::what() const noexcept { return "std::bad_exception"; }
bad_alloc::bad_alloc() noexcept {}
bad_alloc::~bad_alloc() noexcept {}
const char *bad_alloc::what() const noexcept { return "std::bad_alloc"; }
bad_array_new_length::bad_array_new_length() noexcept {}
bad_array_new_length::~bad_array_new_length() noexcept {}
const char *bad_array_new_length::what() const noexcept { return "bad_array_new_length"; }
bad_cast::bad_cast() noexcept {}
bad_cast::~bad_cast() noexcept {}
const char *bad_cast::what() const noexcept { return "std::bad_cast"; }
bad_typeid::bad_typeid() noexcept {}
bad_typeid::~bad_typeid() noexcept {}
const char *bad_typeid::what() const noexcept { return "std::bad_typeid"; }

// The message of a logic_error or runtime_error: a copy of its own, so that
// copies of the exception never share memory across threads.
__libcpp_refstring::__libcpp_refstring(const char *msg) : __imp_(_strdup(msg ? msg : "")) {}
__libcpp_refstring::__libcpp_refstring(const __libcpp_refstring &s) noexcept : __imp_(_strdup(s.__imp_)) {}
__libcpp_refstring &__libcpp_refstring::operator=(const __libcpp_refstring &s) noexcept {
    if (this != &s) {
        char *copy = _strdup(s.__imp_);
        std::free(const_cast<char *>(__imp_));
        __imp_ = copy;
    }
    return *this;
}
__libcpp_refstring::~__libcpp_refstring() { std::free(const_cast<char *>(__imp_)); }

#define GLUE_MESSAGE_EXCEPTION(name)                                                   \
    name::name(const string &msg) : __imp_(msg.c_str()) {}                             \
    name::name(const char *msg) : __imp_(msg) {}                                       \
    name::name(const name &other) noexcept : exception(other), __imp_(other.__imp_) {} \
    name &name::operator=(const name &other) noexcept {                                \
        __imp_ = other.__imp_;                                                         \
        return *this;                                                                  \
    }                                                                                  \
    name::~name() noexcept {}                                                          \
    const char *name::what() const noexcept { return __imp_.c_str() ? __imp_.c_str() : ""; }
GLUE_MESSAGE_EXCEPTION(logic_error)
GLUE_MESSAGE_EXCEPTION(runtime_error)
#undef GLUE_MESSAGE_EXCEPTION

domain_error::~domain_error() noexcept {}
invalid_argument::~invalid_argument() noexcept {}
length_error::~length_error() noexcept {}
out_of_range::~out_of_range() noexcept {}
range_error::~range_error() noexcept {}
overflow_error::~overflow_error() noexcept {}
underflow_error::~underflow_error() noexcept {}

[[noreturn]] void terminate() noexcept { std::abort(); }
}  // namespace std

// What the compiler calls when an exception leaves a noexcept function.
[[noreturn]] void terminate() noexcept { std::abort(); }

// msvcrt.dll tells whether an exception is in flight on this thread, not how many.
extern "C" bool __cdecl __uncaught_exception(void);
namespace std {
bool uncaught_exception() noexcept { return ::__uncaught_exception(); }
int uncaught_exceptions() noexcept { return ::__uncaught_exception() ? 1 : 0; }
}  // namespace std

_LIBCPP_BEGIN_NAMESPACE_STD

namespace {
template <class T>
string formatted(const char *format, T value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return string(text);
}
}  // namespace

string to_string(int v) { return formatted("%d", v); }
string to_string(unsigned v) { return formatted("%u", v); }
string to_string(long v) { return formatted("%ld", v); }
string to_string(unsigned long v) { return formatted("%lu", v); }
string to_string(long long v) { return formatted("%I64d", v); }
string to_string(unsigned long long v) { return formatted("%I64u", v); }
string to_string(float v) { return formatted("%f", double(v)); }
string to_string(double v) { return formatted("%f", v); }
string to_string(long double v) { return formatted("%f", double(v)); }

void __libcpp_thread_yield() { SwitchToThread(); }
_LIBCPP_END_NAMESPACE_STD
