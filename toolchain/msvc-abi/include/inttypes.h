// Wine's <inttypes.h> with the intmax_t functions the Universal CRT exports.
#pragma once
#include_next <inttypes.h>

#ifdef __cplusplus
extern "C" {
_ACRTIMP intmax_t __cdecl imaxabs(intmax_t value);
_ACRTIMP imaxdiv_t __cdecl imaxdiv(intmax_t numerator, intmax_t denominator);
_ACRTIMP intmax_t __cdecl wcstoimax(wchar_t const* s, wchar_t** end, int base);
_ACRTIMP uintmax_t __cdecl wcstoumax(wchar_t const* s, wchar_t** end, int base);
}
#endif
