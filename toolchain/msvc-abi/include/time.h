// Wine's <time.h> with the Universal CRT's timespec, timespec_get and the _s conversions as the
// 64-bit time functions the runtime exports.
#pragma once
#include_next <time.h>

#ifdef __cplusplus
extern "C" {
#ifndef _CRT_NO_TIME_T
struct timespec {
  time_t tv_sec;
  long tv_nsec;
};
#endif
#ifndef TIME_UTC
#define TIME_UTC 1
#endif
_ACRTIMP int __cdecl _timespec64_get(struct timespec* ts, int base);
_ACRTIMP errno_t __cdecl _gmtime64_s(struct tm* out, __time64_t const* time);
}
extern "C++" {
inline int __cdecl timespec_get(struct timespec* ts, int base) { return _timespec64_get(ts, base); }
inline errno_t __cdecl localtime_s(struct tm* out, time_t const* time) {
  return _localtime64_s(out, time);
}
inline errno_t __cdecl gmtime_s(struct tm* out, time_t const* time) {
  return _gmtime64_s(out, time);
}
}
#endif
