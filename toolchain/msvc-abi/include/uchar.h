// The Universal CRT's <uchar.h> for C++ (Wine's typedefs char16_t and char32_t, keywords in
// C++): the UTF-16 and UTF-32 conversions with Microsoft's multibyte state.
#pragma once
#include <wchar.h>

extern "C" {
_ACRTIMP size_t __cdecl mbrtoc16(char16_t* to, char const* s, size_t n, mbstate_t* state);
_ACRTIMP size_t __cdecl c16rtomb(char* to, char16_t c, mbstate_t* state);
_ACRTIMP size_t __cdecl mbrtoc32(char32_t* to, char const* s, size_t n, mbstate_t* state);
_ACRTIMP size_t __cdecl c32rtomb(char* to, char32_t c, mbstate_t* state);
}
