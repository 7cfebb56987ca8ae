// vcruntime's instruction-set levels: the values of __isa_available, the bits of __isa_enabled.
#pragma once

enum ISA_AVAILABILITY {
  __ISA_AVAILABLE_X86 = 0,
  __ISA_AVAILABLE_SSE2 = 1,
  __ISA_AVAILABLE_SSE42 = 2,
  __ISA_AVAILABLE_AVX = 3,
  __ISA_AVAILABLE_ENFSTRG = 4,
  __ISA_AVAILABLE_AVX2 = 5,
  __ISA_AVAILABLE_AVX512 = 6,
};

// The highest level the processor and system support, and one bit (1 << level) per level.
extern "C" int __isa_available;
extern "C" long __isa_enabled;
