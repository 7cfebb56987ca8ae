// Start-up of a console program: the security cookie and instruction-set level, the
// runtime's arguments and environment, the module's initialisers, main, then exit (which runs
// the program's atexit functions, registered with the runtime's own table).
#include <stdlib.h>

#include "msvc_abi_start.h"

int main(int argc, char** argv);

extern "C" {

int __cdecl atexit(_PVFV function) { return _crt_atexit(function); }
// The import slot of atexit, which Wine's headers declare as imported: a caller compiled with that
// declaration calls through __imp_atexit. Left to the linker, the slot it makes for a name
// defined here does not keep atexit from being discarded as unreferenced (/OPT:REF), and such a
// call would jump to the image base.
int(__cdecl* __imp_atexit)(_PVFV) = atexit;

int __cdecl mainCRTStartup(void) {
  __security_init_cookie();
  __corvelle_init_isa_available();
  _set_app_type(_crt_console_app);
  if (_configure_narrow_argv(_crt_argv_unexpanded_arguments) != 0) return 255;
  if (_initialize_narrow_environment() != 0) return 255;
  if (__corvelle_run_initialisers() != 0) return 255;
  exit(main(*__p___argc(), *__p___argv()));
}
}
