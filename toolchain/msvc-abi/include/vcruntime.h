// The compiler-support header of Microsoft's C++ runtime (vcruntime), which Microsoft does not
// publish: the macros, types and declarations its STL expects from it, over Wine's C headers.
#pragma once
#define _VCRUNTIME_H

#include <corecrt.h>
#include <vadefs.h>

// Fixes the keywords, feature switches and decorations that the other vcruntime headers here
// expand. The settings under #ifndef can be defined beforehand by a build, while the others are
// set unconditionally. The _HAS_CXX levels up to C++23 are worked out in order from _MSVC_LANG,
// each needing the one before it. The closing declarations are the stack-cookie interface, which
// the start-up code initialises before it runs the module's initialisers.
#define _CRT_BEGIN_C_HEADER __pragma(pack(push, 8)) extern "C" {
#define _CRT_END_C_HEADER \
  }                       \
  __pragma(pack(pop))
#ifndef _VCRTIMP
#define _VCRTIMP __declspec(dllimport)
#endif
// The STL's satellite DLLs (msvcp140_1, msvcp140_2) of the DLL runtime.
#define _CRT_SATELLITE_1 __declspec(dllimport)
#define _CRT_SATELLITE_2 __declspec(dllimport)
#define _CRT_SATELLITE_CODECVT_IDS __declspec(dllimport)
#define _CRT_SATELLITE_CODECVT_IDS_NOIMPORT
#ifndef _PGLOBAL
#define _PGLOBAL
#endif
#ifndef _MRTIMP2
#define _MRTIMP2
#endif

#define _CRT_STRINGIZE_(x) #x
// The extra level makes the argument expand before # sees it: _CRT_STRINGIZE(_CRT_PACKING) gives
// "8", while _CRT_STRINGIZE_(_CRT_PACKING) gives "_CRT_PACKING". The wide and concatenating pairs
// below work the same way.
#define _CRT_STRINGIZE(x) _CRT_STRINGIZE_(x)
#define _CRT_WIDE_(s) L##s
#define _CRT_WIDE(s) _CRT_WIDE_(s)
#define _CRT_CONCATENATE_(a, b) a##b
#define _CRT_CONCATENATE(a, b) _CRT_CONCATENATE_(a, b)
#define _CRT_UNPARENTHESIZE_(...) __VA_ARGS__
// Strips one pair of parentheses, so a list with commas can travel as a single macro argument: (a,
// b) becomes _CRT_UNPARENTHESIZE_ (a, b), then a, b.
#define _CRT_UNPARENTHESIZE(...) _CRT_UNPARENTHESIZE_ __VA_ARGS__

#define _CRT_PACKING 8
#ifndef _CRTIMP2
#define _CRTIMP2
#endif
#if defined(__has_cpp_attribute)
#if __has_cpp_attribute(msvc::constexpr)
#define _MSVC_CONSTEXPR [[msvc::constexpr]]
#endif
#endif
#ifndef _MSVC_CONSTEXPR
#define _MSVC_CONSTEXPR
#endif
#ifndef _HAS_EXCEPTIONS
#define _HAS_EXCEPTIONS 1
#endif
#define _CRTRESTRICT __declspec(restrict)
#define _CRTALLOCATOR __declspec(allocator)
#define _VCRT_ALLOCATOR __declspec(allocator)
#define _VCRT_NOALIAS __declspec(noalias)
#define _VCRT_RESTRICT __declspec(restrict)
#define _CRT_GUARDOVERFLOW
#define _CRT_JIT_INTRINSIC
#define _CRT_HYBRIDPATCHABLE
#define _CRT_ALIGN(x) __declspec(align(x))
#define _VCRUNTIME_DISABLED_WARNINGS
#define _VCRUNTIME_DISABLE_WARNINGS
#define _VCRUNTIME_RESTORE_WARNINGS
#ifndef _UCRT_DISABLED_WARNINGS
#define _UCRT_DISABLED_WARNINGS
#endif
#define __CLRCALL_PURE_OR_CDECL __cdecl
#define __CLRCALL_OR_CDECL __cdecl
#define __CLR_OR_THIS_CALL
#define __CRTDECL __cdecl
#ifndef _CRT_DEPRECATE_TEXT
#define _CRT_DEPRECATE_TEXT(text) __declspec(deprecated(text))
#endif
#ifndef _CRT_INSECURE_DEPRECATE
#define _CRT_INSECURE_DEPRECATE(replacement)
#endif
#ifndef _CRT_INSECURE_DEPRECATE_MEMORY
#define _CRT_INSECURE_DEPRECATE_MEMORY(replacement)
#endif
#define _CRT_SECURE_CPP_NOTHROW throw()
#ifndef _CRT_NONSTDC_DEPRECATE
#define _CRT_NONSTDC_DEPRECATE(name)
#endif
#ifndef _CRT_OBSOLETE
#define _CRT_OBSOLETE(name)
#endif
#define _CRT_UNUSED(x) (void)x

// The language level the STL builds for, from the compiler's own /std: setting.
#ifndef _HAS_CXX17
#if _MSVC_LANG > 201402L
#define _HAS_CXX17 1
#else
#define _HAS_CXX17 0
#endif
#endif
#ifndef _HAS_CXX20
#if _HAS_CXX17 && _MSVC_LANG > 201703L
// The comparison is strict, so 202002L turns on C++17 and C++20 but leaves C++23 at 0. Predefining
// _HAS_CXX17 as 0 also turns off the two levels derived from it.
#define _HAS_CXX20 1
#else
#define _HAS_CXX20 0
#endif
#endif
#ifndef _HAS_CXX23
#if _HAS_CXX20 && _MSVC_LANG > 202002L
#define _HAS_CXX23 1
#else
#define _HAS_CXX23 0
#endif
#endif
#ifndef _HAS_CXX26
// Not derived from _MSVC_LANG: it stays 0 unless the build defines it.
#define _HAS_CXX26 0
#endif
#define _CRT_HAS_CXX17 _HAS_CXX17

#ifndef _HAS_NODISCARD
#define _HAS_NODISCARD 1
#endif
#if _HAS_NODISCARD
#define _NODISCARD [[nodiscard]]
#else
#define _NODISCARD
#endif

extern "C" {
// Functions built with /GS store a value made from this cookie in their frame and check it before
// returning, so it must not change while such a function is active.
extern uintptr_t __security_cookie;
void __cdecl __security_init_cookie(void);
void __cdecl __security_check_cookie(uintptr_t cookie);
__declspec(noreturn) void __cdecl __report_gsfailure(uintptr_t cookie);
}
