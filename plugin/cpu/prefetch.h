// The one helper the decoders use to ask for their input ahead of its use.
//
// A decoder that reads a large strip once, mostly from memory, fetches a code's bytes only once
// the codes before it are decoded, and the hardware's prefetch alone can leave it waiting for
// most lines. PrefetchAhead asks for kLines cache lines starting kAhead bytes past `at`. It is a
// hint, which never faults: past the input's end it fetches nothing useful, and the addresses
// are formed as integers because they may lie past the end of the buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cpu/compiler.h"

namespace corvelle::cpu {

inline constexpr std::size_t kCacheLineBytes = 64;

template <std::uintptr_t kAhead, std::size_t kLines = 1>
CORVELLE_ALWAYS_INLINE void PrefetchAhead(const void* at) {
  const std::uintptr_t ahead = reinterpret_cast<std::uintptr_t>(at) + kAhead;
  for (std::size_t line = 0; line < kLines; ++line) {
    CORVELLE_PREFETCH(reinterpret_cast<const void*>(ahead + line * kCacheLineBytes));
  }
}

}  // namespace corvelle::cpu
