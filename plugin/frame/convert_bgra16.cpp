// Decoded 16-bit TIFF rows to the host's 16-bit BGRA: one loop per layout and byte order, so
// each compiles to straight vector code with no per-pixel decisions.
#include "frame/convert_bgra16.h"

#include <algorithm>
#include <bit>
#include <cstring>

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

CORVELLE_ALWAYS_INLINE void ConvertRows(Case kind, const tiff::TiffImageRecord& record,
                                        const std::uint8_t* source, std::uint32_t rows,
                                        BandTarget target, std::size_t pixels) {
  for (std::uint32_t r = 0; r < rows; ++r) {
    const std::uint8_t* from = source + std::size_t{r} * record.rowBytes;
    std::uint8_t* to = BandRow(target, rows, r);
    switch (kind) {
      case Case::kRgbLittle:
        RowRgb16<false>(from, to, pixels);
        break;
      case Case::kRgbBig:
        RowRgb16<true>(from, to, pixels);
        break;
      case Case::kRgbaLittle:
        RowRgba16<false>(from, to, pixels);
        break;
      case Case::kRgbaBig:
        RowRgba16<true>(from, to, pixels);
        break;
      case Case::kGreyLittle:
        RowGrey16<false, false>(from, to, pixels);
        break;
      case Case::kGreyBig:
        RowGrey16<true, false>(from, to, pixels);
        break;
      case Case::kGreyInvertedLittle:
        RowGrey16<false, true>(from, to, pixels);
        break;
      case Case::kGreyInvertedBig:
        RowGrey16<true, true>(from, to, pixels);
        break;
    }
  }
}

void ConvertRowsBaseline(Case kind, const tiff::TiffImageRecord& record, const std::uint8_t* source,
                         std::uint32_t rows, BandTarget target, std::size_t pixels) {
  ConvertRows(kind, record, source, rows, target, pixels);
}

#if CORVELLE_SIMD_CLONES
CORVELLE_TARGET_CLONE void ConvertRowsClone(Case kind, const tiff::TiffImageRecord& record,
                                            const std::uint8_t* source, std::uint32_t rows,
                                            BandTarget target, std::size_t pixels) {
  ConvertRows(kind, record, source, rows, target, pixels);
}
#endif

}  // namespace

void ConvertToBgra16(const tiff::TiffImageRecord& record, const std::uint8_t* source,
                     std::uint32_t rows, BandTarget target) {
  if (rows == 0 || source == nullptr || target.start == nullptr) return;
  if (record.bitsPerSample != 16) return;
  const bool bigEndian = record.byteOrder == tiff::kByteOrderMotorola;
  Case kind;
  std::uint64_t sourcePixels = 0;
  if (record.samplesPerPixel == 3) {
    kind = bigEndian ? Case::kRgbBig : Case::kRgbLittle;
    sourcePixels = record.rowBytes / 6;
  } else if (record.samplesPerPixel == 4) {
    kind = bigEndian ? Case::kRgbaBig : Case::kRgbaLittle;
    sourcePixels = record.rowBytes / 8;
  } else if (record.samplesPerPixel == 1 && record.photometric <= 2) {
    // 16-bit greyscale: without this case the host would get an empty frame for a file it was
    // told opened fine. (A 16-bit palette index has no 256-entry palette to look up.)
    if (record.photometric == 0) {
      kind = bigEndian ? Case::kGreyInvertedBig : Case::kGreyInvertedLittle;
    } else {
      kind = bigEndian ? Case::kGreyBig : Case::kGreyLittle;
    }
    sourcePixels = record.rowBytes / 2;
  } else {
    return;
  }
  const auto pixels = static_cast<std::size_t>(
      std::min({std::uint64_t{record.width}, sourcePixels, BandRowPixels(target, 8)}));
  if (pixels == 0) return;
#if CORVELLE_SIMD_CLONES
  if (UseSimdClones()) {
    ConvertRowsClone(kind, record, source, rows, target, pixels);
    return;
  }
#endif
  ConvertRowsBaseline(kind, record, source, rows, target, pixels);
}

}  // namespace corvelle::frame
