// The LZW decoder for strips of long strings built for AVX-512, its held chunk one 64-byte
// register (lzw_kernels.h; LzwKernelsFor takes it at the AVX-512 level).
#include "cpu/compiler.h"

#if CORVELLE_HAS_AVX512_KERNELS

#include <immintrin.h>

#include <cstdint>

#include "codecs/lzw_decoder.h"
#include "codecs/lzw_kernels.h"

namespace corvelle::codecs {
namespace {

// The held chunk (lzw_long_strings.h) in one register. Its members carry the target but are not
// forced inline: the loop that calls them is compiled for the target only once it is inlined
// into DecodeLongStringsAvx512, where the optimiser inlines them.
struct HeldChunk64 {
  __m512i p, first;

  CORVELLE_TARGET_AVX512 void Load(const std::uint8_t* from) {
    p = _mm512_loadu_si512(from);
    first = _mm512_set1_epi8(static_cast<char>(from[0]));
  }
  // The first byte at `index` (below 64).
  CORVELLE_TARGET_AVX512 void PutFirst(std::uint32_t index) {
    p = _mm512_mask_mov_epi8(p, _cvtu64_mask64(std::uint64_t{1} << index), first);
  }
  CORVELLE_TARGET_AVX512 void Store(std::uint8_t* to) const {
    _mm512_storeu_si512(to, p);
  }
};

}  // namespace

CORVELLE_ALIGN_CODE_64 CORVELLE_TARGET_AVX512 void DecodeLongStringsAvx512(
    const std::uint8_t* input, std::uint8_t* output, std::uint32_t inputCount,
    std::uint32_t expected, void* tableScratch, LzwCursor& cursor, std::uint32_t until,
    LzwPause pause) {
  DecodeStripBody<kLzwLongChunkBytes, false, false, HeldChunk64>(
      input, output, inputCount, expected, tableScratch, cursor, until, pause);
}

}  // namespace corvelle::codecs

#endif  // CORVELLE_HAS_AVX512_KERNELS
