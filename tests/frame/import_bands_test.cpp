// Selector 47 on files that import: the band pattern of the copies into the output frame, the
// pixels that arrive there for every strip layout and compression, and the pixel formats.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "import_fixture.h"
#include "support/strip_encoders.h"

namespace corvelle::testing {
namespace {

// One band as copied: the band frame origin's y and the destination rows [top, bottom).
struct Band {
  std::int32_t originY;
  std::int32_t top;
  std::int32_t bottom;
  bool operator==(const Band&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Band& band) {
  return out << "{origin y " << band.originY << ", rows " << band.top << ".." << band.bottom << "}";
}

std::vector<Band> Bands(const Imported& imported, std::int32_t width) {
  std::vector<Band> bands;
  for (const VexlCopyCall& copy : imported.copies) {
    EXPECT_EQ(copy.destination, imported.frame);
    EXPECT_EQ(copy.origin.x, 0);
    EXPECT_EQ(copy.rect.left, 0);
    EXPECT_EQ(copy.rect.right, width);
    bands.push_back({copy.origin.y, copy.rect.top, copy.rect.bottom});
  }
  return bands;
}

// Bands of `sizes` rows, one after the other from row 0.
std::vector<Band> Consecutive(const std::vector<std::int32_t>& sizes) {
  std::vector<Band> bands;
  std::int32_t top = 0;
  for (const std::int32_t n : sizes) {
    bands.push_back({16 - n, top, top + n});
    top += n;
  }
  return bands;
}

// Image rows of `rowBytes` bytes cut into strips of `rowsPerStrip` rows (0: one strip), each
// encoded.
template <typename Encode>
std::vector<std::vector<std::uint8_t>> EncodedStrips(const std::vector<std::uint8_t>& image,
                                                     std::size_t rowBytes,
                                                     std::uint32_t rowsPerStrip, Encode encode) {
  std::vector<std::vector<std::uint8_t>> strips;
  const std::size_t stripBytes = rowsPerStrip == 0 ? image.size() : rowBytes * rowsPerStrip;
  for (std::size_t start = 0; start < image.size(); start += stripBytes) {
    const std::size_t end = std::min(image.size(), start + stripBytes);
    strips.push_back(
        encode(std::vector<std::uint8_t>(image.begin() + static_cast<std::ptrdiff_t>(start),
                                         image.begin() + static_cast<std::ptrdiff_t>(end))));
  }
  return strips;
}

TEST_F(FrameImportTest, SeventeenRowsInOneStripAreBandsOf16Then1) {
  SimpleImageOptions options;
  options.width = 5;
  options.height = 17;
  const Imported imported = Import(SimpleImage(options), kBgra8);
  ASSERT_EQ(imported.result, 0);
  EXPECT_EQ(Bands(imported, 5), (std::vector<Band>{{0, 0, 16}, {15, 16, 17}}));
  EXPECT_EQ(FrameImage(imported.frame), ExpectedGrey8(PatternBytes(5 * 17)));
}

// Uncompressed data is read in 16-row chunks whatever the strips: the band pattern is the same
// for every strip layout, and chunks run on across strip boundaries.
TEST_F(FrameImportTest, UncompressedBandsDoNotFollowTheStrips) {
  for (const std::uint32_t rowsPerStrip : {1u, 3u, 16u, 17u, 40u}) {
    SCOPED_TRACE("rowsPerStrip " + std::to_string(rowsPerStrip));
    SimpleImageOptions options;
    options.width = 7;
    options.height = 40;
    options.samplesPerPixel = 3;
    options.photometric = 2;
    options.rowsPerStrip = rowsPerStrip;
    const Imported imported = Import(SimpleImage(options), kBgra8);
    ASSERT_EQ(imported.result, 0);
    EXPECT_EQ(Bands(imported, 7), Consecutive({16, 16, 8}));
    EXPECT_EQ(FrameImage(imported.frame), ExpectedRgb8(PatternBytes(7 * 3 * 40)));
    host_.ClearCache();
  }
}

struct CompressedLayout {
  std::string name;
  std::uint16_t compression;
  std::uint32_t height;
  std::uint32_t rowsPerStrip;
  std::vector<std::int32_t> bands;
};

void PrintTo(const CompressedLayout& layout, std::ostream* out) { *out << layout.name; }

class CompressedBands : public FrameImportTest,
                        public ::testing::WithParamInterface<CompressedLayout> {};

// Compressed files are converted strip by strip: bands never span two strips.
TEST_P(CompressedBands, FollowTheStrips) {
  const CompressedLayout& layout = GetParam();
  constexpr std::uint32_t kWidth = 6;
  const std::vector<std::uint8_t> image = PatternBytes(kWidth * 3 * layout.height);
  SimpleImageOptions options;
  options.width = kWidth;
  options.height = layout.height;
  options.samplesPerPixel = 3;
  options.photometric = 2;
  options.compression = layout.compression;
  options.rowsPerStrip = layout.rowsPerStrip;
  options.strips = layout.compression == 5
                       ? EncodedStrips(image, kWidth * 3, layout.rowsPerStrip, EncodeLzw)
                       : EncodedStrips(image, kWidth * 3, layout.rowsPerStrip, EncodePackBits);
  const Imported imported = Import(SimpleImage(options), kBgra8);
  ASSERT_EQ(imported.result, 0);
  EXPECT_EQ(Bands(imported, kWidth), Consecutive(layout.bands));
  EXPECT_EQ(FrameImage(imported.frame), ExpectedRgb8(image));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, CompressedBands,
    ::testing::Values(CompressedLayout{"LzwStripsOf8", 5, 24, 8, {8, 8, 8}},
                      CompressedLayout{"LzwStripsOf40", 5, 80, 40, {16, 16, 8, 16, 16, 8}},
                      // The last strip holds fewer rows; the bands stop at the image's last row.
                      CompressedLayout{"LzwShortLastStrip", 5, 45, 20, {16, 4, 16, 4, 5}},
                      CompressedLayout{"PackBitsStripsOf16", 32773, 33, 16, {16, 16, 1}},
                      CompressedLayout{"PackBitsOneStrip", 32773, 20, 0, {16, 4}}),
    [](const ::testing::TestParamInfo<CompressedLayout>& param) { return param.param.name; });

// CCITT 1-D Modified Huffman (ITU-T T.4 code words, each row starting on a byte boundary), one row
// per strip, photometric 0: black bits come out black on white. The decoder writes only black
// bits, so the second strip's all-white row shows whether the buffer was cleared between strips.
TEST_F(FrameImportTest, ModifiedHuffmanStripsComeOutBlackOnWhite) {
  SimpleImageOptions options;
  options.width = 8;
  options.height = 2;
  options.bitsPerSample = 1;
  options.photometric = 0;
  options.compression = 2;
  options.rowsPerStrip = 1;
  // Row 0: white 2 (0111), black 3 (10), white 3 (1000); row 1: white 8 (10011).
  options.strips = {{0x7A, 0x00}, {0x98}};
  const Imported imported = Import(SimpleImage(options), kBgra8);
  ASSERT_EQ(imported.result, 0);
  const std::vector<std::uint8_t> white = {255, 255, 255, 255};
  const std::vector<std::uint8_t> black = {0, 0, 0, 255};
  std::vector<std::uint8_t> expected;
  for (int x = 0; x < 8; ++x) {
    const std::vector<std::uint8_t>& pixel = x >= 2 && x < 5 ? black : white;
    expected.insert(expected.end(), pixel.begin(), pixel.end());
  }
  for (int x = 0; x < 8; ++x) expected.insert(expected.end(), white.begin(), white.end());
  EXPECT_EQ(FrameImage(imported.frame), expected);
}

// A one-strip Modified Huffman image of 40 rows: rows 0 to 19 of three kinds, then eight 0 bits,
// which begin no code word. The rows before the refusal arrive in bands of 16, 16 and 8 like any
// strip's; from the refusal on, the rest of the strip stays white, in the band where it happens
// and in the band after it, whatever bytes follow.
TEST_F(FrameImportTest, ModifiedHuffmanOneStripStaysWhiteFromARefusal) {
  // Width 8, white is zero: white 3 black 5 (1000 0011); white 8 (10011 000); white 0 black 8
  // (00110101 000101 00).
  const std::vector<std::vector<std::uint8_t>> codes = {{0x83}, {0x98}, {0x35, 0x14}};
  const std::uint8_t kinds[] = {0x1F, 0x00, 0xFF};  // the rows' black bits
  constexpr std::uint32_t kHeight = 40;
  constexpr std::uint32_t kRefusedRow = 20;
  std::vector<std::uint8_t> strip;
  std::vector<std::uint8_t> bits;
  for (std::uint32_t row = 0; row < kRefusedRow; ++row) {
    strip.insert(strip.end(), codes[row % 3].begin(), codes[row % 3].end());
    bits.push_back(kinds[row % 3]);
  }
  strip.push_back(0x00);
  strip.insert(strip.end(), 20, 0x98);  // rows that a decoder going on past the refusal would take
  bits.resize(kHeight, 0x00);
  SimpleImageOptions options;
  options.width = 8;
  options.height = kHeight;
  options.bitsPerSample = 1;
  options.photometric = 0;
  options.compression = 2;
  options.rowsPerStrip = kHeight;
  options.strips = {strip};
  const Imported imported = Import(SimpleImage(options), kBgra8);
  ASSERT_EQ(imported.result, 0);
  EXPECT_EQ(Bands(imported, 8), Consecutive({16, 16, 8}));
  std::vector<std::uint8_t> expected;
  for (const std::uint8_t row : bits) {
    for (int x = 0; x < 8; ++x) {
      const std::uint8_t level = (row >> (7 - x)) & 1u ? 0 : 255;
      expected.insert(expected.end(), {level, level, level, 255});
    }
  }
  EXPECT_EQ(FrameImage(imported.frame), expected);
}

// An RGB8 image of `width` x `height` pixels in LZW strips of `rowsPerStrip` rows, differenced
// first when `predictor` is 2.
SimpleImageOptions LzwRgb8Options(const std::vector<std::uint8_t>& image, std::uint16_t width,
                                  std::uint16_t height, std::uint16_t predictor,
                                  std::uint32_t rowsPerStrip) {
  SimpleImageOptions options;
  options.width = width;
  options.height = height;
  options.samplesPerPixel = 3;
  options.photometric = 2;
  options.compression = 5;
  options.predictor = predictor;
  options.rowsPerStrip = rowsPerStrip;
  options.strips = EncodedStrips(
      image, std::size_t{width} * 3, rowsPerStrip, [&](const std::vector<std::uint8_t>& rows) {
        return EncodeLzw(predictor == 2 ? ApplyHorizontalDifferencing(rows, width, 3) : rows);
      });
  return options;
}

// Modified Huffman on 8-bit samples (which the parser does not refuse): the decoded rows keep
// their own size, (width + 7) / 8 bytes, and fill the strip's first bytes one after another, the
// rest of the strip cleared; the image's 17-byte rows take those bytes where they lie, a decoded
// row straddling two image rows and, at byte 272, two bands.
TEST_F(FrameImportTest, ModifiedHuffmanRowsFillTheStripsFirstBytesWhateverTheSampleSize) {
  constexpr std::uint32_t kWidth = 17;
  constexpr std::uint32_t kHeight = 100;
  // Each row white 5 (1100), black 12 (0000111): decoded 00000111 11111111 1.......
  std::vector<std::uint8_t> strip;
  std::vector<std::uint8_t> samples;
  for (std::uint32_t row = 0; row < kHeight; ++row) {
    strip.insert(strip.end(), {0xC0, 0xE0});
    samples.insert(samples.end(), {0x07, 0xFF, 0x80});
  }
  samples.resize(std::size_t{kWidth} * kHeight, 0);
  SimpleImageOptions options;
  options.width = kWidth;
  options.height = kHeight;
  options.bitsPerSample = 8;
  options.compression = 2;
  options.rowsPerStrip = kHeight;
  options.strips = {strip};
  const Imported imported = Import(SimpleImage(options), kBgra8);
  ASSERT_EQ(imported.result, 0);
  EXPECT_EQ(FrameImage(imported.frame), ExpectedGrey8(samples));
}

TEST_F(FrameImportTest, LzwWithPredictorComesOutAsTheOriginalSamples) {
  constexpr std::uint32_t kWidth = 9;
  constexpr std::uint32_t kHeight = 10;
  const std::vector<std::uint8_t> image = PatternBytes(kWidth * 3 * kHeight);
  const Imported imported =
      Import(SimpleImage(LzwRgb8Options(image, kWidth, kHeight, 2, 4)), kBgra8);
  ASSERT_EQ(imported.result, 0);
  EXPECT_EQ(FrameImage(imported.frame), ExpectedRgb8(image));
}

// Tall LZW strips are decoded band by band into a buffer that slides on past each band: with
// clear codes every few thousand codes, strings that reach back across bands and bands that end
// inside strings, every row must still come out as the original's, predicted or not.
TEST_F(FrameImportTest, TallLzwStripsAcrossClearCodes) {
  constexpr std::uint32_t kWidth = 64;
  constexpr std::uint32_t kHeight = 200;
  std::vector<std::uint8_t> image(kWidth * 3 * kHeight);
  std::uint32_t state = 12345;  // 8 values: strings of a few bytes, a clear every 10 KB or so
  for (auto& b : image) {
    state = state * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>((state >> 16) % 8 * 30);
  }
  struct Case {
    std::uint16_t predictor;
    std::uint32_t rowsPerStrip;
  };
  for (const Case c : {Case{1, kHeight}, Case{2, kHeight}, Case{1, 120}, Case{2, 120}}) {
    SCOPED_TRACE("predictor " + std::to_string(c.predictor) + ", rows per strip " +
                 std::to_string(c.rowsPerStrip));
    const Imported imported = Import(
        SimpleImage(LzwRgb8Options(image, kWidth, kHeight, c.predictor, c.rowsPerStrip)), kBgra8);
    ASSERT_EQ(imported.result, 0);
    EXPECT_EQ(FrameImage(imported.frame), ExpectedRgb8(image));
  }
}

// The predictor applies to compressed strips only: on an uncompressed file it changes nothing.
TEST_F(FrameImportTest, PredictorOnAnUncompressedFileIsIgnored) {
  SimpleImageOptions options;
  options.width = 4;
  options.height = 3;
  options.predictor = 2;
  const Imported imported = Import(SimpleImage(options), kBgra8);
  ASSERT_EQ(imported.result, 0);
  EXPECT_EQ(FrameImage(imported.frame), ExpectedGrey8(PatternBytes(4 * 3)));
}

TEST_F(FrameImportTest, HeightZeroCreatesBothFramesAndCachesTheOutput) {
  SimpleImageOptions options;
  options.width = 3;
  options.height = 0;
  const Imported imported = Import(SimpleImage(options), kBgra8);
  ASSERT_EQ(imported.result, 0);
  EXPECT_TRUE(imported.copies.empty());
  ASSERT_EQ(imported.creations.size(), 2u);
  EXPECT_EQ(imported.creations[0].height, 0);
  EXPECT_EQ(imported.creations[1].height, 32);
  ASSERT_EQ(imported.cache.size(), 1u);
  EXPECT_EQ(imported.cache[0].frame, imported.frame);
}

// Both frames are created with the host's fixed arguments; the output frame alone is cached,
// with the record's host identifier and zeros.
TEST_F(FrameImportTest, FrameCreationAndCacheArguments) {
  for (const std::uint32_t format : {kBgra8, kBgra16}) {
    SimpleImageOptions options;
    options.width = 11;
    options.height = 2;
    const Imported imported = Import(SimpleImage(options), format);
    ASSERT_EQ(imported.result, 0);
    ASSERT_EQ(imported.creations.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      const host::FrameCreationCall& call = imported.creations[i];
      EXPECT_EQ(call.kind, 2);
      EXPECT_EQ(call.pixelFormat, format);
      EXPECT_EQ(call.width, 11);
      EXPECT_EQ(call.height, i == 0 ? 2 : 32);
      EXPECT_FALSE(call.flag);
      EXPECT_EQ(call.a, 0);
      EXPECT_EQ(call.b, 1);
      EXPECT_EQ(call.c, 1);
    }
    EXPECT_EQ(imported.creations[0].frame, imported.frame);
    ASSERT_EQ(imported.cache.size(), 1u);
    const host::CachedFrame& cached = imported.cache[0];
    EXPECT_EQ(cached.hostIdentifier, kHostIdentifier);
    EXPECT_EQ(cached.frame, imported.frame);
    EXPECT_EQ(cached.a, 0);
    EXPECT_EQ(cached.b, 0);
    EXPECT_EQ(cached.c, 0);
    EXPECT_EQ(cached.d, 0);
    for (const VexlCopyCall& copy : imported.copies) {
      EXPECT_EQ(copy.source, imported.creations[1].frame);
    }
    host_.ClearCache();
  }
}

// 16-bit RGB and RGBA in either byte order, asked for as "Bgra".
TEST_F(FrameImportTest, SixteenBitFilesAsBgra16) {
  for (const ByteOrder order : {ByteOrder::kLittle, ByteOrder::kBig}) {
    for (const std::uint16_t samples : {std::uint16_t{3}, std::uint16_t{4}}) {
      SCOPED_TRACE(std::string(order == ByteOrder::kBig ? "MM " : "II ") + std::to_string(samples) +
                   " samples");
      SimpleImageOptions options;
      options.width = 3;
      options.height = 18;
      options.samplesPerPixel = samples;
      options.bitsPerSample = 16;
      options.photometric = 2;
      options.byteOrder = order;
      options.rowsPerStrip = 5;
      const Imported imported = Import(SimpleImage(options), kBgra16);
      ASSERT_EQ(imported.result, 0);
      const std::vector<std::uint8_t> bytes = PatternBytes(3 * samples * 2 * 18);
      std::vector<std::uint16_t> expected;
      const auto sample = [&](std::size_t i) -> std::uint32_t {
        const std::uint32_t first = bytes[2 * i];
        const std::uint32_t second = bytes[2 * i + 1];
        const std::uint32_t v =
            order == ByteOrder::kBig ? first << 8 | second : second << 8 | first;
        return static_cast<std::uint32_t>((std::uint64_t{v} * 65537 + 65535) >> 17);
      };
      for (std::size_t pixel = 0; pixel < 3 * 18; ++pixel) {
        const std::size_t s = pixel * samples;
        expected.push_back(static_cast<std::uint16_t>(sample(s + 2)));
        expected.push_back(static_cast<std::uint16_t>(sample(s + 1)));
        expected.push_back(static_cast<std::uint16_t>(sample(s)));
        expected.push_back(static_cast<std::uint16_t>(samples == 4 ? sample(s + 3) : 32768));
      }
      const std::vector<std::uint8_t> image = FrameImage(imported.frame);
      std::vector<std::uint16_t> words(image.size() / 2);
      std::memcpy(words.data(), image.data(), words.size() * 2);
      EXPECT_EQ(words, expected);
      host_.ClearCache();
    }
  }
}

// The conversion follows the pixel format asked for, not the file: a 16-bit file asked for as
// "bgra" is rounded to 8 bits, (v + 128) / 257, and an 8-bit file asked for as "Bgra" gets each
// of its 8-bit bytes u as (u * 32768 + 127) / 255, in the same bands as ever.
TEST_F(FrameImportTest, MismatchedPixelFormatIsConvertedToTheFormatAskedFor) {
  struct Mismatch {
    std::uint16_t bits;
    std::uint32_t format;
  };
  for (const Mismatch m : {Mismatch{16, kBgra8}, Mismatch{8, kBgra16}}) {
    SCOPED_TRACE(std::to_string(m.bits) + " bits");
    SimpleImageOptions options;
    options.width = 4;
    options.height = 20;
    options.samplesPerPixel = 3;
    options.bitsPerSample = m.bits;
    options.photometric = 2;
    const Imported imported = Import(SimpleImage(options), m.format);
    ASSERT_EQ(imported.result, 0);
    EXPECT_EQ(Bands(imported, 4), Consecutive({16, 4}));
    const std::size_t pixels = 4 * 20;
    const std::vector<std::uint8_t> bytes = PatternBytes(pixels * 3 * (m.bits / 8));
    std::vector<std::uint8_t> expected;
    for (std::size_t pixel = 0; pixel < pixels; ++pixel) {
      std::uint32_t level[3];  // red, green, blue in 8 bits
      for (std::size_t c = 0; c < 3; ++c) {
        const std::size_t s = pixel * 3 + c;
        level[c] = m.bits == 8 ? bytes[s] : ((bytes[2 * s + 1] << 8 | bytes[2 * s]) + 128u) / 257;
      }
      const std::uint32_t bgra[4] = {level[2], level[1], level[0], 255};
      for (const std::uint32_t u : bgra) {
        if (m.format == kBgra8) {
          expected.push_back(static_cast<std::uint8_t>(u));
        } else {
          const auto wide = static_cast<std::uint16_t>((u * 32768 + 127) / 255);
          expected.push_back(static_cast<std::uint8_t>(wide));
          expected.push_back(static_cast<std::uint8_t>(wide >> 8));
        }
      }
    }
    EXPECT_EQ(FrameImage(imported.frame), expected);
    host_.ClearCache();
  }
}

}  // namespace
}  // namespace corvelle::testing
