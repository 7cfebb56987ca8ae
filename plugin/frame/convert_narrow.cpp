// Layouts of 8 bits or less into 8-bit BGRA, or widened into 16-bit BGRA: the layout and its
// lookup tables chosen once per import (ConversionPlan), each row through one kernel of the
// table.
#include <algorithm>
#include <cstring>

#include "frame/conversion_plan.h"
#include "frame/convert_kernels.h"

namespace corvelle::frame {

namespace {

Pixel MakePixel(std::uint8_t blue, std::uint8_t green, std::uint8_t red, std::uint8_t alpha) {
  const std::uint8_t bytes[4] = {blue, green, red, alpha};
  Pixel pixel;
  std::memcpy(&pixel, bytes, sizeof pixel);
  return pixel;
}

struct Plan {
  NarrowLayout layout = kNarrowLayouts;  // kNarrowLayouts: no conversion
  std::uint64_t sourcePixels = 0;        // pixels one source row of rowBytes bytes holds
  std::uint32_t bitsPerPixel = 0;        // samples x bits: where pixel i starts in a row
  std::array<Pixel, 256>& table;         // for the table layouts
};

// The layout of `record`, filling `plan.table` for the table layouts.
void MakePlan(const tiff::TiffImageRecord& record, Plan& plan) {
  const std::uint64_t rowBytes = record.rowBytes;
  const std::uint16_t samples = record.samplesPerPixel;
  const std::uint16_t bits = record.bitsPerSample;
  const std::uint16_t photometric = record.photometric;
  const std::uint8_t* red = record.palette;
  const std::uint8_t* green = record.palette + 256;
  const std::uint8_t* blue = record.palette + 512;
  const Pixel white = MakePixel(255, 255, 255, 255);
  const Pixel black = MakePixel(0, 0, 0, 255);

  if (samples == 3 && bits == 8) {
    plan.layout = kRgb8;
    plan.sourcePixels = rowBytes / 3;
  } else if (samples == 4 && bits == 8) {
    plan.layout = kRgba8;
    plan.sourcePixels = rowBytes / 4;
  } else if (samples == 3 && bits == 1) {
    plan.layout = kRgb1;
    plan.sourcePixels = rowBytes * 8 / 3;
  } else if (samples == 4 && bits == 1) {
    // RGBA with one bit per sample: a pixel is one nibble, high nibble first, its bits red,
    // green, blue and alpha from the most significant down; each bit becomes 0 or 255.
    plan.layout = kTable4;
    plan.sourcePixels = rowBytes * 2;
    for (std::size_t i = 0; i < 16; ++i) {
      const auto level = [i](unsigned bit) {
        return static_cast<std::uint8_t>(0u - ((i >> bit) & 1u));
      };
      plan.table[i] = MakePixel(level(1), level(2), level(3), level(0));
    }
  } else if (samples == 1 && bits == 8 && photometric == 3) {
    plan.layout = kTable8;
    plan.sourcePixels = rowBytes;
    // Plain word arithmetic, which compiles to a few vector steps.
    for (std::size_t i = 0; i < 256; ++i) {
      plan.table[i] = Pixel{blue[i]} | Pixel{green[i]} << 8 | Pixel{red[i]} << 16 | kOpaque;
    }
  } else if (samples == 1 && bits == 8 && photometric == 0) {
    plan.layout = kGreyInverted8;
    plan.sourcePixels = rowBytes;
  } else if (samples == 1 && bits == 8 && (photometric == 1 || photometric == 2)) {
    plan.layout = kGrey8;
    plan.sourcePixels = rowBytes;
  } else if (samples == 1 && bits == 4 && photometric <= 3) {
    plan.layout = kTable4;
    plan.sourcePixels = rowBytes * 2;
    for (std::size_t i = 0; i < 16; ++i) {
      if (photometric == 3) {
        plan.table[i] = MakePixel(blue[i], green[i], red[i], 255);
      } else {
        // 4-bit grey spreads evenly over 0..255: v * 17 maps 15 to 255.
        const auto v = static_cast<std::uint8_t>(photometric == 0 ? 255 - i * 17 : i * 17);
        plan.table[i] = MakePixel(v, v, v, 255);
      }
    }
  } else if (samples == 1 && bits == 1 && photometric <= 3) {
    plan.layout = kTable1;
    plan.sourcePixels = rowBytes * 8;
    plan.table[0] = photometric == 0 ? white : black;
    plan.table[1] = photometric == 0 ? black : white;
  }
  plan.bitsPerPixel = std::uint32_t{samples} * bits;
}

// The eight pixels of each byte value for 1-bit rows: the four pixels of each nibble, then each
// byte's eight as its two nibbles' (in 16-byte copies rather than 2048 single lookups).
void FillOctets(const Plan& plan, std::array<Pixel, 256 * 8>* octets) {
  std::array<Pixel, 16 * 4> quads;
  for (std::size_t nibble = 0; nibble < 16; ++nibble) {
    for (std::size_t k = 0; k < 4; ++k)
      quads[4 * nibble + k] = plan.table[(nibble >> (3 - k)) & 1u];
  }
  for (std::size_t value = 0; value < 256; ++value) {
    std::memcpy(&(*octets)[8 * value], &quads[4 * (value >> 4)], 16);
    std::memcpy(&(*octets)[8 * value + 4], &quads[4 * (value & 0x0F)], 16);
  }
}

// The two pixels of each byte value (4 bits a pixel) or of each 6-bit value (RGB at 1 bit a
// sample, 64 entries used).
void FillPairs(const Plan& plan, std::array<std::uint64_t, 256>* pairs) {
  const auto pair = [](Pixel first, Pixel second) {
    return std::uint64_t{first} | std::uint64_t{second} << 32;
  };
  if (plan.layout == kTable4) {
    for (std::size_t value = 0; value < 256; ++value) {
      (*pairs)[value] = pair(plan.table[value >> 4], plan.table[value & 0x0F]);
    }
    return;
  }
  for (std::size_t value = 0; value < 64; ++value) {
    const auto rgb = [value](unsigned shift) {
      const auto level = [value, shift](unsigned bit) {
        return static_cast<std::uint8_t>(0u - ((value >> (shift + bit)) & 1u));
      };
      return MakePixel(level(0), level(1), level(2), 255);
    };
    (*pairs)[value] = pair(rgb(3), rgb(0));
  }
}

// Pixels converted at a time on the way to 16-bit BGRA: a multiple of 8, so that every piece of
// a row starts on a whole byte of the source whatever the layout, and small enough for a stack
// buffer that stays in the first-level cache.
constexpr std::size_t kWidePiece = 512;

}  // namespace

void ConversionPlan::PlanNarrow(const ConversionKernels& kernels,
                                const tiff::TiffImageRecord& record) {
  if (record.bitsPerSample > 8) return;
  Plan plan{.table = table_};
  MakePlan(record, plan);
  if (plan.layout == kNarrowLayouts) return;
  if (plan.layout == kTable1) {
    FillOctets(plan, &octets_);
  } else if (plan.layout == kTable4 || plan.layout == kRgb1) {
    FillPairs(plan, &pairs_);
  }
  path_ = targetPixelBytes_ == 8 ? Path::kWidened : Path::kNarrow;
  layout_ = plan.layout;
  rowPixels_ = std::min(std::uint64_t{record.width}, plan.sourcePixels);
  bitsPerPixel_ = plan.bitsPerPixel;
  narrow_ = kernels.narrow[plan.layout];
  widen_ = kernels.widen;
}

void ConversionPlan::ConvertNarrow(const std::uint8_t* source, std::uint32_t rows,
                                   BandTarget target) const {
  const auto pixels =
      static_cast<std::size_t>(std::min(rowPixels_, BandRowPixels(target, targetPixelBytes_)));
  if (pixels == 0) return;

  PixelTables tables;
  tables.table = table_.data();
  if (layout_ == kTable1) {
    tables.octets = octets_.data();
  } else if (layout_ == kTable4 || layout_ == kRgb1) {
    tables.pairs = pairs_.data();
  }

  const NarrowRow row = narrow_;
  for (std::uint32_t r = 0; r < rows; ++r) {
    const std::uint8_t* from = source + std::size_t{r} * rowBytes_;
    std::uint8_t* to = BandRow(target, rows, r);
    if (path_ == Path::kNarrow) {
      row(from, to, pixels, tables);
      continue;
    }
    // Through the 8-bit kernel piece by piece, each piece widened.
    std::uint8_t piece[kWidePiece * 4];
    for (std::size_t first = 0; first < pixels; first += kWidePiece) {
      const std::size_t n = std::min(kWidePiece, pixels - first);
      row(from + first * bitsPerPixel_ / 8, piece, n, tables);
      widen_(piece, to + 8 * first, 4 * n);
    }
  }
}

}  // namespace corvelle::frame
