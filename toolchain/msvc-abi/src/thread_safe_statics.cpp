// Thread-safe initialisation of function-local statics (/Zc:threadSafeInit), the epoch scheme
// of Microsoft's ABI: a guard holds 0 before, -1 during and an epoch number after its
// initialisation; each thread remembers the last epoch it saw, so the compiler's inline check
// (guard > _Init_thread_epoch) sends a thread here only for statics it has not seen finished.
#include <limits.h>
#include <windows.h>

namespace {
constexpr int kUninitialised = 0;
constexpr int kBeingInitialised = -1;
SRWLOCK lock = SRWLOCK_INIT;
CONDITION_VARIABLE finished = CONDITION_VARIABLE_INIT;
}  // namespace

extern "C" {
int _Init_global_epoch = INT_MIN;
thread_local int _Init_thread_epoch = INT_MIN;

void __cdecl _Init_thread_header(int* guard) {
  AcquireSRWLockExclusive(&lock);
  if (*guard == kUninitialised) {
    *guard = kBeingInitialised;
  } else {
    while (*guard == kBeingInitialised) {
      SleepConditionVariableSRW(&finished, &lock, INFINITE, 0);
      // The initialising thread threw: this one takes over.
      if (*guard == kUninitialised) {
        *guard = kBeingInitialised;
        ReleaseSRWLockExclusive(&lock);
        return;
      }
    }
    _Init_thread_epoch = _Init_global_epoch;
  }
  ReleaseSRWLockExclusive(&lock);
}

void __cdecl _Init_thread_footer(int* guard) {
  AcquireSRWLockExclusive(&lock);
  ++_Init_global_epoch;
  *guard = _Init_global_epoch;
  _Init_thread_epoch = _Init_global_epoch;
  ReleaseSRWLockExclusive(&lock);
  WakeAllConditionVariable(&finished);
}

void __cdecl _Init_thread_abort(int* guard) {
  AcquireSRWLockExclusive(&lock);
  *guard = kUninitialised;
  ReleaseSRWLockExclusive(&lock);
  WakeAllConditionVariable(&finished);
}
}
