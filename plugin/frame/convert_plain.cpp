// The portable row loops of every layout, and the choice of each level's kernels.
//
// Plain indexed loops with no per-pixel decisions, which every compiler can vectorise as far as
// the x86-64 baseline (SSE2) allows; the instruction-set files replace them where that is far
// from memory speed.
#include <cstring>

#include "cpu/kernel_table.h"
#include "frame/convert_kernels.h"

namespace corvelle::frame {

namespace {

// Unaligned word access through memcpy: the band frame's and buffers' alignment is not ours to
// assume, and compilers turn these into plain (vector) loads and stores.
CORVELLE_ALWAYS_INLINE Pixel LoadPixel(const std::uint8_t* source) {
  Pixel pixel;
  std::memcpy(&pixel, source, sizeof pixel);
  return pixel;
}

CORVELLE_ALWAYS_INLINE void StorePixel(std::uint8_t* destination, std::size_t index, Pixel pixel) {
  std::memcpy(destination + 4 * index, &pixel, sizeof pixel);
}

// Two pixels per byte, high nibble first, through a table of the two pixels of every byte value
// (one 8-byte copy a byte instead of two nibble lookups). In a row of odd width the low nibble of
// the last byte is not used; that pixel comes from the 16-entry table.
void RowTable4(const std::uint8_t* CORVELLE_RESTRICT source,
               std::uint8_t* CORVELLE_RESTRICT destination, std::size_t pixels,
               const PixelTables& tables) {
  const std::size_t whole = pixels / 2;
  for (std::size_t j = 0; j < whole; ++j) {
    std::memcpy(destination + 8 * j, tables.pairs + source[j], 8);
  }
  if (pixels % 2 != 0) StorePixel(destination, pixels - 1, tables.table[source[whole] >> 4]);
}

// RGB with one bit per sample: pixel i's samples are bits 3i, 3i + 1, 3i + 2 of the row, most
// significant bit first, so pixels straddle byte boundaries. Each bit becomes 0 or 255. Every
// three bytes hold eight whole pixels, taken two at a time (six bits) through a 64-entry table of
// pixel pairs; the pixels after the last whole three bytes bit by bit.
void RowRgb1(const std::uint8_t* CORVELLE_RESTRICT source,
             std::uint8_t* CORVELLE_RESTRICT destination, std::size_t pixels,
             const PixelTables& tables) {
  const std::size_t groups = pixels / 8;
  for (std::size_t j = 0; j < groups; ++j) {
    const std::uint8_t* from = source + 3 * j;
    const std::uint32_t bits =
        std::uint32_t{from[0]} << 16 | std::uint32_t{from[1]} << 8 | std::uint32_t{from[2]};
    for (std::size_t k = 0; k < 4; ++k) {
      std::memcpy(destination + 32 * j + 8 * k, tables.pairs + ((bits >> (18 - 6 * k)) & 63u), 8);
    }
  }
  for (std::size_t i = groups * 8; i < pixels; ++i) {
    std::uint8_t channel[3];
    for (std::size_t c = 0; c < 3; ++c) {
      const std::size_t bit = 3 * i + c;
      channel[c] = static_cast<std::uint8_t>(0u - ((source[bit / 8] >> (7 - bit % 8)) & 1u));
    }
    destination[4 * i + 0] = channel[2];
    destination[4 * i + 1] = channel[1];
    destination[4 * i + 2] = channel[0];
    destination[4 * i + 3] = 255;
  }
}

// Scaling to 0..32768 as ScaleSample16, in 16-bit arithmetic: with q = v + 65535 < 2^17,
// (v * 65537 + 65535) >> 17 = (v * 2^16 + q) >> 17 = (v + (q >> 16)) >> 1, and q >> 16 is 1
// for every v > 0, so the result is (v + 1) >> 1 (also right for v = 0), which is
// (v >> 1) + (v & 1) without leaving 16 bits. The unit tests check every value against
// ScaleSample16.
CORVELLE_ALWAYS_INLINE std::uint16_t Scale(std::uint16_t v) {
  return static_cast<std::uint16_t>((v >> 1) + (v & 1));
}

CORVELLE_ALWAYS_INLINE void Store16(std::uint8_t* destination, std::uint16_t v) {
  std::memcpy(destination, &v, sizeof v);
}

// A sample in the file's byte order: TIFF 6.0 stores 16-bit samples in the order the header
// names.
template <bool kBigEndian>
CORVELLE_ALWAYS_INLINE std::uint16_t Sample(const std::uint8_t* source) {
  std::uint16_t v;
  std::memcpy(&v, source, sizeof v);
  return kBigEndian ? static_cast<std::uint16_t>((v >> 8) | (v << 8)) : v;
}

template <bool kBigEndian>
void RowRgb16(const std::uint8_t* CORVELLE_RESTRICT source,
              std::uint8_t* CORVELLE_RESTRICT destination, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint16_t red = Sample<kBigEndian>(source + 6 * i);
    const std::uint16_t green = Sample<kBigEndian>(source + 6 * i + 2);
    const std::uint16_t blue = Sample<kBigEndian>(source + 6 * i + 4);
    Store16(destination + 8 * i, Scale(blue));
    Store16(destination + 8 * i + 2, Scale(green));
    Store16(destination + 8 * i + 4, Scale(red));
    Store16(destination + 8 * i + 6, 32768);
  }
}

template <bool kBigEndian>
void RowRgba16(const std::uint8_t* CORVELLE_RESTRICT source,
               std::uint8_t* CORVELLE_RESTRICT destination, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint16_t red = Sample<kBigEndian>(source + 8 * i);
    const std::uint16_t green = Sample<kBigEndian>(source + 8 * i + 2);
    const std::uint16_t blue = Sample<kBigEndian>(source + 8 * i + 4);
    const std::uint16_t alpha = Sample<kBigEndian>(source + 8 * i + 6);
    Store16(destination + 8 * i, Scale(blue));
    Store16(destination + 8 * i + 2, Scale(green));
    Store16(destination + 8 * i + 4, Scale(red));
    Store16(destination + 8 * i + 6, Scale(alpha));
  }
}

// One 16-bit grey sample to three equal channels, alpha 32768. White is zero (photometric 0)
// inverts the sample before scaling, as the 8-bit conversion inverts 255 - v.
template <bool kBigEndian, bool kWhiteIsZero>
void RowGrey16(const std::uint8_t* CORVELLE_RESTRICT source,
               std::uint8_t* CORVELLE_RESTRICT destination, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i) {
    std::uint16_t v = Sample<kBigEndian>(source + 2 * i);
    if (kWhiteIsZero) v = static_cast<std::uint16_t>(65535 - v);
    const std::uint16_t grey = Scale(v);
    Store16(destination + 8 * i, grey);
    Store16(destination + 8 * i + 2, grey);
    Store16(destination + 8 * i + 4, grey);
    Store16(destination + 8 * i + 6, 32768);
  }
}

// 16-bit samples to the 8-bit BGRA bytes: v becomes (v + 128) / 257, the nearest of the 256
// levels (65535 = 255 * 257). That equals (((v * 65281) >> 16) + 128) >> 8, whose product's
// high half is one unsigned 16-bit multiply (pmulhuw) in vector code and whose sum stays within
// 16 bits; the unit tests check every v against the division.
CORVELLE_ALWAYS_INLINE std::uint32_t To8(std::uint16_t v) {
  return (((std::uint32_t{v} * 65281u) >> 16) + 128u) >> 8;
}

CORVELLE_ALWAYS_INLINE void StorePixel8(std::uint8_t* destination, std::uint32_t blue,
                                        std::uint32_t green, std::uint32_t red,
                                        std::uint32_t alpha) {
  const std::uint32_t pixel = blue | green << 8 | red << 16 | alpha << 24;
  std::memcpy(destination, &pixel, sizeof pixel);
}

template <bool kBigEndian>
void RowRgb16To8(const std::uint8_t* CORVELLE_RESTRICT source,
                 std::uint8_t* CORVELLE_RESTRICT destination, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i) {
    StorePixel8(destination + 4 * i, To8(Sample<kBigEndian>(source + 6 * i + 4)),
                To8(Sample<kBigEndian>(source + 6 * i + 2)),
                To8(Sample<kBigEndian>(source + 6 * i)), 255);
  }
}

template <bool kBigEndian>
void RowRgba16To8(const std::uint8_t* CORVELLE_RESTRICT source,
                  std::uint8_t* CORVELLE_RESTRICT destination, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i) {
    StorePixel8(destination + 4 * i, To8(Sample<kBigEndian>(source + 8 * i + 4)),
                To8(Sample<kBigEndian>(source + 8 * i + 2)),
                To8(Sample<kBigEndian>(source + 8 * i)),
                To8(Sample<kBigEndian>(source + 8 * i + 6)));
  }
}

template <bool kBigEndian, bool kWhiteIsZero>
void RowGrey16To8(const std::uint8_t* CORVELLE_RESTRICT source,
                  std::uint8_t* CORVELLE_RESTRICT destination, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i) {
    std::uint16_t v = Sample<kBigEndian>(source + 2 * i);
    if (kWhiteIsZero) v = static_cast<std::uint16_t>(65535 - v);
    const std::uint32_t grey = To8(v);
    StorePixel8(destination + 4 * i, grey, grey, grey, 255);
  }
}

}  // namespace

namespace plain {

void RowRgb8(const std::uint8_t* CORVELLE_RESTRICT source,
             std::uint8_t* CORVELLE_RESTRICT destination, std::size_t pixels, const PixelTables&) {
  for (std::size_t i = 0; i < pixels; ++i) {
    StorePixel(destination, i,
               Pixel{source[3 * i + 2]} | Pixel{source[3 * i + 1]} << 8 |
                   Pixel{source[3 * i]} << 16 | kOpaque);
  }
}

// (r, g, b, a) to (b, g, r, a): swap the first and third byte of each word.
void RowRgba8(const std::uint8_t* CORVELLE_RESTRICT source,
              std::uint8_t* CORVELLE_RESTRICT destination, std::size_t pixels, const PixelTables&) {
  for (std::size_t i = 0; i < pixels; ++i) {
    const Pixel v = LoadPixel(source + 4 * i);
    StorePixel(destination, i, (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16));
  }
}

void RowGrey8(const std::uint8_t* CORVELLE_RESTRICT source,
              std::uint8_t* CORVELLE_RESTRICT destination, std::size_t pixels, const PixelTables&) {
  for (std::size_t i = 0; i < pixels; ++i) {
    const Pixel v = source[i];
    StorePixel(destination, i, v | v << 8 | v << 16 | kOpaque);
  }
}

// Photometric 0 (white is zero): the value is complemented.
void RowGreyInverted8(const std::uint8_t* CORVELLE_RESTRICT source,
                      std::uint8_t* CORVELLE_RESTRICT destination, std::size_t pixels,
                      const PixelTables&) {
  for (std::size_t i = 0; i < pixels; ++i) {
    const Pixel v = 255u - source[i];
    StorePixel(destination, i, v | v << 8 | v << 16 | kOpaque);
  }
}

// One byte per pixel through a 256-entry table (8-bit palette).
void RowTable8(const std::uint8_t* CORVELLE_RESTRICT source,
               std::uint8_t* CORVELLE_RESTRICT destination, std::size_t pixels,
               const PixelTables& tables) {
  const Pixel* CORVELLE_RESTRICT table = tables.table;
  for (std::size_t i = 0; i < pixels; ++i) StorePixel(destination, i, table[source[i]]);
}

// Eight pixels per byte, most significant bit first. Whole bytes go through a table of the eight
// pixels of every byte value (one 32-byte copy a byte instead of eight bit extractions, which
// vector code does no better); the bits of a last partial byte go through the 2-entry table.
void RowTable1(const std::uint8_t* CORVELLE_RESTRICT source,
               std::uint8_t* CORVELLE_RESTRICT destination, std::size_t pixels,
               const PixelTables& tables) {
  const std::size_t whole = pixels / 8;
  for (std::size_t j = 0; j < whole; ++j) {
    std::memcpy(destination + 32 * j, tables.octets + 8 * std::size_t{source[j]}, 32);
  }
  for (std::size_t i = whole * 8; i < pixels; ++i) {
    const unsigned bit = (source[i / 8] >> (7 - i % 8)) & 1u;
    StorePixel(destination, i, tables.table[bit]);
  }
}

// 8-bit BGRA bytes u to the host's 16-bit range: (u * 32768 + 127) / 255, which for every u is
// (u * 257 + 1) >> 1, the 16-bit mapping of the sample u * 257 (the unit tests check all 256).
void Widen(const std::uint8_t* CORVELLE_RESTRICT source,
           std::uint8_t* CORVELLE_RESTRICT destination, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) {
    const auto wide = static_cast<std::uint16_t>((std::uint32_t{source[i]} * 257u + 1u) >> 1);
    std::memcpy(destination + 2 * i, &wide, sizeof wide);
  }
}

const std::array<Row16, kLayouts16> kTo16 = {
    RowRgb16<false>,         RowRgb16<true>,         RowRgba16<false>,       RowRgba16<true>,
    RowGrey16<false, false>, RowGrey16<true, false>, RowGrey16<false, true>, RowGrey16<true, true>};

const std::array<Row16, kLayouts16> kTo8 = {RowRgb16To8<false>,         RowRgb16To8<true>,
                                            RowRgba16To8<false>,        RowRgba16To8<true>,
                                            RowGrey16To8<false, false>, RowGrey16To8<true, false>,
                                            RowGrey16To8<false, true>,  RowGrey16To8<true, true>};

}  // namespace plain

namespace {

void AddPlainKernels(ConversionKernels* kernels) {
  kernels->narrow = {plain::RowRgb8,   plain::RowRgba8, plain::RowGrey8,  plain::RowGreyInverted8,
                     plain::RowTable8, RowTable4,       plain::RowTable1, RowRgb1};
  kernels->widen = plain::Widen;
  kernels->to16 = plain::kTo16;
  kernels->to8 = plain::kTo8;
}

constexpr cpu::KernelLadder<ConversionKernels> kConversionLadder = {
    .plain = AddPlainKernels,
#if CORVELLE_HAS_SSSE3_KERNELS
    .ssse3 = AddSsse3Kernels,
#endif
#if CORVELLE_HAS_AVX2_KERNELS
    .avx2 = AddAvx2Kernels,
#endif
#if CORVELLE_HAS_AVX512_KERNELS
    .avx512 = AddAvx512Kernels,
#endif
};

}  // namespace

ConversionKernels ConversionKernelsFor(cpu::SimdLevel level) {
  return cpu::KernelTableFor(kConversionLadder, level);
}

const ConversionKernels& ActiveConversionKernels() {
  return cpu::ActiveKernelTable<ConversionKernels, kConversionLadder>();
}

}  // namespace corvelle::frame
