// Wine's <fenv.h> with the two functions the Universal CRT's header defines inline.
#pragma once
#include_next <fenv.h>

#ifdef __cplusplus
extern "C++" {
inline int __cdecl feraiseexcept(int excepts) {
  fexcept_t flags = static_cast<fexcept_t>(excepts);
  return fesetexceptflag(&flags, excepts);
}
inline int __cdecl feupdateenv(fenv_t const* env) {
  int raised = fetestexcept(FE_ALL_EXCEPT);
  if (fesetenv(env) != 0) return 1;
  return feraiseexcept(raised);
}
}
#endif
