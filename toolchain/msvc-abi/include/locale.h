// Wine's <locale.h> with the Universal CRT's code page query.
#pragma once
#include_next <locale.h>
#ifdef __cplusplus
extern "C" _ACRTIMP unsigned int __cdecl ___lc_codepage_func(void);
#endif
