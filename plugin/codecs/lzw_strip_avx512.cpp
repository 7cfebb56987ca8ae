// The LZW decoder's build for strips of long strings made for AVX-512, its held chunk one
// 64-byte register: the AVX-512 step of the builds' ladder (lzw_history.h).
#include "cpu/compiler.h"

#if CORVELLE_HAS_AVX512_KERNELS

#include <immintrin.h>

#include <cstdint>

#include "codecs/lzw_history.h"
#include "codecs/lzw_strip_body.h"
#include "codecs/lzw_strip_kind.h"

namespace corvelle::codecs::lzw {
namespace {

// The held chunk (lzw_long_strings_loop.h) in one register. Its members carry the target but
// are not forced inline: the loop that calls them is compiled for the target only once it is
// inlined into RunLongStringsAvx512, where the optimiser inlines them.
struct HeldChunkAvx512 {
  __m512i p, first;

  CORVELLE_TARGET_AVX512 void Load(const std::uint8_t* from) {
    p = _mm512_loadu_si512(from);
    first = _mm512_set1_epi8(static_cast<char>(from[0]));
  }
  // The first byte at `index` (below 64).
  CORVELLE_TARGET_AVX512 void PutFirst(std::uint32_t index) {
    p = _mm512_mask_mov_epi8(p, _cvtu64_mask64(std::uint64_t{1} << index), first);
  }
  CORVELLE_TARGET_AVX512 void Store(std::uint8_t* to) const { _mm512_storeu_si512(to, p); }
};

}  // namespace

namespace {

CORVELLE_ALIGN_CODE_64 CORVELLE_TARGET_AVX512 RunEnd RunLongStringsAvx512(Run& run,
                                                                        History& history) {
  return RunStripBody<kLongChunkBytes, false, true, HeldChunkAvx512>(run, history);
}

}  // namespace

// The AVX-512 level stands for F, BW, VL and VBMI, which Ice Lake, Zen 4 and later have; on
// those, 512-bit code lowers the clock little if at all. Skylake-X, whose clock drops most under
// it, lacks VBMI and takes the portable build.
void AddAvx512Kernels(Builds* builds) { builds->longStrings = RunLongStringsAvx512; }

}  // namespace corvelle::codecs::lzw

#endif  // CORVELLE_HAS_AVX512_KERNELS
