// A planted fault for the cl.exe check: a GCC loop pragma outside any guard, which MSVC would
// ignore, so the check must fail it.
int Sum(const int* values, int count) {
  int total = 0;
#pragma GCC unroll 4
  for (int i = 0; i < count; ++i) total += values[i];
  return total;
}
