// Load-time entry of the plug-in library: creates the module object when a process loads it.
//
// This is the one file of the plug-in that speaks to the operating system: DllMain on Windows,
// an ELF load-time constructor elsewhere. Nothing is done on thread attach or detach, nor at
// process detach; the host releases the module object with the shutdown selector.
#include "cpu/compiler.h"
#include "entry/module_object.h"

#if defined(_WIN32)
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) {
    Kavo::Module::Create(instance, &corvelle::entry::ModuleObject());
  }
  return TRUE;
}

#else

namespace {

// Any address inside the library identifies it to the foundation library.
const char kLibraryAnchor = 0;

CORVELLE_ON_LIBRARY_LOAD void OnLibraryLoad() {
  Kavo::Module::Create(const_cast<char*>(&kLibraryAnchor), &corvelle::entry::ModuleObject());
}

}  // namespace

#endif
