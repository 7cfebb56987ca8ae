// Start-up of a DLL: at process attach the security cookie, the instruction-set level and the
// module's initialisers, with an exit table of its own that atexit in this module adds to and
// that runs when the DLL is unloaded (or the process ends), after DllMain has seen the detach.
#include <windows.h>

#include "msvc_abi_start.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace {
_onexit_table_t moduleExitTable = {};
}

extern "C" {

int __cdecl atexit(_PVFV function) {
  return _register_onexit_function(&moduleExitTable, reinterpret_cast<_onexit_t>(function));
}
// The import slot of atexit, which Wine's headers declare as imported: a caller compiled with that
// declaration calls through __imp_atexit. Left to the linker, the slot it makes for a name
// defined here does not keep atexit from being discarded as unreferenced (/OPT:REF), and such a
// call would jump to the image base.
int(__cdecl* __imp_atexit)(_PVFV) = atexit;

BOOL WINAPI _DllMainCRTStartup(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    __security_init_cookie();
    __corvelle_init_isa_available();
    if (_initialize_onexit_table(&moduleExitTable) != 0) return FALSE;
    if (__corvelle_run_initialisers() != 0) return FALSE;
  }
  const BOOL result = DllMain(instance, reason, reserved);
  if (reason == DLL_PROCESS_DETACH || (reason == DLL_PROCESS_ATTACH && !result)) {
    _execute_onexit_table(&moduleExitTable);
  }
  return result;
}
}
