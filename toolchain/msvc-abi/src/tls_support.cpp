// Thread-local storage: the TLS directory the loader reads (_tls_used), the bounds of the
// template (.tls) and of the callbacks (.CRT$XL*), dynamic initialisation of thread_local
// variables (.CRT$XD*, run per thread through __dyn_tls_init and on demand), and the destructors
// the compiler registers with __tlregdtor, run when their thread ends.
#include <stdlib.h>
#include <windows.h>

extern "C" {
ULONG _tls_index = 0;

#pragma section(".tls", read, write)
#pragma section(".tls$ZZZ", read, write)
__declspec(allocate(".tls")) char _tls_start = 0;
__declspec(allocate(".tls$ZZZ")) char _tls_end = 0;

#pragma section(".CRT$XLA", long, read)
#pragma section(".CRT$XLZ", long, read)
__declspec(allocate(".CRT$XLA")) PIMAGE_TLS_CALLBACK __xl_a = nullptr;
__declspec(allocate(".CRT$XLZ")) PIMAGE_TLS_CALLBACK __xl_z = nullptr;

typedef void(__cdecl* TlsInitialiser)(void);
#pragma section(".CRT$XDA", long, read)
#pragma section(".CRT$XDZ", long, read)
__declspec(allocate(".CRT$XDA")) TlsInitialiser __xd_a = nullptr;
__declspec(allocate(".CRT$XDZ")) TlsInitialiser __xd_z = nullptr;

#pragma section(".rdata$T", long, read)
extern const __declspec(allocate(".rdata$T")) IMAGE_TLS_DIRECTORY64 _tls_used = {
    reinterpret_cast<ULONGLONG>(&_tls_start),
    reinterpret_cast<ULONGLONG>(&_tls_end),
    reinterpret_cast<ULONGLONG>(&_tls_index),
    reinterpret_cast<ULONGLONG>(&__xl_a + 1),
    0,
    0};

// Set once this thread's thread_local variables are initialised.
thread_local bool __tls_guard = false;
}

namespace {

struct ThreadDestructor {
  void(__cdecl* destroy)(void);
  ThreadDestructor* next;
};
thread_local ThreadDestructor* threadDestructors = nullptr;

void RunThreadDestructors() {
  while (ThreadDestructor* each = threadDestructors) {
    threadDestructors = each->next;
    each->destroy();
    free(each);
  }
}

}  // namespace

extern "C" {

void NTAPI __dyn_tls_init(PVOID, DWORD reason, LPVOID) {
  if (reason != DLL_THREAD_ATTACH && reason != DLL_PROCESS_ATTACH) return;
  if (__tls_guard) return;
  __tls_guard = true;
  for (TlsInitialiser* each = &__xd_a + 1; each != &__xd_z; ++each) {
    if (*each != nullptr) (*each)();
  }
}

void __cdecl __dyn_tls_on_demand_init() { __dyn_tls_init(nullptr, DLL_THREAD_ATTACH, nullptr); }

int __cdecl __tlregdtor(void(__cdecl* destroy)(void)) {
  auto* entry = static_cast<ThreadDestructor*>(malloc(sizeof(ThreadDestructor)));
  if (entry == nullptr) return -1;
  entry->destroy = destroy;
  entry->next = threadDestructors;
  threadDestructors = entry;
  return 0;
}

void NTAPI __corvelle_tls_exit(PVOID, DWORD reason, LPVOID) {
  if (reason == DLL_THREAD_DETACH || reason == DLL_PROCESS_DETACH) RunThreadDestructors();
}

#pragma section(".CRT$XLC", long, read)
#pragma section(".CRT$XLD", long, read)
__declspec(allocate(".CRT$XLC")) PIMAGE_TLS_CALLBACK __xl_c = __dyn_tls_init;
__declspec(allocate(".CRT$XLD")) PIMAGE_TLS_CALLBACK __xl_d = __corvelle_tls_exit;
}
