// The 8-bit palette row loop of every vector level (convert_ssse3.cpp, convert_avx2.cpp,
// convert_avx512.cpp), written once over a level's register operations.
//
// 8-bit palette rows of graphics hold long runs of one index (flat panels, paper, gutters):
// where a whole group of indices is one value, its pixel is read from the table once and stored
// from a register, with no lookup a pixel. Groups of mixed indices take the lookups (a gather
// runs no faster on graphics, and is slow on some processors).
//
// A Level holds one step's indices in a register and gives:
//   kStep, kGroup                  indices a step (one register's load) and a group;
//   void Load(indices)             loads the step's kStep indices;
//   bool StoreStep(indices, table, to)
//                                  stores the whole step where a few pixels serve all of it (a
//                                  step of one index; on AVX-512, of at most two) and says so;
//   uint64_t SameAsHead()          bit j set where index j equals its group's first index;
//   static void Fill(to, pixel)    stores kGroup copies of one pixel.
// Its members carry the level's target but are not forced inline, and take and return no
// vector (which this loop, compiled for no target, may not pass): they are inlined once this
// loop, forced inline, is part of the level's kernel, which carries the target too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cpu/compiler.h"
#include "frame/convert_kernels.h"

namespace corvelle::frame {

template <typename Level>
CORVELLE_ALWAYS_INLINE void PaletteRunsRow(const std::uint8_t* CORVELLE_RESTRICT source,
                                           std::uint8_t* CORVELLE_RESTRICT destination,
                                           std::size_t pixels, const PixelTables& tables) {
  constexpr std::size_t kStep = Level::kStep;
  constexpr std::size_t kGroup = Level::kGroup;
  static_assert(kStep % kGroup == 0 && kGroup < 64);
  constexpr std::uint64_t kGroupBits = (std::uint64_t{1} << kGroup) - 1;
  const Pixel* CORVELLE_RESTRICT table = tables.table;
  std::size_t i = 0;
  for (; i + kStep <= pixels; i += kStep) {
    Level step;
    step.Load(source + i);
    std::uint8_t* to = destination + 4 * i;
    if (step.StoreStep(source + i, table, to)) continue;
    const std::uint64_t same = step.SameAsHead();
    for (std::size_t k = 0; k < kStep / kGroup; ++k) {
      const std::size_t first = i + kGroup * k;
      if (((same >> (kGroup * k)) & kGroupBits) == kGroupBits) {
        Level::Fill(to + 4 * kGroup * k, table[source[first]]);
      } else {
        for (std::size_t j = 0; j < kGroup; ++j) {
          const Pixel pixel = table[source[first + j]];
          std::memcpy(destination + 4 * (first + j), &pixel, sizeof pixel);
        }
      }
    }
  }
  plain::RowTable8(source + i, destination + 4 * i, pixels - i, tables);
}

}  // namespace corvelle::frame
