// The bounds of the initialiser tables the compiler fills in every module (.CRT$XI* for C,
// .CRT$XC* for C++ dynamic initialisation); the linker sorts the sections by name, so these
// arrays sit just before and just after the module's own entries.
#include "msvc_abi_start.h"

#pragma section(".CRT$XIA", long, read)
#pragma section(".CRT$XIZ", long, read)
#pragma section(".CRT$XCA", long, read)
#pragma section(".CRT$XCZ", long, read)

extern "C" {
__declspec(allocate(".CRT$XIA")) _PIFV __xi_a[] = {nullptr};
__declspec(allocate(".CRT$XIZ")) _PIFV __xi_z[] = {nullptr};
__declspec(allocate(".CRT$XCA")) _PVFV __xc_a[] = {nullptr};
__declspec(allocate(".CRT$XCZ")) _PVFV __xc_z[] = {nullptr};

// Tells the linker this module uses floating point (the compiler references it).
int _fltused = 0x9875;
}

int __corvelle_run_initialisers() {
  if (_initterm_e(__xi_a, __xi_z) != 0) return 1;
  _initterm(__xc_a, __xc_z);
  return 0;
}
