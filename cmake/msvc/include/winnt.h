/* Wine's <winnt.h> for clang on 32-bit x86. There Wine writes the 64-bit and
 * pointer Interlocked functions as inline functions of the intrinsics' own
 * names, which clang has as builtins; these names give them names of their
 * own, and calls through the Interlocked* macros still reach them. */
#ifndef VELMORA_MSVC_WINNT_H
#define VELMORA_MSVC_WINNT_H
#if defined(__clang__) && defined(__i386__)
#define _InterlockedAnd64 velmora_InterlockedAnd64
#define _InterlockedCompareExchangePointer velmora_InterlockedCompareExchangePointer
#define _InterlockedExchangeAdd64 velmora_InterlockedExchangeAdd64
#define _InterlockedExchangePointer velmora_InterlockedExchangePointer
#define _InterlockedIncrement64 velmora_InterlockedIncrement64
#define _InterlockedDecrement64 velmora_InterlockedDecrement64
#define _InterlockedOr64 velmora_InterlockedOr64
#define _InterlockedXor64 velmora_InterlockedXor64
#endif
#include_next <winnt.h>
#endif /* VELMORA_MSVC_WINNT_H */
