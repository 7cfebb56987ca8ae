// The control for the planted faults: the same builtin and pragma behind compiler guards with
// an MSVC branch, which the cl.exe check must pass.
#if defined(__GNUC__) || defined(__clang__)
#define PLANTED_LIKELY(x) __builtin_expect(!!(x), 1)
#define PLANTED_UNROLL _Pragma("GCC unroll 4")
#else
#define PLANTED_LIKELY(x) (x)
#define PLANTED_UNROLL
#endif

int Sum(const int* values, int count) {
  int total = 0;
  PLANTED_UNROLL
  for (int i = 0; i < count; ++i) {
    if (PLANTED_LIKELY(values[i] > 0)) total += values[i];
  }
  return total;
}
