// Wine's <wchar.h> with Microsoft's multibyte conversion state (corecrt.h) in place of Wine's
// int, and the functions Wine's header leaves out.
#pragma once
#define mbstate_t __corvelle_wine_mbstate_t
#include_next <wchar.h>
#undef mbstate_t
#include <stdio.h>

extern "C" {
_ACRTIMP double __cdecl wcstod(wchar_t const*, wchar_t**);
_ACRTIMP int __cdecl __stdio_common_vfwscanf(unsigned __int64, FILE*, wchar_t const*, _locale_t,
                                             va_list);
_ACRTIMP int __cdecl __stdio_common_vswscanf(unsigned __int64, wchar_t const*, size_t,
                                             wchar_t const*, _locale_t, va_list);
}

// The conversions take Microsoft's state; the runtime's functions keep their state in its first
// four bytes, the part Wine's int covers.
inline size_t __cdecl mbrlen(char const* s, size_t n, mbstate_t* state) {
  return ::mbrlen(s, n, reinterpret_cast<__corvelle_wine_mbstate_t*>(state));
}
inline size_t __cdecl mbrtowc(wchar_t* to, char const* s, size_t n, mbstate_t* state) {
  return ::mbrtowc(to, s, n, reinterpret_cast<__corvelle_wine_mbstate_t*>(state));
}
inline size_t __cdecl mbsrtowcs(wchar_t* to, char const** s, size_t n, mbstate_t* state) {
  return ::mbsrtowcs(to, s, n, reinterpret_cast<__corvelle_wine_mbstate_t*>(state));
}
inline size_t __cdecl wcrtomb(char* to, wchar_t c, mbstate_t* state) {
  return ::wcrtomb(to, c, reinterpret_cast<__corvelle_wine_mbstate_t*>(state));
}
inline size_t __cdecl wcsrtombs(char* to, wchar_t const** s, size_t n, mbstate_t* state) {
  return ::wcsrtombs(to, s, n, reinterpret_cast<__corvelle_wine_mbstate_t*>(state));
}
inline int __cdecl mbsinit(mbstate_t const* state) { return !state || state->_Wchar == 0; }
// The Universal CRT has no wide orientation: fwide answers the mode it is given.
inline int __cdecl fwide(FILE*, int mode) { return mode; }
inline long double __cdecl wcstold(wchar_t const* s, wchar_t** end) { return wcstod(s, end); }
inline int __cdecl vfwscanf(FILE* file, wchar_t const* format, va_list args) {
  return __stdio_common_vfwscanf(_CRT_INTERNAL_LOCAL_SCANF_OPTIONS, file, format, nullptr, args);
}
inline int __cdecl vwscanf(wchar_t const* format, va_list args) {
  return vfwscanf(stdin, format, args);
}
inline int __cdecl vswscanf(wchar_t const* s, wchar_t const* format, va_list args) {
  return __stdio_common_vswscanf(_CRT_INTERNAL_LOCAL_SCANF_OPTIONS, s, static_cast<size_t>(-1),
                                 format, nullptr, args);
}
