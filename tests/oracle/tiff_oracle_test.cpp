// The oracle itself: fixtures survive libtiff's round trip, libtiff behaves as the expected
// frames assume (CCITT bit sense, FillOrder, palettes), and each conversion rule gives its
// worked values.
#include "tiff_oracle.h"

#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tiff_fixture.h"

namespace corvelle::oracle {
namespace {

std::filesystem::path TempFolder() {
  return std::filesystem::temp_directory_path() / ("corvelle-oracle-" + std::to_string(::getpid()));
}

std::string TempPath(const std::string& name) {
  std::filesystem::create_directories(TempFolder());
  return (TempFolder() / name).string();
}

// Removes the run's folder after the last test.
class TempFolderCleanup : public ::testing::Environment {
 public:
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(TempFolder(), ignored);
  }
};
[[maybe_unused]] ::testing::Environment* const kCleanup =
    ::testing::AddGlobalTestEnvironment(new TempFolderCleanup);

struct RoundTrip {
  const char* name;
  std::uint16_t bits, samples, photometric, compression, predictor;
  std::uint32_t width, rowsPerStrip;
  ByteOrder order;
  Content content;
};

class OracleRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// What libtiff decodes from a written fixture is exactly the fixture's samples: the writer,
// the strip walk, 16-bit byte order and the predictor handling agree.
TEST_P(OracleRoundTrip, DecodedSamplesEqualTheFixture) {
  const RoundTrip& c = GetParam();
  TiffFixture fixture;
  fixture.width = c.width;
  fixture.height = 19;
  fixture.bitsPerSample = c.bits;
  fixture.samplesPerPixel = c.samples;
  fixture.photometric = c.photometric;
  fixture.compression = c.compression;
  fixture.predictor = c.predictor;
  fixture.rowsPerStrip = c.rowsPerStrip;
  fixture.byteOrder = c.order;
  fixture.content = c.content;
  const std::string path = TempPath(std::string(c.name) + ".tif");
  std::string error;
  ASSERT_TRUE(WriteTiff(path, fixture, &error)) << error;
  DecodedImage image;
  ASSERT_TRUE(DecodeWithLibtiff(path, &image, &error)) << error;
  EXPECT_EQ(image.width, fixture.width);
  EXPECT_EQ(image.height, fixture.height);
  EXPECT_EQ(image.rowBytes, RowBytes(fixture));
  EXPECT_EQ(image.compression, fixture.compression);
  EXPECT_EQ(image.predictor, fixture.predictor);
  EXPECT_EQ(image.photometric, fixture.photometric);
  EXPECT_EQ(image.samples, GenerateSamples(fixture));
  std::remove(path.c_str());
}

constexpr auto LE = ByteOrder::kLittleEndian;
constexpr auto BE = ByteOrder::kBigEndian;
constexpr auto Photo = Content::kPhoto;
constexpr auto Flat = Content::kGraphics;

INSTANTIATE_TEST_SUITE_P(
    Fixtures, OracleRoundTrip,
    ::testing::Values(
        RoundTrip{"bilevel_rle_le", 1, 1, 0, kCompressionCcittRle, 1, 13, 7, LE, Flat},
        RoundTrip{"bilevel_rle_be_photo", 1, 1, 1, kCompressionCcittRle, 1, 16, 0, BE, Photo},
        RoundTrip{"bilevel_packbits", 1, 1, 0, kCompressionPackBits, 1, 13, 1, LE, Flat},
        RoundTrip{"palette4_lzw_be", 4, 1, 3, kCompressionLzw, 1, 13, 16, BE, Photo},
        RoundTrip{"grey8_lzw_predictor", 8, 1, 1, kCompressionLzw, 2, 13, 7, LE, Photo},
        RoundTrip{"rgb8_lzw_predictor_be", 8, 3, 2, kCompressionLzw, 2, 16, 17, BE, Flat},
        RoundTrip{"rgba8_none", 8, 4, 2, kCompressionNone, 1, 13, 0, LE, Photo},
        RoundTrip{"rgb16_none_be", 16, 3, 2, kCompressionNone, 1, 13, 7, BE, Photo},
        RoundTrip{"rgba16_packbits_be", 16, 4, 2, kCompressionPackBits, 1, 16, 1, BE, Flat},
        RoundTrip{"rgb16_lzw_le", 16, 3, 2, kCompressionLzw, 1, 13, 0, LE, Photo},
        // Predictor 2 outside LZW: libtiff keeps the tag as an unknown field and leaves the
        // samples alone; the oracle undoes PackBits differencing as the importer does and
        // leaves uncompressed samples as stored.
        RoundTrip{"grey8_packbits_predictor", 8, 1, 1, kCompressionPackBits, 2, 13, 7, LE, Photo},
        RoundTrip{"rgb8_packbits_predictor_be", 8, 3, 2, kCompressionPackBits, 2, 16, 0, BE, Flat},
        RoundTrip{"grey8_none_predictor", 8, 1, 0, kCompressionNone, 2, 13, 7, BE, Photo}),
    [](const auto& tp) { return std::string(tp.param.name); });

// libtiff's own CCITT 1-D decoder loses the last row of a strip whose data ends right after
// that row's final code (its look-ahead meets the end of the data); the oracle's decoding must
// not. Some of these seeds give such a strip (the 13-pixel rows of 16-row strips often end on a
// byte boundary with the last code).
TEST(OracleLibtiff, ModifiedHuffmanStripsKeepTheirLastRow) {
  TiffFixture fixture;
  fixture.width = 13;
  fixture.height = 37;
  fixture.bitsPerSample = 1;
  fixture.compression = kCompressionCcittRle;
  fixture.rowsPerStrip = 16;
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    fixture.seed = seed;
    const std::string path = TempPath("mh-last-row-" + std::to_string(seed) + ".tif");
    std::string error;
    ASSERT_TRUE(WriteTiff(path, fixture, &error)) << error;
    DecodedImage image;
    ASSERT_TRUE(DecodeWithLibtiff(path, &image, &error)) << error;
    EXPECT_EQ(image.samples, GenerateSamples(fixture)) << "seed " << seed;
    std::remove(path.c_str());
  }
}

// The photo content reaches both ends of the sample range, so the rounding of the largest
// value and of 0 is exercised by every photo fixture.
TEST(OracleFixture, PhotoContentReachesBothEndsOfTheRange) {
  TiffFixture fixture;
  fixture.bitsPerSample = 16;
  fixture.samplesPerPixel = 3;
  fixture.photometric = kPhotometricRgb;
  const std::vector<std::uint8_t> samples = GenerateSamples(fixture);
  bool sawZero = false, sawMax = false;
  for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
    std::uint16_t v;
    std::memcpy(&v, &samples[i], 2);
    sawZero |= v == 0;
    sawMax |= v == 65535;
  }
  EXPECT_TRUE(sawZero);
  EXPECT_TRUE(sawMax);
}

// libtiff returns CCITT 1-D Modified Huffman rows with 1 for a black run whatever the file's
// photometric interpretation, the same bits as the importer's decoder: T.4 white 3 (1000) and
// black 5 (0011) in the byte 0x83 decode to 0x1F for photometric 0 and 1 alike.
TEST(OracleLibtiff, ModifiedHuffmanRowsHaveOneForBlack) {
  for (std::uint16_t photometric : {kPhotometricMinIsWhite, kPhotometricMinIsBlack}) {
    const std::string path = TempPath("mh-" + std::to_string(photometric) + ".tif");
    TIFF* t = TIFFOpen(path.c_str(), "wl");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 8u);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1u);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTRLE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1u);
    std::uint8_t code = 0x83;
    ASSERT_EQ(TIFFWriteRawStrip(t, 0, &code, 1), 1);
    TIFFClose(t);

    const Expectation e = ExpectedFrame(path, kPixelFormatBgra8);
    ASSERT_TRUE(e.ok) << e.error;
    ASSERT_EQ(e.image.samples, std::vector<std::uint8_t>{0x1F}) << "photometric " << photometric;
    // Photometric 0: the black run comes out black on white; photometric 1 shows the 1 bits
    // as white.
    const std::uint8_t first = photometric == 0 ? 255 : 0, last = photometric == 0 ? 0 : 255;
    EXPECT_EQ(e.pixels[0], first);
    EXPECT_EQ(e.pixels[2 * 4], first);
    EXPECT_EQ(e.pixels[3 * 4], last);
    EXPECT_EQ(e.pixels[7 * 4 + 2], last);
    EXPECT_EQ(e.pixels[7 * 4 + 3], 255);
    std::remove(path.c_str());
  }
}

// A FillOrder 2 file is taken as stored: the samples are the bit-reversed bytes that libtiff
// wrote, not the bits that libtiff itself would return.
TEST(OracleLibtiff, FillOrderTwoIsReadAsStored) {
  TiffFixture fixture;
  fixture.bitsPerSample = 1;
  fixture.photometric = kPhotometricMinIsWhite;
  fixture.content = Content::kGraphics;
  const std::string path = TempPath("fillorder2.tif");
  TIFF* t = TIFFOpen(path.c_str(), "wl");
  ASSERT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, fixture.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, fixture.height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, 0);
  TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, fixture.height);
  std::vector<std::uint8_t> samples = GenerateSamples(fixture);
  std::vector<std::uint8_t> copy = samples;
  ASSERT_GE(TIFFWriteEncodedStrip(t, 0, copy.data(), static_cast<tmsize_t>(copy.size())), 0);
  TIFFClose(t);

  DecodedImage image;
  std::string error;
  ASSERT_TRUE(DecodeWithLibtiff(path, &image, &error)) << error;
  EXPECT_EQ(image.fillOrder, 2);
  TIFFReverseBits(samples.data(), static_cast<tmsize_t>(samples.size()));
  EXPECT_EQ(image.samples, samples);
  std::remove(path.c_str());
}

struct PaletteCase {
  const char* name;
  ColorMapStyle style;
  std::uint16_t bits;
};

class OraclePalette : public ::testing::TestWithParam<PaletteCase> {};

// Whatever form the 16-bit map takes, the reduced palette holds the fixture's 8-bit levels:
// v * 257 keeps its low bytes, v << 8 (all low bytes zero) its high bytes, 8-bit values as they
// are.
TEST_P(OraclePalette, ReducedPaletteHoldsTheEightBitLevels) {
  const PaletteCase& c = GetParam();
  TiffFixture fixture;
  fixture.bitsPerSample = c.bits;
  fixture.photometric = kPhotometricPalette;
  fixture.colorMap = c.style;
  fixture.byteOrder = ByteOrder::kBigEndian;
  const std::string path = TempPath(std::string("palette-") + c.name + ".tif");
  std::string error;
  ASSERT_TRUE(WriteTiff(path, fixture, &error)) << error;
  DecodedImage image;
  ASSERT_TRUE(DecodeWithLibtiff(path, &image, &error)) << error;
  TiffFixture eightBit = fixture;
  eightBit.colorMap = ColorMapStyle::kEightBit;
  const std::vector<std::uint16_t> levels = GenerateColorMap(eightBit);
  const std::size_t n = levels.size() / 3;
  for (std::size_t plane = 0; plane < 3; ++plane) {
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_EQ(image.palette[plane * 256 + i], levels[plane * n + i])
          << "plane " << plane << " entry " << i;
    }
  }
  std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Styles, OraclePalette,
                         ::testing::Values(PaletteCase{"scaled8", ColorMapStyle::kScaled, 8},
                                           PaletteCase{"high8", ColorMapStyle::kHighByte, 8},
                                           PaletteCase{"eightbit8", ColorMapStyle::kEightBit, 8},
                                           PaletteCase{"scaled4", ColorMapStyle::kScaled, 4},
                                           PaletteCase{"high4", ColorMapStyle::kHighByte, 4}),
                         [](const auto& tp) { return std::string(tp.param.name); });

// The conversion rules on single rows: worked values of each rule, rounding ends included.
struct RuleCase {
  const char* name;
  std::uint16_t samples, bits, photometric;
  std::uint32_t width, pixelFormat;
  std::vector<std::uint8_t> row;       // packed samples of one row
  std::vector<std::uint8_t> expected;  // the frame row
};

std::vector<std::uint8_t> Bytes16(std::initializer_list<std::uint16_t> values) {
  std::vector<std::uint8_t> out(values.size() * 2);
  std::size_t i = 0;
  for (std::uint16_t v : values) std::memcpy(&out[2 * i++], &v, 2);
  return out;
}

class OracleRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(OracleRules, RowConvertsByItsRule) {
  const RuleCase& c = GetParam();
  DecodedImage image;
  image.width = c.width;
  image.height = 1;
  image.samplesPerPixel = c.samples;
  image.bitsPerSample = c.bits;
  image.photometric = c.photometric;
  image.rowBytes = static_cast<std::uint32_t>(c.row.size());
  image.samples = c.row;
  for (std::size_t i = 0; i < 256; ++i) {  // red i, green 100 + i, blue 200 + i
    image.palette[i] = static_cast<std::uint8_t>(i);
    image.palette[256 + i] = static_cast<std::uint8_t>(100 + i);
    image.palette[512 + i] = static_cast<std::uint8_t>(200 + i);
  }
  EXPECT_EQ(ConvertToFrame(image, c.pixelFormat), c.expected);
}

constexpr std::uint32_t k8 = kPixelFormatBgra8, k16 = kPixelFormatBgra16;

INSTANTIATE_TEST_SUITE_P(
    Rules, OracleRules,
    ::testing::Values(
        RuleCase{"rgb8", 3, 8, 2, 1, k8, {10, 20, 30}, {30, 20, 10, 255}},
        RuleCase{"rgba8", 4, 8, 2, 1, k8, {10, 20, 30, 40}, {30, 20, 10, 40}},
        RuleCase{"grey8_miniswhite", 1, 8, 0, 1, k8, {200}, {55, 55, 55, 255}},
        RuleCase{"grey8_minisblack", 1, 8, 1, 1, k8, {200}, {200, 200, 200, 255}},
        RuleCase{"palette8", 1, 8, 3, 2, k8, {0, 7}, {200, 100, 0, 255, 207, 107, 7, 255}},
        RuleCase{"palette4_odd_width",
                 1,
                 4,
                 3,
                 3,
                 k8,
                 {0x12, 0x30},
                 {201, 101, 1, 255, 202, 102, 2, 255, 203, 103, 3, 255}},
        RuleCase{"grey4_miniswhite", 1, 4, 0, 2, k8, {0xF1}, {0, 0, 0, 255, 238, 238, 238, 255}},
        RuleCase{"grey4_minisblack", 1, 4, 1, 2, k8, {0xF1}, {255, 255, 255, 255, 17, 17, 17, 255}},
        RuleCase{"bilevel_miniswhite_width10",
                 1,
                 1,
                 0,
                 10,
                 k8,
                 {0x80, 0x7F},
                 {0,   0,   0,   255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                  255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                  255, 255, 255, 255, 255, 255, 255, 255, 0,   0,   0,   255}},
        RuleCase{"bilevel_palette_one_is_white",
                 1,
                 1,
                 3,
                 2,
                 k8,
                 {0x40},
                 {0, 0, 0, 255, 255, 255, 255, 255}},
        RuleCase{"rgb1", 3, 1, 2, 2, k8, {0xB0}, {255, 0, 255, 255, 0, 0, 255, 255}},
        RuleCase{"rgba1", 4, 1, 2, 2, k8, {0xB6}, {255, 0, 255, 255, 255, 255, 0, 0}},
        // 16 bits into "bgra": (v + 128) / 257, rounding to the nearest level either way.
        RuleCase{"rgb16_as_bgra8", 3, 16, 2, 1, k8, Bytes16({128, 129, 65535}), {255, 1, 0, 255}},
        RuleCase{"rgba16_as_bgra8",
                 4,
                 16,
                 2,
                 1,
                 k8,
                 Bytes16({385, 386, 65406, 32896}),
                 {254, 2, 1, 128}},
        RuleCase{
            "grey16_miniswhite_as_bgra8", 1, 16, 0, 1, k8, Bytes16({1000}), {251, 251, 251, 255}},
        RuleCase{"rgb16", 3, 16, 2, 1, k16, Bytes16({65535, 0, 32768}),
                 Bytes16({16384, 0, 32768, 32768})},
        RuleCase{"rgba16_alpha_max", 4, 16, 2, 1, k16, Bytes16({255, 32767, 65534, 65535}),
                 Bytes16({32767, 16384, 128, 32768})},
        RuleCase{"rgba16_alpha_one", 4, 16, 2, 1, k16, Bytes16({0, 1, 2, 1}),
                 Bytes16({1, 1, 0, 1})},
        RuleCase{"grey16_minisblack", 1, 16, 1, 1, k16, Bytes16({1000}),
                 Bytes16({500, 500, 500, 32768})},
        RuleCase{"grey16_miniswhite", 1, 16, 0, 1, k16, Bytes16({1000}),
                 Bytes16({32268, 32268, 32268, 32768})},
        RuleCase{"palette16_writes_nothing", 1, 16, 3, 1, k16, Bytes16({7}), Bytes16({0, 0, 0, 0})},
        // 8 bits or less into "Bgra": the "bgra" bytes u, each (u * 32768 + 127) / 255.
        RuleCase{"rgb8_as_bgra16", 3, 8, 2, 1, k16, {1, 2, 3}, Bytes16({386, 257, 129, 32768})},
        RuleCase{
            "grey4_as_bgra16", 1, 4, 1, 1, k16, {0x50}, Bytes16({10923, 10923, 10923, 32768})}),
    [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace
}  // namespace corvelle::oracle
