// What the start-up objects of this folder share: the runtime's start-up functions and the
// steps every module (program or DLL) takes before its own code runs.
#pragma once
#include <corecrt_startup.h>
#include <stdint.h>

extern "C" {
// The runtime's initialiser-table walkers (ucrtbase), which Wine's headers do not declare.
_ACRTIMP void __cdecl _initterm(_PVFV* first, _PVFV* last);
_ACRTIMP int __cdecl _initterm_e(_PIFV* first, _PIFV* last);
void __cdecl __security_init_cookie(void);
extern int __isa_available;
}

// Runs the module's C, then C++ initialisers; nonzero when a C initialiser failed.
int __corvelle_run_initialisers();
// Fills __isa_available from the processor and the system's register state.
void __corvelle_init_isa_available();
