// Buffer security checks (/GS): the cookie the compiler's checked functions copy into their
// frames, set to an unpredictable value at start-up, and the failure path, which ends the
// process at once (__fastfail) as Microsoft's runtime does.
#include <intrin.h>
#include <windows.h>

#include "msvc_abi_start.h"

namespace {
// The value before start-up; Microsoft's runtime uses the same one, so a cookie left at it is
// recognisable.
constexpr uintptr_t kDefaultCookie = 0x00002B992DDFA232ull;
}  // namespace

extern "C" {
uintptr_t __security_cookie = kDefaultCookie;
uintptr_t __security_cookie_complement = ~kDefaultCookie;

// The loader sets the cookie before the entry point runs when the load-config directory names
// it (load_config.cpp), and leaves its complement: only a cookie still at the default is made
// here.
void __cdecl __security_init_cookie(void) {
  if (__security_cookie != kDefaultCookie) {
    __security_cookie_complement = ~__security_cookie;
    return;
  }
  FILETIME now = {};
  GetSystemTimeAsFileTime(&now);
  LARGE_INTEGER counter = {};
  QueryPerformanceCounter(&counter);
  uintptr_t cookie = (static_cast<uintptr_t>(now.dwHighDateTime) << 32) ^ now.dwLowDateTime;
  cookie ^= static_cast<uintptr_t>(GetCurrentThreadId()) << 16;
  cookie ^= static_cast<uintptr_t>(GetCurrentProcessId());
  cookie ^=
      (static_cast<uintptr_t>(counter.LowPart) << 32) ^ static_cast<uintptr_t>(counter.QuadPart);
  cookie ^= reinterpret_cast<uintptr_t>(&cookie);
  // The top 16 bits clear, as Microsoft's runtime keeps them, so a string overrun (which has no
  // zero bytes) cannot rewrite the cookie with itself.
  cookie &= 0x0000FFFFFFFFFFFFull;
  if (cookie == kDefaultCookie) ++cookie;
  __security_cookie = cookie;
  __security_cookie_complement = ~cookie;
}

__declspec(noreturn) void __cdecl __report_gsfailure(uintptr_t) { __fastfail(2); }

void __cdecl __security_check_cookie(uintptr_t cookie) {
  if (cookie != __security_cookie) __report_gsfailure(cookie);
}
}
