// Wine's <stdio.h> with _get_stream_buffer_pointers and the v*scanf functions the Universal CRT
// defines inline over its
// __stdio_common_* entries.
#pragma once
#include_next <stdio.h>

#ifdef __cplusplus
extern "C" _ACRTIMP errno_t __cdecl _get_stream_buffer_pointers(FILE* file, char*** base,
                                                                char*** next, int** count);
inline int __cdecl vfscanf(FILE* file, char const* format, va_list args) {
  return __stdio_common_vfscanf(_CRT_INTERNAL_LOCAL_SCANF_OPTIONS, file, format, nullptr, args);
}
inline int __cdecl vscanf(char const* format, va_list args) { return vfscanf(stdin, format, args); }
inline int __cdecl vsscanf(char const* s, char const* format, va_list args) {
  return __stdio_common_vsscanf(_CRT_INTERNAL_LOCAL_SCANF_OPTIONS, s, static_cast<size_t>(-1),
                                format, nullptr, args);
}
#endif
