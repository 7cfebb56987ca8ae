// Wine's <stdlib.h> with what the Universal CRT's adds: errno's constants (Microsoft's
// <stdlib.h> brings them), abs for long and long long, _set_abort_behavior, and quick_exit with its
// registration over _crt_at_quick_exit.
#pragma once
#include <errno.h>
#include_next <stdlib.h>

#ifdef __cplusplus
extern "C" {
_ACRTIMP __declspec(noreturn) void __cdecl quick_exit(int status);
_ACRTIMP int __cdecl _crt_at_quick_exit(void(__cdecl* function)(void));
_ACRTIMP unsigned int __cdecl _set_abort_behavior(unsigned int flags, unsigned int mask);
}
#ifndef _WRITE_ABORT_MSG
#define _WRITE_ABORT_MSG 0x1
#define _CALL_REPORTFAULT 0x2
#endif
extern "C++" {
inline long __cdecl abs(long value) noexcept { return labs(value); }
inline long long __cdecl abs(long long value) noexcept { return llabs(value); }
}
extern "C++" inline int __cdecl at_quick_exit(void(__cdecl* function)(void)) noexcept {
  return _crt_at_quick_exit(function);
}
#endif
