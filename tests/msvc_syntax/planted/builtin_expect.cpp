// A planted fault for the cl.exe check: a GCC builtin outside any guard, which must fail it.
int Pick(int value) {
  if (__builtin_expect(value > 0, 1)) return value;
  return 0;
}
