// The conversions of decoded rows to 8-bit and 16-bit BGRA: every sample layout, the row
// placement in the band, and the bounds of what is read and written.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/band_target.h"
#include "frame/conversion_plan.h"
#include "frame/convert_bgra16.h"
#include "frame/convert_bgra8.h"
#include "frame/convert_kernels.h"
#include "tiff/tiff_image_record.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace corvelle::frame {
namespace {

constexpr std::uint8_t kUntouched = 0xEE;

// `size` bytes that end where an inaccessible page begins, so that any read past their end
// faults (the vector kernels' loads are wider than a pixel, and a masked load that kept a lane
// too many would read on unseen otherwise: its extra bytes never reach the output).
class GuardedBytes {
 public:
  explicit GuardedBytes(std::size_t size) {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    page_ = info.dwPageSize;
#else
    page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
    span_ = (size + page_ - 1) / page_ * page_ + page_;
#if defined(_WIN32)
    base_ = static_cast<std::uint8_t*>(
        VirtualAlloc(nullptr, span_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old = 0;
    const bool guarded =
        base_ != nullptr && VirtualProtect(base_ + span_ - page_, page_, PAGE_NOACCESS, &old);
#else
    void* mapped = mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = mapped == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(mapped);
    const bool guarded = base_ != nullptr && mprotect(base_ + span_ - page_, page_, PROT_NONE) == 0;
#endif
    if (!guarded) std::abort();
    data_ = base_ + span_ - page_ - size;
  }
  ~GuardedBytes() {
#if defined(_WIN32)
    VirtualFree(base_, 0, MEM_RELEASE);
#else
    munmap(base_, span_);
#endif
  }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;
  std::uint8_t* data() const { return data_; }

 private:
  std::size_t page_ = 0, span_ = 0;
  std::uint8_t* base_ = nullptr;
  std::uint8_t* data_ = nullptr;
};

// The kernels the conversions below run: the plug-in's own, or during ForEachLoopSet those of
// the level under test.
const ConversionKernels* gKernels = &ActiveConversionKernels();

void ToBgra8(const tiff::TiffImageRecord& record, const std::uint8_t* source, std::uint32_t rows,
             BandTarget target) {
  ConvertToBgra8(*gKernels, record, source, rows, target);
}

void ToBgra16(const tiff::TiffImageRecord& record, const std::uint8_t* source, std::uint32_t rows,
              BandTarget target) {
  ConvertToBgra16(*gKernels, record, source, rows, target);
}

// Runs `check` with the kernels of every instruction-set level up to the active one (baseline
// loops, SSSE3, AVX2, AVX-512), since each level's kernels are compiled and chosen separately.
// A level above the machine's is not run: there the conversions never choose its kernels.
template <typename Check>
void ForEachLoopSet(Check check) {
  for (const cpu::SimdLevel level : cpu::kSimdLevels) {
    if (level > cpu::ActiveSimdLevel()) break;
    SCOPED_TRACE(std::string(cpu::SimdLevelName(level)) + " kernels");
    const ConversionKernels kernels = ConversionKernelsFor(level);
    gKernels = &kernels;
    check();
    gKernels = &ActiveConversionKernels();
  }
}

tiff::TiffImageRecord MakeRecord(std::uint16_t samples, std::uint16_t bits,
                                 std::uint16_t photometric, std::uint16_t width,
                                 std::uint16_t byteOrder = tiff::kByteOrderIntel) {
  tiff::TiffImageRecord record;
  std::memset(&record, 0, sizeof record);
  record.width = width;
  record.height = 1;
  record.samplesPerPixel = samples;
  record.bitsPerSample = bits;
  record.photometric = photometric;
  record.byteOrder = byteOrder;
  record.planarConfiguration = 1;
  record.rowBytes = (std::uint32_t{samples} * bits * width + 7) / 8;
  return record;
}

// A band of `rows` rows of `rowBytes` bytes each, pre-filled so that unwritten bytes show.
struct Band {
  Band(std::uint32_t rows, std::size_t rowBytes) : bytes(rows * rowBytes, kUntouched) {
    target.start = bytes.data();
    target.rowBytes = static_cast<std::ptrdiff_t>(rowBytes);
  }
  std::vector<std::uint8_t> bytes;
  BandTarget target;
};

std::vector<std::uint16_t> AsWords(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint16_t> words(bytes.size() / 2);
  std::memcpy(words.data(), bytes.data(), words.size() * 2);
  return words;
}

void SetPaletteEntry(tiff::TiffImageRecord& record, std::size_t i, std::uint8_t red,
                     std::uint8_t green, std::uint8_t blue) {
  record.palette[i] = red;
  record.palette[256 + i] = green;
  record.palette[512 + i] = blue;
}

struct Case8 {
  std::string name;
  std::uint16_t samples, bits, photometric, width;
  std::vector<std::uint8_t> row;       // one source row of exactly rowBytes bytes
  std::vector<std::uint8_t> expected;  // width pixels of (b, g, r, a)
};

void PrintTo(const Case8& c, std::ostream* out) { *out << c.name; }

class ConvertBgra8 : public ::testing::TestWithParam<Case8> {};

TEST_P(ConvertBgra8, OneRow) {
  const Case8& c = GetParam();
  tiff::TiffImageRecord record = MakeRecord(c.samples, c.bits, c.photometric, c.width);
  ASSERT_EQ(record.rowBytes, c.row.size()) << "fixture row of the wrong size";
  SetPaletteEntry(record, 0, 200, 100, 50);
  SetPaletteEntry(record, 1, 11, 12, 13);
  SetPaletteEntry(record, 2, 21, 22, 23);
  SetPaletteEntry(record, 3, 31, 32, 33);
  SetPaletteEntry(record, 255, 251, 252, 253);
  ForEachLoopSet([&] {
    // The row is as wide as the image plus a margin that must stay untouched.
    Band band(1, std::size_t{c.width} * 4 + 8);
    ToBgra8(record, c.row.data(), 1, band.target);
    const std::vector<std::uint8_t> written(band.bytes.begin(),
                                            band.bytes.begin() + std::ptrdiff_t{c.width} * 4);
    EXPECT_EQ(written, c.expected);
    for (std::size_t i = std::size_t{c.width} * 4; i < band.bytes.size(); ++i) {
      ASSERT_EQ(band.bytes[i], kUntouched) << "byte " << i << " past the row's pixels";
    }
  });
}

std::vector<std::uint8_t> Untouched(std::size_t pixels) {
  return std::vector<std::uint8_t>(pixels * 4, kUntouched);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertBgra8,
    ::testing::Values(
        Case8{"Rgb", 3, 8, 2, 2, {10, 20, 30, 1, 2, 3}, {30, 20, 10, 255, 3, 2, 1, 255}},
        Case8{"RgbWithPaletteInterpretation", 3, 8, 3, 1, {10, 20, 30}, {30, 20, 10, 255}},
        Case8{"Rgba", 4, 8, 2, 2, {10, 20, 30, 40, 0, 0, 255, 0}, {30, 20, 10, 40, 255, 0, 0, 0}},
        Case8{"GreyWhiteIsZero", 1, 8, 0, 2, {200, 0}, {55, 55, 55, 255, 255, 255, 255, 255}},
        Case8{"GreyBlackIsZero", 1, 8, 1, 2, {200, 0}, {200, 200, 200, 255, 0, 0, 0, 255}},
        Case8{"GreyRgbInterpretation", 1, 8, 2, 1, {77}, {77, 77, 77, 255}},
        // Palette rows of width 3 are 3 bytes; entry i is (blue[i], green[i], red[i], 255).
        Case8{"Palette8",
              1,
              8,
              3,
              3,
              {1, 255, 0},
              {13, 12, 11, 255, 253, 252, 251, 255, 50, 100, 200, 255}},
        // 0x12, 0x30: pixels 1, 2, 3; the low nibble of the last byte is not a pixel.
        Case8{"Palette4OddWidth",
              1,
              4,
              3,
              3,
              {0x12, 0x30},
              {13, 12, 11, 255, 23, 22, 21, 255, 33, 32, 31, 255}},
        // 4-bit grey spreads over 0..255 (v * 17), complemented for white-is-zero.
        Case8{"Grey4BlackIsZero",
              1,
              4,
              1,
              3,
              {0x0F, 0x8A},
              {0, 0, 0, 255, 255, 255, 255, 255, 136, 136, 136, 255}},
        Case8{"Grey4WhiteIsZero",
              1,
              4,
              0,
              3,
              {0x0F, 0x8A},
              {255, 255, 255, 255, 0, 0, 0, 255, 119, 119, 119, 255}},
        Case8{"Grey4Rgb", 1, 4, 2, 2, {0x51}, {85, 85, 85, 255, 17, 17, 17, 255}},
        // Width 10 in 2 bytes: exactly 10 pixels, padding bits ignored.
        Case8{"Bilevel1BlackIsZero", 1, 1, 1, 10, {0xB0, 0x7F}, {255, 255, 255, 255, 0,   0,   0,
                                                                 255, 255, 255, 255, 255, 255, 255,
                                                                 255, 255, 0,   0,   0,   255, 0,
                                                                 0,   0,   255, 0,   0,   0,   255,
                                                                 0,   0,   0,   255, 0,   0,   0,
                                                                 255, 255, 255, 255, 255}},
        Case8{"Bilevel1WhiteIsZero", 1, 1, 0, 10, {0xB0, 0x7F}, {0,   0,   0,   255, 255, 255, 255,
                                                                 255, 0,   0,   0,   255, 0,   0,
                                                                 0,   255, 255, 255, 255, 255, 255,
                                                                 255, 255, 255, 255, 255, 255, 255,
                                                                 255, 255, 255, 255, 255, 255, 255,
                                                                 255, 0,   0,   0,   255}},
        Case8{"Bilevel1Palette", 1, 1, 3, 2, {0x40}, {0, 0, 0, 255, 255, 255, 255, 255}},
        // Bits 100 011 111, then padding: red, cyan, white.
        Case8{"Rgb1",
              3,
              1,
              2,
              3,
              {0x8F, 0xFF},
              {0, 0, 255, 255, 255, 255, 0, 255, 255, 255, 255, 255}},
        // RGBA at one bit a sample: a nibble a pixel, bits r, g, b, a; 1011 and 0110.
        Case8{"Rgba1", 4, 1, 2, 2, {0xB6}, {255, 0, 255, 255, 255, 255, 0, 0}},
        // 16-bit samples (little-endian here) to the nearest 8-bit level, (v + 128) / 257:
        // 128 -> 0, 129 -> 1, 65406 -> 254, 65535 -> 255, 32896 -> 128.
        Case8{"Rgb16", 3, 16, 2, 1, {0x80, 0, 0x81, 0, 0xFF, 0xFF}, {255, 1, 0, 255}},
        Case8{"Rgba16", 4, 16, 2, 1, {0x81, 0, 0x7E, 0xFF, 0, 0, 0x80, 0x80}, {0, 254, 1, 128}},
        Case8{"Grey16", 1, 16, 1, 2, {0x81, 0, 0xFF, 0xFF}, {1, 1, 1, 255, 255, 255, 255, 255}},
        Case8{"Grey16WhiteIsZero",
              1,
              16,
              0,
              2,
              {0x81, 0, 0xFF, 0xFF},
              {254, 254, 254, 255, 0, 0, 0, 255}},
        Case8{"Palette16WritesNothing", 1, 16, 3, 1, {1, 0}, Untouched(1)},
        Case8{"Palette4With3SamplesWritesNothing", 3, 4, 3, 2, {1, 2, 3}, Untouched(2)}),
    [](const ::testing::TestParamInfo<Case8>& param) { return param.param.name; });

// Source row r lands n - 1 - r rows below the band start, so with bottom-up frames the band's
// rows come out in image order. Checked with every band height from 1 to 16.
TEST(ConvertBgra8Placement, RowsAreReversedIntoTheBand) {
  for (std::uint32_t n = 1; n <= 16; ++n) {
    const tiff::TiffImageRecord record = MakeRecord(1, 8, 1, 2);
    std::vector<std::uint8_t> source;
    for (std::uint32_t r = 0; r < n; ++r) {
      source.push_back(static_cast<std::uint8_t>(10 + r));
      source.push_back(static_cast<std::uint8_t>(100 + r));
    }
    Band band(n, 8);
    ToBgra8(record, source.data(), n, band.target);
    for (std::uint32_t m = 0; m < n; ++m) {
      const std::uint32_t r = n - 1 - m;
      EXPECT_EQ(band.bytes[m * 8], 10 + r) << "n " << n << ", memory row " << m;
      EXPECT_EQ(band.bytes[m * 8 + 4], 100 + r) << "n " << n << ", memory row " << m;
    }
  }
}

TEST(ConvertBgra16Placement, RowsAreReversedIntoTheBand) {
  const tiff::TiffImageRecord record = MakeRecord(3, 16, 2, 1);
  const std::vector<std::uint8_t> source = {2, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0};
  Band band(3, 8);
  ToBgra16(record, source.data(), 3, band.target);
  const std::vector<std::uint16_t> words = AsWords(band.bytes);
  EXPECT_EQ(words[2], 3);   // memory row 0: source row 2, red 6 -> 3
  EXPECT_EQ(words[6], 2);   // memory row 1: source row 1
  EXPECT_EQ(words[10], 1);  // memory row 2: source row 0
}

// A record whose rowBytes is smaller than its width needs, or a target narrower than the
// image: the conversion stays inside both. (The source vectors are exactly as long as the rows
// they hold, so an over-read shows under AddressSanitizer.)
TEST(ConvertBounds, NeverReadsPastRowBytesNorWritesPastTheTargetRow) {
  struct Limit {
    std::string name;
    tiff::TiffImageRecord record;
    std::size_t targetRowBytes;
    std::size_t bytesPerPixel;
    std::size_t pixelsWritten;
  };
  tiff::TiffImageRecord shortRgb = MakeRecord(3, 8, 2, 10);
  shortRgb.rowBytes = 7;  // two whole pixels
  tiff::TiffImageRecord shortGrey = MakeRecord(1, 8, 1, 10);
  shortGrey.rowBytes = 3;
  tiff::TiffImageRecord shortBits = MakeRecord(1, 1, 1, 20);
  shortBits.rowBytes = 1;  // eight pixels
  tiff::TiffImageRecord shortRgba16 = MakeRecord(4, 16, 2, 10);
  shortRgba16.rowBytes = 17;  // two whole pixels
  const std::vector<Limit> limits = {
      {"Rgb8ShortRows", shortRgb, 40, 4, 2},
      {"Grey8ShortRows", shortGrey, 40, 4, 3},
      {"Bilevel1ShortRows", shortBits, 80, 4, 8},
      {"Rgba16ShortRows", shortRgba16, 80, 8, 2},
      {"Rgb8NarrowTarget", MakeRecord(3, 8, 2, 10), 13, 4, 3},
      {"Palette4NarrowTarget", MakeRecord(1, 4, 3, 10), 8, 4, 2},
      {"Rgb16NarrowTarget", MakeRecord(3, 16, 2, 10), 20, 8, 2},
      // Each layout in the other pixel format.
      {"Rgb8ShortRowsAsBgra16", shortRgb, 80, 8, 2},
      {"Bilevel1ShortRowsAsBgra16", shortBits, 160, 8, 8},
      {"Palette4NarrowTargetAsBgra16", MakeRecord(1, 4, 3, 10), 16, 8, 2},
      {"Rgba16ShortRowsAsBgra8", shortRgba16, 40, 4, 2},
      {"Rgb16NarrowTargetAsBgra8", MakeRecord(3, 16, 2, 10), 13, 4, 3},
  };
  for (const Limit& limit : limits) {
    SCOPED_TRACE(limit.name);
    constexpr std::uint32_t kRows = 2;
    std::vector<std::uint8_t> source(kRows * limit.record.rowBytes, 0x40);
    ForEachLoopSet([&] {
      Band band(kRows, limit.targetRowBytes);
      if (limit.bytesPerPixel == 4) {
        ToBgra8(limit.record, source.data(), kRows, band.target);
      } else {
        ToBgra16(limit.record, source.data(), kRows, band.target);
      }
      for (std::size_t row = 0; row < kRows; ++row) {
        for (std::size_t i = 0; i < limit.targetRowBytes; ++i) {
          const bool inside = i < limit.pixelsWritten * limit.bytesPerPixel;
          ASSERT_EQ(band.bytes[row * limit.targetRowBytes + i] != kUntouched, inside)
              << "row " << row << " byte " << i;
        }
      }
    });
  }
}

TEST(ScaleSample16, KnownValues) {
  const std::pair<std::uint32_t, std::uint16_t> cases[] = {
      {0, 0},         {1, 1},         {2, 1},         {255, 128},
      {32767, 16384}, {32768, 16384}, {65534, 32767}, {65535, 32768}};
  for (const auto& [v, scaled] : cases) EXPECT_EQ(ScaleSample16(v), scaled) << v;
}

// The conversion scales in 16-bit arithmetic; every sample value must agree with the 64-bit
// formula. One RGBA row of 16384 pixels holds each value 0..65535 once.
TEST(ConvertBgra16, EverySampleValueScalesAsTheFormula) {
  const tiff::TiffImageRecord record = MakeRecord(4, 16, 2, 16384);
  std::vector<std::uint8_t> source(record.rowBytes);
  for (std::uint32_t v = 0; v < 65536; ++v) {
    source[2 * v] = static_cast<std::uint8_t>(v);
    source[2 * v + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  ForEachLoopSet([&] {
    Band band(1, std::size_t{record.width} * 8);
    ToBgra16(record, source.data(), 1, band.target);
    const std::vector<std::uint16_t> out = AsWords(band.bytes);
    for (std::uint32_t pixel = 0; pixel < 16384; ++pixel) {
      const std::uint32_t r = 4 * pixel, g = r + 1, b = r + 2, a = r + 3;
      ASSERT_EQ(out[4 * pixel + 0], ScaleSample16(b)) << b;
      ASSERT_EQ(out[4 * pixel + 1], ScaleSample16(g)) << g;
      ASSERT_EQ(out[4 * pixel + 2], ScaleSample16(r)) << r;
      ASSERT_EQ(out[4 * pixel + 3], ScaleSample16(a)) << a;
    }
  });
}

// The shuffle kernels scale with the unsigned rounding average (x + 1) >> 1; that equals the
// formula for every value, and so must the RGB and greyscale conversions (the layouts with
// such kernels), in both byte orders: sample s of the rows holds s mod 65536.
TEST(ConvertBgra16, RoundingAverageEqualsTheFormulaForEveryValue) {
  for (std::uint32_t v = 0; v < 65536; ++v) {
    ASSERT_EQ(ScaleSample16(v), (v + 1) >> 1) << v;
  }
  struct Layout {
    std::uint16_t samples, photometric, width, rows;
  };
  const Layout layouts[] = {{3, 2, 21846, 1}, {1, 1, 32768, 2}, {1, 0, 32768, 2}};
  for (const Layout& layout : layouts) {
    for (const std::uint16_t order : {tiff::kByteOrderIntel, tiff::kByteOrderMotorola}) {
      SCOPED_TRACE(std::to_string(layout.samples) + " samples, photometric " +
                   std::to_string(layout.photometric) + ", byte order " + std::to_string(order));
      const tiff::TiffImageRecord record =
          MakeRecord(layout.samples, 16, layout.photometric, layout.width, order);
      const std::size_t samples = std::size_t{layout.samples} * layout.width;
      std::vector<std::uint8_t> source(record.rowBytes * layout.rows);
      for (std::size_t i = 0; i < samples * layout.rows; ++i) {
        const auto v = static_cast<std::uint16_t>(i);
        const bool big = order == tiff::kByteOrderMotorola;
        source[2 * i] = static_cast<std::uint8_t>(big ? v >> 8 : v);
        source[2 * i + 1] = static_cast<std::uint8_t>(big ? v : v >> 8);
      }
      ForEachLoopSet([&] {
        Band band(layout.rows, std::size_t{layout.width} * 8);
        ToBgra16(record, source.data(), layout.rows, band.target);
        const std::vector<std::uint16_t> out = AsWords(band.bytes);
        for (std::uint32_t r = 0; r < layout.rows; ++r) {
          // Source row r is memory row rows - 1 - r.
          const std::uint16_t* row =
              out.data() + std::size_t{layout.rows - 1 - r} * layout.width * 4;
          for (std::size_t x = 0; x < layout.width; ++x) {
            const std::size_t first = r * samples + x * layout.samples;
            const auto sample = [&](std::size_t k) {
              const auto v = static_cast<std::uint16_t>(first + k);
              return ScaleSample16(layout.photometric == 0 ? 65535u - v : v);
            };
            const std::uint16_t expected[4] = {sample(layout.samples == 3 ? 2 : 0),
                                               sample(layout.samples == 3 ? 1 : 0), sample(0),
                                               32768};
            for (std::size_t c = 0; c < 4; ++c) {
              ASSERT_EQ(row[4 * x + c], expected[c]) << "pixel " << x << " of row " << r;
            }
          }
        }
      });
    }
  }
}

// A model of one pixel, straight from the conversion table: sample s of pixel x is read from
// the packed row, and the pixel is built from the samples.
std::uint32_t PackedSample(const std::vector<std::uint8_t>& row, std::size_t index,
                           std::uint32_t bits, bool bigEndian = false) {
  if (bits == 16) {
    const std::uint32_t first = row[2 * index], second = row[2 * index + 1];
    return bigEndian ? first << 8 | second : second << 8 | first;
  }
  if (bits == 8) return row[index];
  const std::size_t bit = index * bits;
  return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
}

std::vector<std::uint8_t> ModelBgra8(const tiff::TiffImageRecord& record,
                                     const std::vector<std::uint8_t>& row) {
  std::vector<std::uint8_t> out;
  const std::uint32_t samples = record.samplesPerPixel;
  const std::uint32_t bits = record.bitsPerSample;
  for (std::size_t x = 0; x < record.width; ++x) {
    const auto sample = [&](std::size_t s) {
      return PackedSample(row, x * samples + s, bits, record.byteOrder == tiff::kByteOrderMotorola);
    };
    // A sample's 8-bit level: a bit is 0 or 255, 16 bits round to the nearest of 256 levels.
    const auto level = [bits](std::uint32_t v) {
      return bits == 1 ? v * 255 : bits == 16 ? (v + 128) / 257 : v;
    };
    std::uint32_t blue, green, red, alpha = 255;
    if (samples >= 3) {
      red = level(sample(0));
      green = level(sample(1));
      blue = level(sample(2));
      if (samples == 4) alpha = level(sample(3));
    } else if (bits == 16) {
      red = green = blue = level(record.photometric == 0 ? 65535 - sample(0) : sample(0));
    } else if (record.photometric == 3) {
      const std::uint32_t i = sample(0);
      red = record.palette[i];
      green = record.palette[256 + i];
      blue = record.palette[512 + i];
    } else {
      std::uint32_t v = sample(0) * (bits == 1 ? 255 : bits == 4 ? 17 : 1);
      if (record.photometric == 0) v = 255 - v;
      red = green = blue = v;
    }
    out.insert(out.end(), {static_cast<std::uint8_t>(blue), static_cast<std::uint8_t>(green),
                           static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(alpha)});
  }
  return out;
}

// The 16-bit form of an 8-bit BGRA row: each byte u becomes (u * 32768 + 127) / 255.
std::vector<std::uint16_t> WidenModel(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint16_t> words;
  for (const std::uint8_t u : bytes) {
    words.push_back(static_cast<std::uint16_t>((std::uint32_t{u} * 32768 + 127) / 255));
  }
  return words;
}

// A row of 16-bit samples (RGB, RGBA or grey) as "Bgra": each sample scaled to 0..32768, grey
// repeated over blue, green and red and inverted first for photometric 0, alpha 32768 unless the
// fourth sample.
std::vector<std::uint16_t> ModelBgra16(const tiff::TiffImageRecord& record,
                                       const std::vector<std::uint8_t>& row) {
  std::vector<std::uint16_t> out;
  const std::size_t samples = record.samplesPerPixel;
  const bool bigEndian = record.byteOrder == tiff::kByteOrderMotorola;
  for (std::size_t x = 0; x < record.width; ++x) {
    const auto sample = [&](std::size_t s) {
      const std::uint32_t v =
          PackedSample(row, x * samples + (samples == 1 ? 0 : s), 16, bigEndian);
      return ScaleSample16(record.photometric == 0 ? 65535 - v : v);
    };
    out.insert(out.end(),
               {sample(2), sample(1), sample(0), samples == 4 ? sample(3) : std::uint16_t{32768}});
  }
  return out;
}

// Rows long enough for the vectorised loops' main bodies (the table above mostly exercises their
// tails), over widths around the vector lengths and the 512-pixel pieces of the widening, against
// the model: every layout as "bgra", and the layouts of 8 bits or less also as "Bgra".
TEST(ConvertModel, WideRowsMatchThePixelModel) {
  struct Layout {
    std::uint16_t samples, bits, photometric;
  };
  const Layout layouts[] = {{3, 8, 2},  {4, 8, 2},  {1, 8, 0},  {1, 8, 1}, {1, 8, 3}, {1, 4, 3},
                            {1, 4, 0},  {1, 4, 1},  {1, 1, 0},  {1, 1, 1}, {3, 1, 2}, {4, 1, 2},
                            {3, 16, 2}, {4, 16, 2}, {1, 16, 0}, {1, 16, 1}};
  for (const Layout& layout : layouts) {
    for (const std::uint16_t order : {tiff::kByteOrderIntel, tiff::kByteOrderMotorola}) {
      if (order == tiff::kByteOrderMotorola && layout.bits != 16) continue;
      for (const std::uint32_t pixels : {31, 32, 33, 64, 67, 131, 511, 512, 513, 1031}) {
        const auto width = static_cast<std::uint16_t>(pixels);
        SCOPED_TRACE(std::to_string(layout.samples) + "x" + std::to_string(layout.bits) + " ph" +
                     std::to_string(layout.photometric) + " order " + std::to_string(order) +
                     " width " + std::to_string(width));
        tiff::TiffImageRecord record =
            MakeRecord(layout.samples, layout.bits, layout.photometric, width, order);
        for (std::size_t i = 0; i < 768; ++i)
          record.palette[i] = static_cast<std::uint8_t>(i * 7 + 3);
        std::vector<std::uint8_t> row(record.rowBytes);
        for (std::size_t i = 0; i < row.size(); ++i)
          row[i] = static_cast<std::uint8_t>(i * 73 + 19);
        const std::vector<std::uint8_t> expected = ModelBgra8(record, row);
        ForEachLoopSet([&] {
          Band band(1, std::size_t{width} * 4);
          ToBgra8(record, row.data(), 1, band.target);
          EXPECT_EQ(band.bytes, expected);
          if (layout.bits <= 8) {
            Band wide(1, std::size_t{width} * 8);
            ToBgra16(record, row.data(), 1, wide.target);
            EXPECT_EQ(AsWords(wide.bytes), WidenModel(expected));
          }
        });
      }
    }
  }
}

// An import makes one plan and converts every band (and, for PackBits, every row) through it:
// the bands that follow the first, of other heights and into targets of other widths, must come
// out as the model says, in both formats, and a narrower target keeps its margin untouched.
TEST(ConversionPlan, OnePlanServesEveryBandOfTheImport) {
  struct Layout {
    std::uint16_t samples, bits, photometric;
  };
  const Layout layouts[] = {{3, 8, 2}, {4, 8, 2}, {1, 8, 0}, {1, 8, 3}, {1, 4, 3},  {1, 4, 1},
                            {1, 1, 0}, {1, 1, 1}, {3, 1, 2}, {4, 1, 2}, {3, 16, 2}, {1, 16, 0}};
  const std::uint16_t width = 77;
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(std::to_string(layout.samples) + "x" + std::to_string(layout.bits) + " ph" +
                 std::to_string(layout.photometric));
    tiff::TiffImageRecord record =
        MakeRecord(layout.samples, layout.bits, layout.photometric, width);
    for (std::size_t i = 0; i < 768; ++i) record.palette[i] = static_cast<std::uint8_t>(i * 5 + 1);
    constexpr std::uint32_t kRows = 4;
    std::vector<std::uint8_t> source(std::size_t{record.rowBytes} * kRows);
    for (std::size_t i = 0; i < source.size(); ++i)
      source[i] = static_cast<std::uint8_t>(i * 89 + 7);
    const auto sourceRow = [&](std::uint32_t r) {
      const auto* at = source.data() + std::size_t{r} * record.rowBytes;
      return std::vector<std::uint8_t>(at, at + record.rowBytes);
    };
    for (const TargetFormat format : {TargetFormat::kBgra8, TargetFormat::kBgra16}) {
      const std::size_t pixelBytes = format == TargetFormat::kBgra8 ? 4 : 8;
      ForEachLoopSet([&] {
        const ConversionPlan plan(*gKernels, record, format);
        // (rows, pixels a target row holds): whole bands, then one row into a narrower target.
        const std::pair<std::uint32_t, std::uint16_t> bands[] = {
            {kRows, width}, {1, width - 9}, {2, width}, {kRows, width}};
        for (const auto& [rows, fit] : bands) {
          SCOPED_TRACE(std::to_string(rows) + " rows into " + std::to_string(fit) + " pixels");
          const std::size_t rowBytes = std::size_t{fit} * pixelBytes + 16;
          Band band(rows, rowBytes);
          band.target.rowBytes = static_cast<std::ptrdiff_t>(std::size_t{fit} * pixelBytes);
          plan.Convert(source.data(), rows, band.target);
          for (std::uint32_t r = 0; r < rows; ++r) {
            tiff::TiffImageRecord narrowed = record;
            narrowed.width = fit;
            std::vector<std::uint8_t> model = ModelBgra8(narrowed, sourceRow(r));
            const std::uint8_t* row = BandRow(band.target, rows, r);
            if (format == TargetFormat::kBgra8) {
              ASSERT_EQ(std::vector<std::uint8_t>(row, row + model.size()), model) << "row " << r;
            } else if (layout.bits <= 8) {
              const std::vector<std::uint16_t> wide = WidenModel(model);
              std::vector<std::uint16_t> got(wide.size());
              std::memcpy(got.data(), row, got.size() * 2);
              ASSERT_EQ(got, wide) << "row " << r;
            } else {
              const std::vector<std::uint16_t> wide = ModelBgra16(narrowed, sourceRow(r));
              std::vector<std::uint16_t> got(wide.size());
              std::memcpy(got.data(), row, got.size() * 2);
              ASSERT_EQ(got, wide) << "row " << r;
            }
          }
          // The last band row's bytes past the target's rows are never written.
          for (std::size_t i = rows * std::size_t{fit} * pixelBytes; i < band.bytes.size(); ++i) {
            ASSERT_EQ(band.bytes[i], kUntouched) << "byte " << i << " past the band";
          }
        }
      });
    }
  }
}

// Every width from 1 to 80 pixels, so that each vector kernel's main body runs with every length
// of its last, partial step (the AVX-512 kernels end in masked loads and stores; the others in the
// plain loop), in both pixel formats and both byte orders. Two rows with a margin past each row in
// the band must keep the margin untouched; the source rows end where an inaccessible page begins,
// so a read past the last one faults.
TEST(ConvertModel, EveryLastStepLengthMatchesTheModelAndKeepsTheMargins) {
  struct Layout {
    std::uint16_t samples, bits, photometric;
  };
  const Layout layouts[] = {{3, 8, 2}, {4, 8, 2},  {1, 8, 1},  {1, 8, 0},  {1, 8, 3},
                            {1, 1, 1}, {3, 16, 2}, {4, 16, 2}, {1, 16, 1}, {1, 16, 0}};
  constexpr std::uint32_t kRows = 2;
  constexpr std::size_t kMargin = 72;
  for (const Layout& layout : layouts) {
    for (const std::uint16_t order : {tiff::kByteOrderIntel, tiff::kByteOrderMotorola}) {
      if (order == tiff::kByteOrderMotorola && layout.bits != 16) continue;
      for (std::uint16_t width = 1; width <= 80; ++width) {
        SCOPED_TRACE(std::to_string(layout.samples) + "x" + std::to_string(layout.bits) + " ph" +
                     std::to_string(layout.photometric) + " order " + std::to_string(order) +
                     " width " + std::to_string(width));
        tiff::TiffImageRecord record =
            MakeRecord(layout.samples, layout.bits, layout.photometric, width, order);
        for (std::size_t i = 0; i < 768; ++i) {
          record.palette[i] = static_cast<std::uint8_t>(i * 5 + 1);
        }
        const std::size_t sourceBytes = kRows * record.rowBytes;
        const GuardedBytes source(sourceBytes);
        for (std::size_t i = 0; i < sourceBytes; ++i) {
          source.data()[i] = static_cast<std::uint8_t>(i * 89 + 41);
        }
        // Source row r, its model in both formats (8-bit layouts widened to "Bgra").
        std::vector<std::vector<std::uint8_t>> narrow;
        std::vector<std::vector<std::uint16_t>> wide;
        for (std::uint32_t r = 0; r < kRows; ++r) {
          const std::uint8_t* first = source.data() + r * record.rowBytes;
          const std::vector<std::uint8_t> row(first, first + record.rowBytes);
          narrow.push_back(ModelBgra8(record, row));
          wide.push_back(layout.bits == 16 ? ModelBgra16(record, row) : WidenModel(narrow.back()));
        }
        ForEachLoopSet([&] {
          for (const std::size_t pixelBytes : {4, 8}) {
            const std::size_t rowBytes = std::size_t{width} * pixelBytes;
            Band band(kRows, rowBytes + kMargin);
            if (pixelBytes == 4) {
              ToBgra8(record, source.data(), kRows, band.target);
            } else {
              ToBgra16(record, source.data(), kRows, band.target);
            }
            for (std::uint32_t m = 0; m < kRows; ++m) {
              // Memory row m holds source row kRows - 1 - m.
              const auto first = band.bytes.begin() + std::ptrdiff_t(m * (rowBytes + kMargin));
              const std::vector<std::uint8_t> written(first, first + std::ptrdiff_t(rowBytes));
              if (pixelBytes == 4) {
                EXPECT_EQ(written, narrow[kRows - 1 - m]) << "memory row " << m;
              } else {
                EXPECT_EQ(AsWords(written), wide[kRows - 1 - m]) << "memory row " << m;
              }
              for (std::size_t i = rowBytes; i < rowBytes + kMargin; ++i) {
                ASSERT_EQ(first[std::ptrdiff_t(i)], kUntouched)
                    << pixelBytes << " bytes a pixel, memory row " << m << ", byte " << i;
              }
            }
          }
        });
      }
    }
  }
}

// Bilevel rows of plain paper and solid ink: whole 8-byte words of 0x00 or 0xFF (which the AVX2
// loop stores without lookups) beside words that differ from them in one bit, at every offset of
// such a word against the row's start, and before a tail shorter than a word.
TEST(ConvertModel, UniformBilevelWordsMatchThePixelModel) {
  for (const std::uint16_t photometric : {std::uint16_t{0}, std::uint16_t{1}}) {
    for (std::size_t shift = 0; shift < 8; ++shift) {
      const auto width = static_cast<std::uint16_t>(8 * (8 * 12 + shift) + 5);
      SCOPED_TRACE("ph" + std::to_string(photometric) + " shift " + std::to_string(shift));
      const tiff::TiffImageRecord record = MakeRecord(1, 1, photometric, width);
      std::vector<std::uint8_t> row(record.rowBytes, 0x00);
      // Words: 0, ~0, 0 with one bit set, ~0 with one bit clear, 0, ~0, ... from byte `shift`.
      for (std::size_t word = 0; word < 12; ++word) {
        std::uint8_t* at = row.data() + shift + 8 * word;
        const bool ink = word % 2 == 1;
        std::memset(at, ink ? 0xFF : 0x00, 8);
        if (word % 4 >= 2) at[word % 8] ^= static_cast<std::uint8_t>(0x80u >> (word % 7));
      }
      for (std::size_t i = 0; i < shift; ++i) row[i] = 0xFF;
      row.back() = 0xA8;
      const std::vector<std::uint8_t> expected = ModelBgra8(record, row);
      ForEachLoopSet([&] {
        Band band(1, std::size_t{width} * 4);
        ToBgra8(record, row.data(), 1, band.target);
        EXPECT_EQ(band.bytes, expected);
      });
    }
  }
}

// Palette rows of runs (flat graphics): runs of one index as long as, shorter and longer than the
// 16, 32 and 64 indices the vector kernels compare at once and their 8-index parts, next to each
// other in every alignment against the row's start (the leading pixels shift them), two equal
// halves of different indices among them, a stretch of "text" that holds only two indices in
// short irregular runs, and a tail shorter than a step. Both pixel formats; the row as wide as
// the band, with a margin that must stay untouched.
TEST(ConvertModel, PaletteRunsMatchThePixelModel) {
  constexpr std::size_t kRuns[] = {40, 16, 16, 8, 8, 8, 8, 1, 31, 64, 3, 5, 8, 24, 32, 2, 7, 33};
  for (std::size_t shift = 0; shift < 32; ++shift) {
    std::vector<std::uint8_t> row;
    for (std::size_t i = 0; i < shift; ++i) row.push_back(static_cast<std::uint8_t>(i * 73 + 19));
    for (std::size_t run = 0; run < std::size(kRuns); ++run) {
      row.insert(row.end(), kRuns[run], static_cast<std::uint8_t>(run * 37 + 11));
    }
    for (std::size_t j = 0; j < 200; ++j) row.push_back(j * j / 7 % 3 == 0 ? 250 : 4);
    row.insert(row.end(), {9, 9, 9, 9, 200});
    const auto width = static_cast<std::uint16_t>(row.size());
    SCOPED_TRACE("shift " + std::to_string(shift));
    tiff::TiffImageRecord record = MakeRecord(1, 8, 3, width);
    for (std::size_t i = 0; i < 768; ++i) record.palette[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const std::vector<std::uint8_t> expected = ModelBgra8(record, row);
    ForEachLoopSet([&] {
      for (const std::size_t pixelBytes : {4, 8}) {
        const std::size_t rowBytes = std::size_t{width} * pixelBytes;
        Band band(1, rowBytes + 8);
        band.target.rowBytes = static_cast<std::ptrdiff_t>(rowBytes);
        if (pixelBytes == 4) {
          ToBgra8(record, row.data(), 1, band.target);
        } else {
          ToBgra16(record, row.data(), 1, band.target);
        }
        const std::vector<std::uint8_t> written(band.bytes.begin(),
                                                band.bytes.begin() + std::ptrdiff_t(rowBytes));
        if (pixelBytes == 4) {
          EXPECT_EQ(written, expected);
        } else {
          EXPECT_EQ(AsWords(written), WidenModel(expected));
        }
        for (std::size_t i = rowBytes; i < band.bytes.size(); ++i) {
          ASSERT_EQ(band.bytes[i], kUntouched) << "byte " << i << " past the row's pixels";
        }
      }
    });
  }
}

// Every 16-bit sample value rounds to (v + 128) / 257 and every byte widens to
// (u * 32768 + 127) / 255: an RGBA row of 16384 pixels holds each 16-bit value once, and an
// 8-bit grey row and an RGBA row each hold every byte.
TEST(ConvertAcrossDepths, EveryValueMapsByTheFormula) {
  for (const std::uint16_t order : {tiff::kByteOrderIntel, tiff::kByteOrderMotorola}) {
    const tiff::TiffImageRecord record = MakeRecord(4, 16, 2, 16384, order);
    std::vector<std::uint8_t> source(record.rowBytes);
    for (std::uint32_t v = 0; v < 65536; ++v) {
      const bool big = order == tiff::kByteOrderMotorola;
      source[2 * v] = static_cast<std::uint8_t>(big ? v >> 8 : v);
      source[2 * v + 1] = static_cast<std::uint8_t>(big ? v : v >> 8);
    }
    ForEachLoopSet([&] {
      Band band(1, std::size_t{record.width} * 4);
      ToBgra8(record, source.data(), 1, band.target);
      for (std::uint32_t pixel = 0; pixel < 16384; ++pixel) {
        const std::uint32_t r = 4 * pixel, g = r + 1, b = r + 2, a = r + 3;
        ASSERT_EQ(band.bytes[4 * pixel + 0], (b + 128) / 257) << b;
        ASSERT_EQ(band.bytes[4 * pixel + 1], (g + 128) / 257) << g;
        ASSERT_EQ(band.bytes[4 * pixel + 2], (r + 128) / 257) << r;
        ASSERT_EQ(band.bytes[4 * pixel + 3], (a + 128) / 257) << a;
      }
    });
  }
  const tiff::TiffImageRecord grey = MakeRecord(1, 8, 1, 256);
  const tiff::TiffImageRecord rgba = MakeRecord(4, 8, 2, 64);
  std::vector<std::uint8_t> bytes(256);
  for (std::uint32_t u = 0; u < 256; ++u) bytes[u] = static_cast<std::uint8_t>(u);
  ForEachLoopSet([&] {
    Band band(1, 256 * 8);
    ToBgra16(grey, bytes.data(), 1, band.target);
    const std::vector<std::uint16_t> greyWords = AsWords(band.bytes);
    Band rgbaBand(1, 64 * 8);
    ToBgra16(rgba, bytes.data(), 1, rgbaBand.target);
    const std::vector<std::uint16_t> rgbaWords = AsWords(rgbaBand.bytes);
    for (std::uint32_t u = 0; u < 256; ++u) {
      const auto wide = static_cast<std::uint16_t>((u * 32768 + 127) / 255);
      ASSERT_EQ(greyWords[4 * u], wide) << u;
      ASSERT_EQ(greyWords[4 * u + 3], 32768) << u;
      // RGBA pixel u / 4 holds u as its sample u % 4; blue and red trade places.
      const std::uint32_t channel[4] = {2, 1, 0, 3};
      ASSERT_EQ(rgbaWords[4 * (u / 4) + channel[u % 4]], wide) << u;
    }
  });
}

TEST(ConvertBgra16Model, WideRowsMatchThePixelModel) {
  struct Layout {
    std::uint16_t samples, photometric;
  };
  for (const Layout layout : {Layout{1, 0}, Layout{1, 1}, Layout{3, 2}, Layout{4, 2}}) {
    const std::uint16_t samples = layout.samples;
    for (const std::uint16_t order : {tiff::kByteOrderIntel, tiff::kByteOrderMotorola}) {
      for (const std::uint16_t width : {std::uint16_t{15}, std::uint16_t{16}, std::uint16_t{17},
                                        std::uint16_t{33}, std::uint16_t{100}}) {
        SCOPED_TRACE(std::to_string(samples) + " samples, photometric " +
                     std::to_string(layout.photometric) + ", byte order " + std::to_string(order) +
                     ", width " + std::to_string(width));
        const tiff::TiffImageRecord record =
            MakeRecord(samples, 16, layout.photometric, width, order);
        std::vector<std::uint8_t> row(record.rowBytes);
        for (std::size_t i = 0; i < row.size(); ++i)
          row[i] = static_cast<std::uint8_t>(i * 151 + 7);
        const std::vector<std::uint16_t> expected = ModelBgra16(record, row);
        ForEachLoopSet([&] {
          Band band(1, std::size_t{width} * 8);
          ToBgra16(record, row.data(), 1, band.target);
          EXPECT_EQ(AsWords(band.bytes), expected);
        });
      }
    }
  }
}

struct Case16 {
  std::string name;
  std::uint16_t samples, bits, byteOrder;
  std::vector<std::uint8_t> row;        // one pixel, as stored in the file
  std::vector<std::uint16_t> expected;  // b, g, r, a; empty: nothing written
};

void PrintTo(const Case16& c, std::ostream* out) { *out << c.name; }

class ConvertBgra16Cases : public ::testing::TestWithParam<Case16> {};

TEST_P(ConvertBgra16Cases, OnePixel) {
  const Case16& c = GetParam();
  const tiff::TiffImageRecord record = MakeRecord(c.samples, c.bits, 2, 1, c.byteOrder);
  ASSERT_EQ(record.rowBytes, c.row.size());
  ForEachLoopSet([&] {
    Band band(1, 8);
    ToBgra16(record, c.row.data(), 1, band.target);
    if (c.expected.empty()) {
      EXPECT_EQ(band.bytes, std::vector<std::uint8_t>(8, kUntouched));
    } else {
      EXPECT_EQ(AsWords(band.bytes), c.expected);
    }
  });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertBgra16Cases,
    ::testing::Values(
        // (65535, 0, 32768) in either byte order.
        Case16{"RgbLittleEndian", 3, 16, 1, {0xFF, 0xFF, 0, 0, 0, 0x80}, {16384, 0, 32768, 32768}},
        Case16{"RgbBigEndian", 3, 16, 2, {0xFF, 0xFF, 0, 0, 0x80, 0}, {16384, 0, 32768, 32768}},
        Case16{"RgbaAlphaFull", 4, 16, 1, {0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, {0, 0, 0, 32768}},
        Case16{"RgbaAlphaOne", 4, 16, 1, {0, 0, 0, 0, 0, 0, 1, 0}, {0, 0, 0, 1}},
        Case16{"RgbaBigEndian",
               4,
               16,
               2,
               {0x01, 0x00, 0x00, 0xFF, 0x7F, 0xFF, 0x00, 0x01},
               {16384, 128, 128, 1}},
        // 8-bit layouts take the 8-bit conversion's bytes u to (u * 32768 + 127) / 255:
        // 1 -> 129, 2 -> 257, 3 -> 386, 4 -> 514, 255 -> 32768 (alpha included).
        Case16{"Rgb8", 3, 8, 1, {1, 2, 3}, {386, 257, 129, 32768}},
        Case16{"Rgba8", 4, 8, 1, {1, 2, 3, 4}, {386, 257, 129, 514}},
        // Bits 1010: red and blue full, green and alpha zero.
        Case16{"Rgba1", 4, 1, 1, {0xA0}, {32768, 0, 32768, 0}},
        // 16-bit greyscale: photometric 2 in these records reads as black is zero.
        Case16{"GreyLittleEndian", 1, 16, 1, {0xFF, 0xFF}, {32768, 32768, 32768, 32768}},
        Case16{"GreyBigEndian", 1, 16, 2, {0x80, 0x01}, {16385, 16385, 16385, 32768}},
        Case16{"GreyOne", 1, 16, 1, {0x01, 0x00}, {1, 1, 1, 32768}}),
    [](const ::testing::TestParamInfo<Case16>& param) { return param.param.name; });

// White-is-zero greyscale is inverted before scaling; a 16-bit palette index has no palette.
TEST(ConvertBgra16, GreyWhiteIsZeroIsInvertedAndPaletteWritesNothing) {
  const std::vector<std::uint8_t> row = {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x80};
  ForEachLoopSet([&] {
    Band inverted(1, 3 * 8);
    ToBgra16(MakeRecord(1, 16, 0, 3), row.data(), 1, inverted.target);
    EXPECT_EQ(AsWords(inverted.bytes),
              (std::vector<std::uint16_t>{32768, 32768, 32768, 32768, 0, 0, 0, 32768, 16384, 16384,
                                          16384, 32768}));
    Band palette(1, 3 * 8);
    ToBgra16(MakeRecord(1, 16, 3, 3), row.data(), 1, palette.target);
    EXPECT_EQ(palette.bytes, std::vector<std::uint8_t>(3 * 8, kUntouched));
  });
}

}  // namespace
}  // namespace corvelle::frame
