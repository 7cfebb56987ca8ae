// vcruntime's memory functions (memcpy and kin live in vcruntime140 in Microsoft's split).
#pragma once
#include <vcruntime.h>
extern "C" {
// Declares the memory and string primitives with C linkage and without dllimport, so calls bind to
// the plain symbol names.
void* __cdecl memchr(void const* buffer, int value, size_t count);
int __cdecl memcmp(void const* left, void const* right, size_t count);
// The two ranges must not overlap; memmove is the one that allows it.
void* __cdecl memcpy(void* to, void const* from, size_t count);
void* __cdecl memmove(void* to, void const* from, size_t count);
void* __cdecl memset(void* to, int value, size_t count);
// A search for the zero character finds the terminator, not null.
char* __cdecl strchr(char const* string, int ch);
char* __cdecl strrchr(char const* string, int ch);
char* __cdecl strstr(char const* string, char const* part);
wchar_t* __cdecl wcschr(wchar_t const* string, wchar_t ch);
wchar_t* __cdecl wcsrchr(wchar_t const* string, wchar_t ch);
wchar_t* __cdecl wcsstr(wchar_t const* string, wchar_t const* part);
}
