// __isa_available and __isa_enabled, the instruction-set level and the set of levels the STL's
// vectorised algorithms choose their paths by (isa_availability.h), from cpuid and the system's
// register state (xgetbv).
#include <intrin.h>
#include <isa_availability.h>

#include "msvc_abi_start.h"

extern "C" int __isa_available = __ISA_AVAILABLE_X86;
extern "C" long __isa_enabled = 1 << __ISA_AVAILABLE_X86;

void __corvelle_init_isa_available() {
  int regs[4] = {};
  __cpuid(regs, 0);
  const int maxLeaf = regs[0];
  __cpuid(regs, 1);
  const int ecx1 = regs[2];
  int level = __ISA_AVAILABLE_SSE2;  // every x86-64 processor has SSE2
  int enabled = 0;
  if ((ecx1 & (1 << 20)) != 0) level = __ISA_AVAILABLE_SSE42;
  const bool osSavesYmm =
      (ecx1 & (1 << 27)) != 0 && (ecx1 & (1 << 28)) != 0 && (_xgetbv(0) & 0x6) == 0x6;
  if (level == __ISA_AVAILABLE_SSE42 && osSavesYmm) {
    level = __ISA_AVAILABLE_AVX;
    if (maxLeaf >= 7) {
      __cpuidex(regs, 7, 0);
      const int ebx7 = regs[1];
      if ((ebx7 & (1 << 9)) != 0) enabled |= 1 << __ISA_AVAILABLE_ENFSTRG;   // fast rep movsb
      const bool avx2 = (ebx7 & (1 << 5)) != 0 && (ebx7 & (1 << 3)) != 0 &&  // AVX2, BMI1
                        (ebx7 & (1 << 8)) != 0 && (ecx1 & (1 << 12)) != 0;   // BMI2, FMA
      if (avx2) level = __ISA_AVAILABLE_AVX2;
      // AVX-512 F, DQ, CD, BW, VL with the opmask and upper-ZMM state saved.
      const int avx512 = (1 << 16) | (1 << 17) | (1 << 28) | (1 << 30) | (1 << 31);
      if (avx2 && (ebx7 & avx512) == avx512 && (_xgetbv(0) & 0xE6) == 0xE6) {
        level = __ISA_AVAILABLE_AVX512;
      }
    }
  }
  const int levels[] = {__ISA_AVAILABLE_X86, __ISA_AVAILABLE_SSE2, __ISA_AVAILABLE_SSE42,
                        __ISA_AVAILABLE_AVX, __ISA_AVAILABLE_AVX2, __ISA_AVAILABLE_AVX512};
  for (int each : levels) {
    if (each <= level) enabled |= 1 << each;
  }
  __isa_available = level;
  __isa_enabled = enabled;
}
