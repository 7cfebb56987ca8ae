// The builds of the LZW decoder and the one place that picks them per instruction-set level.
//
// The decoder, its tests and its fuzzer include this; nothing else needs it.
#pragma once

#include <cstdint>

#include "codecs/codecs.h"
#include "cpu/compiler.h"
#include "cpu/cpu.h"

namespace corvelle::codecs {

// One build of the decoder for a kind of strip: DecodeLzwPiece's arguments and contract.
using LzwDecoderBuild = void (*)(const std::uint8_t* input, std::uint8_t* output,
                                 std::uint32_t inputCount, std::uint32_t expected,
                                 void* tableScratch, LzwCursor& cursor, std::uint32_t until,
                                 LzwPause pause);

// The builds DecodeLzwPiece takes at one level. Only strips of long strings have a build per
// instruction set; strips of short strings take the portable builds at every level.
struct LzwKernels {
  LzwDecoderBuild longStrings;
};

// The builds for `level` (at most cpu::SupportedSimdLevel(); a level this build has no kernels
// for gives the next narrower one's). A pure function: DecodeLzwPiece calls it once with
// cpu::ActiveSimdLevel(), and tests call it to hold each level's builds against the portable one.
[[nodiscard]] LzwKernels LzwKernelsFor(cpu::SimdLevel level);

// DecodeLzwPiece on the given builds.
void DecodeLzwPieceWith(const LzwKernels& kernels, const std::uint8_t* input,
                        std::uint8_t* output, std::uint32_t inputCount, std::uint32_t expected,
                        void* tableScratch, LzwCursor& cursor, std::uint32_t until,
                        LzwPause pause = LzwPause::kAtCount);

// DecodeLzwStrip on the given builds.
[[nodiscard]] bool DecodeLzwStripWith(const LzwKernels& kernels, const std::uint8_t* input,
                                      std::uint8_t* output, std::uint32_t inputCount,
                                      std::uint32_t expected, void* tableScratch,
                                      std::uint32_t* written = nullptr);

#if CORVELLE_HAS_AVX512_KERNELS
// The decoder for strips of long strings built for AVX-512 (lzw_avx512.cpp).
void DecodeLongStringsAvx512(const std::uint8_t* input, std::uint8_t* output,
                             std::uint32_t inputCount, std::uint32_t expected, void* tableScratch,
                             LzwCursor& cursor, std::uint32_t until, LzwPause pause);
#endif

}  // namespace corvelle::codecs
