// The conversions' row kernels: one table of function pointers, filled in the shape of
// cpu/kernel_table.h.
//
// Each layout has one portable row loop (convert_plain.cpp) and, where a measured gain earned
// it, a kernel per instruction set in that set's own file (convert_ssse3.cpp, convert_avx2.cpp,
// convert_avx512.cpp), which that file's Add<Level>Kernels puts in the table. The band loops
// (convert_narrow.cpp, convert_samples16.cpp) only ever call through a table. The conversions of
// the plug-in use the table of cpu::ActiveSimdLevel(), made once; the tests make each level's.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "cpu/compiler.h"
#include "cpu/cpu.h"
#include "frame/band_target.h"
#include "tiff/tiff_image_record.h"

namespace corvelle::frame {

// A BGRA pixel as the four bytes it occupies in memory, read and written as one 32-bit word.
// The kernels build that word with shifts, which puts blue in the lowest byte only on
// little-endian machines (every target the host runs on); 16-bit samples are swapped from a
// big-endian file into native order on the same assumption.
static_assert(std::endian::native == std::endian::little);
using Pixel = std::uint32_t;
inline constexpr Pixel kOpaque = 0xFF000000u;

// The sample layouts of 8 bits or less (into 8-bit BGRA).
enum NarrowLayout : int {
  kRgb8,           // 3 x 8
  kRgba8,          // 4 x 8
  kGrey8,          // 1 x 8, black is zero
  kGreyInverted8,  // 1 x 8, white is zero
  kTable8,         // 1 x 8 palette, through a 256-entry table
  kTable4,         // one nibble a pixel, through the table of each byte's two pixels
  kTable1,         // 1 x 1, through the table of each byte's eight pixels
  kRgb1,           // 3 x 1, through the table of each six bits' two pixels
  kNarrowLayouts
};

// The 16-bit layouts, by file byte order.
enum Layout16 : int {
  kRgb16Little,
  kRgb16Big,
  kRgba16Little,
  kRgba16Big,
  kGrey16Little,
  kGrey16Big,
  kGreyInverted16Little,
  kGreyInverted16Big,
  kLayouts16
};

// The lookup tables of the table layouts, built per band from the record (unused entries null).
struct PixelTables {
  const Pixel* table = nullptr;          // 256 pixels: palette, or the 16 or 2 of a depth
  const Pixel* octets = nullptr;         // 1 bit: the eight pixels of each byte value, 256 x 8
  const std::uint64_t* pairs = nullptr;  // the two pixels of each byte (4 bits) or 6 bits (RGB)
};

// A row of `pixels` pixels from `source` into `destination`. Kernels read no byte past the
// source pixels of the row and write no byte past its target pixels.
using NarrowRow = void (*)(const std::uint8_t* source, std::uint8_t* destination,
                           std::size_t pixels, const PixelTables& tables);
using Row16 = void (*)(const std::uint8_t* source, std::uint8_t* destination, std::size_t pixels);
// `bytes` 8-bit BGRA bytes into as many native 16-bit values.
using WidenRow = void (*)(const std::uint8_t* source, std::uint8_t* destination, std::size_t bytes);

struct ConversionKernels {
  std::array<NarrowRow, kNarrowLayouts> narrow{};  // into 8-bit BGRA
  WidenRow widen = nullptr;                        // 8-bit BGRA to the 16-bit range
  std::array<Row16, kLayouts16> to16{};            // into 16-bit BGRA
  std::array<Row16, kLayouts16> to8{};             // into 8-bit BGRA
};

// The table of `level` (levels this build compiles no kernels for add nothing): a pure
// function, which the tests call for every level the machine has.
[[nodiscard]] ConversionKernels ConversionKernelsFor(cpu::SimdLevel level);

// The kernels of cpu::ActiveSimdLevel(), chosen on first use (thread-safe).
[[nodiscard]] const ConversionKernels& ActiveConversionKernels();

// The two conversions of convert_bgra8.h and convert_bgra16.h through a given table, each
// planned for its one call (an import plans once: ConversionPlan, conversion_plan.h).
void ConvertToBgra8(const ConversionKernels& kernels, const tiff::TiffImageRecord& record,
                    const std::uint8_t* source, std::uint32_t rows, BandTarget target);
void ConvertToBgra16(const ConversionKernels& kernels, const tiff::TiffImageRecord& record,
                     const std::uint8_t* source, std::uint32_t rows, BandTarget target);

// The portable row loops (convert_plain.cpp), which the kernels also call for a row's last
// pixels. Defined there once, out of line, so that no kernel file compiles a copy of them under
// its wider instruction set.
namespace plain {
void RowRgb8(const std::uint8_t* source, std::uint8_t* destination, std::size_t pixels,
             const PixelTables& tables);
void RowRgba8(const std::uint8_t* source, std::uint8_t* destination, std::size_t pixels,
              const PixelTables& tables);
void RowGrey8(const std::uint8_t* source, std::uint8_t* destination, std::size_t pixels,
              const PixelTables& tables);
void RowGreyInverted8(const std::uint8_t* source, std::uint8_t* destination, std::size_t pixels,
                      const PixelTables& tables);
void RowTable8(const std::uint8_t* source, std::uint8_t* destination, std::size_t pixels,
               const PixelTables& tables);
void RowTable1(const std::uint8_t* source, std::uint8_t* destination, std::size_t pixels,
               const PixelTables& tables);
void Widen(const std::uint8_t* source, std::uint8_t* destination, std::size_t bytes);
// The 16-bit loops, one for each entry of Layout16.
extern const std::array<Row16, kLayouts16> kTo16;
extern const std::array<Row16, kLayouts16> kTo8;
}  // namespace plain

// Each instruction set's file replaces the entries it has kernels for (the steps of the ladder
// in convert_plain.cpp).
#if CORVELLE_HAS_SSSE3_KERNELS
void AddSsse3Kernels(ConversionKernels* kernels);
#endif
#if CORVELLE_HAS_AVX2_KERNELS
void AddAvx2Kernels(ConversionKernels* kernels);
#endif
#if CORVELLE_HAS_AVX512_KERNELS
void AddAvx512Kernels(ConversionKernels* kernels);
#endif

}  // namespace corvelle::frame
