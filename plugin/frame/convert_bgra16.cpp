// Decoded 16-bit TIFF rows to the host's 16-bit BGRA: one loop per layout and byte order, so
// each compiles to straight vector code with no per-pixel decisions.
#include "frame/convert_bgra16.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "frame/convert_bgra8.h"
#include "frame/simd_dispatch.h"

namespace corvelle::frame {

namespace {

// Scaling to 0..32768 as ScaleSample16, in 16-bit arithmetic: with q = v + 65535 < 2^17,
// (v * 65537 + 65535) >> 17 = (v * 2^16 + q) >> 17 = (v + (q >> 16)) >> 1, and q >> 16 is 1
// for every v > 0, so the result is (v + 1) >> 1 (also right for v = 0), which is
// (v >> 1) + (v & 1) without leaving 16 bits. The unit tests check every value against
// ScaleSample16.
CORVELLE_ALWAYS_INLINE std::uint16_t Scale(std::uint16_t v) {
  return static_cast<std::uint16_t>((v >> 1) + (v & 1));
}

// Samples are read and written as native 16-bit words through memcpy (no alignment assumed).
CORVELLE_ALWAYS_INLINE std::uint16_t Load16(const std::uint8_t* source) {
  std::uint16_t v;
  std::memcpy(&v, source, sizeof v);
  return v;
}

CORVELLE_ALWAYS_INLINE void Store16(std::uint8_t* destination, std::uint16_t v) {
  std::memcpy(destination, &v, sizeof v);
}

// A sample in the file's byte order: TIFF 6.0 stores 16-bit samples in the order the header
// names. Native order is little-endian on every target the host runs on.
static_assert(std::endian::native == std::endian::little);
template <bool kBigEndian>
CORVELLE_ALWAYS_INLINE std::uint16_t Sample(const std::uint8_t* source) {
  const std::uint16_t v = Load16(source);
  return kBigEndian ? static_cast<std::uint16_t>((v >> 8) | (v << 8)) : v;
}

template <bool kBigEndian>
CORVELLE_ALWAYS_INLINE void RowRgb16(const std::uint8_t* __restrict source,
                                     std::uint8_t* __restrict destination, std::size_t pixels) {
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
CORVELLE_ALWAYS_INLINE void RowRgba16(const std::uint8_t* __restrict source,
                                      std::uint8_t* __restrict destination, std::size_t pixels) {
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
CORVELLE_ALWAYS_INLINE void RowGrey16(const std::uint8_t* __restrict source,
                                      std::uint8_t* __restrict destination, std::size_t pixels) {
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
// levels (65535 = 255 * 257), computed as (v * 255 + 32895) >> 16 in 32 bits; the unit tests
// check every v against the division.
CORVELLE_ALWAYS_INLINE std::uint32_t To8(std::uint32_t v) { return (v * 255u + 32895u) >> 16; }

CORVELLE_ALWAYS_INLINE void StorePixel8(std::uint8_t* destination, std::uint32_t blue,
                                        std::uint32_t green, std::uint32_t red,
                                        std::uint32_t alpha) {
  const std::uint32_t pixel = blue | green << 8 | red << 16 | alpha << 24;
  std::memcpy(destination, &pixel, sizeof pixel);
}

template <bool kBigEndian>
CORVELLE_ALWAYS_INLINE void RowRgb16To8(const std::uint8_t* __restrict source,
                                        std::uint8_t* __restrict destination, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i) {
    StorePixel8(destination + 4 * i, To8(Sample<kBigEndian>(source + 6 * i + 4)),
                To8(Sample<kBigEndian>(source + 6 * i + 2)),
                To8(Sample<kBigEndian>(source + 6 * i)), 255);
  }
}

template <bool kBigEndian>
CORVELLE_ALWAYS_INLINE void RowRgba16To8(const std::uint8_t* __restrict source,
                                         std::uint8_t* __restrict destination, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i) {
    StorePixel8(destination + 4 * i, To8(Sample<kBigEndian>(source + 8 * i + 4)),
                To8(Sample<kBigEndian>(source + 8 * i + 2)),
                To8(Sample<kBigEndian>(source + 8 * i)),
                To8(Sample<kBigEndian>(source + 8 * i + 6)));
  }
}

template <bool kBigEndian, bool kWhiteIsZero>
CORVELLE_ALWAYS_INLINE void RowGrey16To8(const std::uint8_t* __restrict source,
                                         std::uint8_t* __restrict destination, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i) {
    std::uint32_t v = Sample<kBigEndian>(source + 2 * i);
    if (kWhiteIsZero) v = 65535u - v;
    const std::uint32_t grey = To8(v);
    StorePixel8(destination + 4 * i, grey, grey, grey, 255);
  }
}

enum class Case {
  kRgbLittle,
  kRgbBig,
  kRgbaLittle,
  kRgbaBig,
  kGreyLittle,
  kGreyBig,
  kGreyInvertedLittle,
  kGreyInvertedBig
};

// One row of `pixels` pixels: four 16-bit values a pixel, or with kTo8 four bytes.
template <bool kTo8>
CORVELLE_ALWAYS_INLINE void ConvertRow(Case kind, const std::uint8_t* from, std::uint8_t* to,
                                       std::size_t pixels) {
  switch (kind) {
    case Case::kRgbLittle:
      kTo8 ? RowRgb16To8<false>(from, to, pixels) : RowRgb16<false>(from, to, pixels);
      break;
    case Case::kRgbBig:
      kTo8 ? RowRgb16To8<true>(from, to, pixels) : RowRgb16<true>(from, to, pixels);
      break;
    case Case::kRgbaLittle:
      kTo8 ? RowRgba16To8<false>(from, to, pixels) : RowRgba16<false>(from, to, pixels);
      break;
    case Case::kRgbaBig:
      kTo8 ? RowRgba16To8<true>(from, to, pixels) : RowRgba16<true>(from, to, pixels);
      break;
    case Case::kGreyLittle:
      kTo8 ? RowGrey16To8<false, false>(from, to, pixels)
           : RowGrey16<false, false>(from, to, pixels);
      break;
    case Case::kGreyBig:
      kTo8 ? RowGrey16To8<true, false>(from, to, pixels) : RowGrey16<true, false>(from, to, pixels);
      break;
    case Case::kGreyInvertedLittle:
      kTo8 ? RowGrey16To8<false, true>(from, to, pixels) : RowGrey16<false, true>(from, to, pixels);
      break;
    case Case::kGreyInvertedBig:
      kTo8 ? RowGrey16To8<true, true>(from, to, pixels) : RowGrey16<true, true>(from, to, pixels);
      break;
  }
}

template <bool kTo8>
CORVELLE_ALWAYS_INLINE void ConvertRows(Case kind, const tiff::TiffImageRecord& record,
                                        const std::uint8_t* source, std::uint32_t rows,
                                        BandTarget target, std::size_t pixels) {
  for (std::uint32_t r = 0; r < rows; ++r) {
    ConvertRow<kTo8>(kind, source + std::size_t{r} * record.rowBytes, BandRow(target, rows, r),
                     pixels);
  }
}

template <bool kTo8>
void ConvertRowsBaseline(Case kind, const tiff::TiffImageRecord& record, const std::uint8_t* source,
                         std::uint32_t rows, BandTarget target, std::size_t pixels) {
  ConvertRows<kTo8>(kind, record, source, rows, target, pixels);
}

#if CORVELLE_SIMD_CLONES
template <bool kTo8>
CORVELLE_TARGET_CLONE void ConvertRowsClone(Case kind, const tiff::TiffImageRecord& record,
                                            const std::uint8_t* source, std::uint32_t rows,
                                            BandTarget target, std::size_t pixels) {
  ConvertRows<kTo8>(kind, record, source, rows, target, pixels);
}
#endif

// The case of a 16-bit layout and the pixels one source row holds; false for a layout with no
// conversion (a 16-bit palette index: there is no 65536-entry palette to look it up in).
bool ChooseCase(const tiff::TiffImageRecord& record, Case* kind, std::uint64_t* sourcePixels) {
  if (record.bitsPerSample != 16) return false;
  const bool bigEndian = record.byteOrder == tiff::kByteOrderMotorola;
  if (record.samplesPerPixel == 3) {
    *kind = bigEndian ? Case::kRgbBig : Case::kRgbLittle;
    *sourcePixels = record.rowBytes / 6;
  } else if (record.samplesPerPixel == 4) {
    *kind = bigEndian ? Case::kRgbaBig : Case::kRgbaLittle;
    *sourcePixels = record.rowBytes / 8;
  } else if (record.samplesPerPixel == 1 && record.photometric <= 2) {
    // 16-bit greyscale: without this case the host would get an empty frame for a file it was
    // told opened fine.
    if (record.photometric == 0) {
      *kind = bigEndian ? Case::kGreyInvertedBig : Case::kGreyInvertedLittle;
    } else {
      *kind = bigEndian ? Case::kGreyBig : Case::kGreyLittle;
    }
    *sourcePixels = record.rowBytes / 2;
  } else {
    return false;
  }
  return true;
}

template <bool kTo8>
void Convert(const tiff::TiffImageRecord& record, const std::uint8_t* source, std::uint32_t rows,
             BandTarget target) {
  if (rows == 0 || source == nullptr || target.start == nullptr) return;
  Case kind{};
  std::uint64_t sourcePixels = 0;
  if (!ChooseCase(record, &kind, &sourcePixels)) return;
  const auto pixels = static_cast<std::size_t>(
      std::min({std::uint64_t{record.width}, sourcePixels, BandRowPixels(target, kTo8 ? 4 : 8)}));
  if (pixels == 0) return;
#if CORVELLE_SIMD_CLONES
  if (UseSimdClones()) {
    ConvertRowsClone<kTo8>(kind, record, source, rows, target, pixels);
    return;
  }
#endif
  ConvertRowsBaseline<kTo8>(kind, record, source, rows, target, pixels);
}

}  // namespace

void ConvertToBgra16(const tiff::TiffImageRecord& record, const std::uint8_t* source,
                     std::uint32_t rows, BandTarget target) {
  if (record.bitsPerSample != 16) {
    ConvertNarrowToBgra16(record, source, rows, target);
    return;
  }
  Convert<false>(record, source, rows, target);
}

void ConvertSamples16ToBgra8(const tiff::TiffImageRecord& record, const std::uint8_t* source,
                             std::uint32_t rows, BandTarget target) {
  Convert<true>(record, source, rows, target);
}

}  // namespace corvelle::frame
