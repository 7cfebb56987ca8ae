// Differential cases beyond the main matrix: image shapes around the 16-row bands, the sample
// layouts whose conversion the importer chose itself, palettes stored in every 16-bit form,
// and the predictor outside LZW, where the importer does what TIFF 6.0 leaves open.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "diff_support.h"
#include "frame_compare.h"
#include "host_import.h"

namespace corvelle::oracle {
namespace {

constexpr auto LE = ByteOrder::kLittleEndian;
constexpr auto BE = ByteOrder::kBigEndian;

constexpr Scheme kNone{"none", kCompressionNone, 1};
constexpr Scheme kRle{"rle", kCompressionCcittRle, 1};
constexpr Scheme kLzw{"lzw", kCompressionLzw, 1};
constexpr Scheme kPackBits{"packbits", kCompressionPackBits, 1};

// --- Shapes: heights and widths around the band and chunk sizes (16 rows), one-pixel rows and
// strips that are taller than, equal to or shorter than a band.

std::vector<DiffCase> ShapeCases() {
  const Kind kinds[] = {{"bilevel_miniswhite", 1, 1, kPhotometricMinIsWhite},
                        {"grey8_minisblack", 8, 1, kPhotometricMinIsBlack},
                        {"rgba8", 8, 4, kPhotometricRgb},
                        {"rgb16", 16, 3, kPhotometricRgb}};
  std::vector<DiffCase> cases;
  std::uint32_t seed = 5000;
  for (const Kind& kind : kinds) {
    for (const Scheme& scheme : {kNone, kRle, kLzw, kPackBits}) {
      if (scheme.compression == kCompressionCcittRle && kind.bits != 1) continue;
      for (std::uint32_t height : {1u, 2u, 15u, 16u, 17u, 31u, 32u, 33u}) {
        for (std::uint32_t width : {1u, 7u}) {
          for (std::uint32_t rowsPerStrip : {0u, 5u, 16u}) {
            cases.push_back(MakeCase(kind, scheme, seed % 2 ? BE : LE, rowsPerStrip, width, height,
                                     Content::kPhoto, seed, true));
            ++seed;
          }
        }
      }
    }
  }
  // RowsPerStrip 2^32 - 1, libtiff's "one strip whatever the height", as a LONG: the importer
  // keeps its low 16 bits (65535), which still covers the image.
  for (const Scheme& scheme : {kNone, kLzw}) {
    cases.push_back(
        MakeCase(kinds[1], scheme, BE, 4294967295u, 7, 33, Content::kPhoto, seed++, true));
  }
  return cases;
}

class DiffShapes : public ::testing::TestWithParam<DiffCase> {};

TEST_P(DiffShapes, FrameEqualsLibtiffSamples) {
  ImportMatchesOracle("shapes", GetParam().name, GetParam().fixture);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DiffShapes, ::testing::ValuesIn(ShapeCases()),
                         [](const auto& tp) { return tp.param.name; });

// --- Wide rows: runs longer than 63 pixels (T.4 make-up codes), than 1728 (the extended
// make-up codes, 2560 the longest) and several make-up codes in one run; PackBits runs and
// literals cut at 128 bytes; long LZW strings.

std::vector<DiffCase> WideRowCases() {
  const Kind kinds[] = {{"bilevel_miniswhite", 1, 1, kPhotometricMinIsWhite},
                        {"bilevel_minisblack", 1, 1, kPhotometricMinIsBlack},
                        {"grey8_minisblack", 8, 1, kPhotometricMinIsBlack},
                        {"rgba8", 8, 4, kPhotometricRgb},
                        {"rgb16", 16, 3, kPhotometricRgb}};
  const Scheme lzwPredictor{"lzw_predictor", kCompressionLzw, 2};
  std::vector<DiffCase> cases;
  std::uint32_t seed = 6000;
  for (const Kind& kind : kinds) {
    for (const Scheme& scheme : {kNone, kRle, kLzw, lzwPredictor, kPackBits}) {
      if (scheme.compression == kCompressionCcittRle && kind.bits != 1) continue;
      if (scheme.predictor == 2 && kind.bits != 8) continue;
      for (std::uint32_t width : {64u, 200u, 1728u, 2561u, 5120u}) {
        for (Content content : {Content::kGraphics, Content::kPhoto}) {
          cases.push_back(
              MakeCase(kind, scheme, seed % 2 ? BE : LE, 4, width, 6, content, seed, true));
          ++seed;
        }
      }
    }
  }
  return cases;
}

class DiffWideRows : public ::testing::TestWithParam<DiffCase> {};

TEST_P(DiffWideRows, FrameEqualsLibtiffSamples) {
  ImportMatchesOracle("wide rows", GetParam().name, GetParam().fixture);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DiffWideRows, ::testing::ValuesIn(WideRowCases()),
                         [](const auto& tp) { return tp.param.name; });

// --- Layouts that pass the parser and whose 8-bit form the importer chose: 4-bit greyscale
// (v * 17, inverted for photometric 0), 1-bit RGB (each bit 0 or 255), greyscale tagged RGB
// (photometric 2 with one sample, shown like photometric 1) and a 1-bit palette image (1 is
// white, as for photometric 1).

std::vector<DiffCase> ChosenLayoutCases() {
  const Kind kinds[] = {{"grey4_miniswhite", 4, 1, kPhotometricMinIsWhite},
                        {"grey4_minisblack", 4, 1, kPhotometricMinIsBlack},
                        {"rgb1", 1, 3, kPhotometricRgb},
                        {"grey8_tagged_rgb", 8, 1, kPhotometricRgb},
                        {"bilevel_palette", 1, 1, kPhotometricPalette}};
  std::vector<DiffCase> cases;
  std::uint32_t seed = 7000;
  for (const Kind& kind : kinds) {
    for (const Scheme& scheme : {kNone, kLzw, kPackBits}) {
      for (ByteOrder order : {LE, BE}) {
        for (std::uint32_t rowsPerStrip : {0u, 7u}) {
          for (std::uint32_t width : {13u, 16u}) {
            cases.push_back(MakeCase(kind, scheme, order, rowsPerStrip, width, 37,
                                     seed % 2 ? Content::kPhoto : Content::kGraphics, seed));
            ++seed;
          }
        }
      }
    }
  }
  return cases;
}

class DiffChosenLayouts : public ::testing::TestWithParam<DiffCase> {};

TEST_P(DiffChosenLayouts, FrameEqualsLibtiffSamples) {
  ImportMatchesOracle("layouts the importer chose", GetParam().name, GetParam().fixture);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DiffChosenLayouts, ::testing::ValuesIn(ChosenLayoutCases()),
                         [](const auto& tp) { return tp.param.name; });

// --- Palettes in every 16-bit form: v << 8 (all low bytes zero, so the high bytes are kept) and
// 8-bit values in 16-bit fields (kept as they are). The matrix covers v * 257.

std::vector<DiffCase> PaletteCases() {
  const Kind kinds[] = {{"palette4", 4, 1, kPhotometricPalette},
                        {"palette8", 8, 1, kPhotometricPalette}};
  std::vector<DiffCase> cases;
  for (const Kind& kind : kinds) {
    for (ColorMapStyle style : {ColorMapStyle::kHighByte, ColorMapStyle::kEightBit}) {
      for (ByteOrder order : {LE, BE}) {
        for (const Scheme& scheme : {kNone, kLzw}) {
          DiffCase c = MakeCase(kind, scheme, order, 7, 13, 37, Content::kPhoto, 11);
          c.fixture.colorMap = style;
          c.name += style == ColorMapStyle::kHighByte ? "_map_high_bytes" : "_map_eight_bit";
          cases.push_back(c);
        }
      }
    }
  }
  return cases;
}

class DiffPalettes : public ::testing::TestWithParam<DiffCase> {};

TEST_P(DiffPalettes, FrameEqualsLibtiffSamples) {
  ImportMatchesOracle("palette forms", GetParam().name, GetParam().fixture);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DiffPalettes, ::testing::ValuesIn(PaletteCases()),
                         [](const auto& tp) { return tp.param.name; });

// --- A map of random 16-bit values: every low byte is noise, so the frame must show the high
// bytes, the colours libtiff itself gives such a file. Compared, in both pixel formats, with the
// oracle's samples and with libtiff's own RGBA reading of the file (TIFFReadRGBAImageOriented),
// which does not go through the oracle's palette reduction.

std::vector<DiffCase> RandomMapCases() {
  const Kind kinds[] = {{"palette4", 4, 1, kPhotometricPalette},
                        {"palette8", 8, 1, kPhotometricPalette}};
  std::vector<DiffCase> cases;
  std::uint32_t seed = 9500;
  for (const Kind& kind : kinds) {
    for (ByteOrder order : {LE, BE}) {
      for (const Scheme& scheme : {kNone, kLzw}) {
        DiffCase c = MakeCase(kind, scheme, order, 7, 13, 37, Content::kPhoto, seed++);
        c.fixture.colorMap = ColorMapStyle::kRandom16;
        c.name += "_map_random16";
        cases.push_back(c);
      }
    }
  }
  return cases;
}

// What libtiff's RGBA reader makes of the file, as "bgra" pixels top row first.
std::vector<std::uint8_t> LibtiffRgbaAsBgra(const std::string& path, std::string* error) {
  std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(path.c_str(), "r"), TIFFClose);
  std::uint32_t width = 0, height = 0;
  if (!tif || !TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height)) {
    *error = "libtiff cannot open " + path;
    return {};
  }
  std::vector<std::uint32_t> raster(std::size_t{width} * height);
  if (!TIFFReadRGBAImageOriented(tif.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 0)) {
    *error = "TIFFReadRGBAImageOriented failed";
    return {};
  }
  std::vector<std::uint8_t> bgra;
  for (const std::uint32_t p : raster) {
    bgra.insert(bgra.end(),
                {static_cast<std::uint8_t>(TIFFGetB(p)), static_cast<std::uint8_t>(TIFFGetG(p)),
                 static_cast<std::uint8_t>(TIFFGetR(p)), static_cast<std::uint8_t>(TIFFGetA(p))});
  }
  return bgra;
}

// The same pixels as "Bgra": each 8-bit value u becomes (u * 32768 + 127) / 255, native order.
std::vector<std::uint8_t> Bgra8ToBgra16(const std::vector<std::uint8_t>& bgra) {
  std::vector<std::uint8_t> out(bgra.size() * 2);
  for (std::size_t i = 0; i < bgra.size(); ++i) {
    const auto v = static_cast<std::uint16_t>((std::uint32_t{bgra[i]} * 32768u + 127u) / 255u);
    std::memcpy(out.data() + 2 * i, &v, 2);
  }
  return out;
}

class DiffRandomMaps : public ::testing::TestWithParam<DiffCase> {};

TEST_P(DiffRandomMaps, FrameShowsTheHighBytesAsLibtiffDoes) {
  const DiffCase& c = GetParam();
  const std::string path = DiffEnvironment::FixturePath(c.name + "_rgba");
  std::string error;
  ASSERT_TRUE(WriteTiff(path, c.fixture, &error)) << error;
  const std::vector<std::uint8_t> libtiff = LibtiffRgbaAsBgra(path, &error);
  ASSERT_FALSE(libtiff.empty()) << error;
  for (const std::uint32_t format : {kPixelFormatBgra8, kPixelFormatBgra16}) {
    const bool eightBit = format == kPixelFormatBgra8;
    SCOPED_TRACE(eightBit ? "bgra" : "Bgra");
    ImportMatchesOracle("random 16-bit maps", c.name + (eightBit ? "" : "_Bgra"), c.fixture,
                        format);
    const ImportRun run = RunImport(*DiffEnvironment::plugin(), path, format);
    ASSERT_EQ(run.importResult, 0);
    const std::string difference = DescribeFrameDifference(
        run.pixels, eightBit ? libtiff : Bgra8ToBgra16(libtiff), c.fixture.width, eightBit ? 4 : 8);
    EXPECT_TRUE(difference.empty()) << "against libtiff's RGBA reading: " << difference;
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DiffRandomMaps, ::testing::ValuesIn(RandomMapCases()),
                         [](const auto& tp) { return tp.param.name; });

// --- The predictor beyond LZW. The importer undoes predictor 2 on every compressed strip of
// 8-bit samples (PackBits included), ignores it on uncompressed strips, and fails the import
// (result 1) on compressed strips of any other depth. libtiff applies it to LZW only; the
// oracle undoes PackBits differencing itself and expects the failures.

std::vector<DiffCase> PredictorCases() {
  const Kind eightBit[] = {{"grey8_miniswhite", 8, 1, kPhotometricMinIsWhite},
                           {"palette8", 8, 1, kPhotometricPalette},
                           {"rgb8", 8, 3, kPhotometricRgb},
                           {"rgba8", 8, 4, kPhotometricRgb}};
  const Scheme packBitsPredictor{"packbits_predictor", kCompressionPackBits, 2};
  const Scheme nonePredictor{"none_predictor", kCompressionNone, 2};
  std::vector<DiffCase> cases;
  std::uint32_t seed = 9000;
  for (const Kind& kind : eightBit) {
    for (ByteOrder order : {LE, BE}) {
      for (std::uint32_t rowsPerStrip : {1u, 7u, 0u}) {
        cases.push_back(MakeCase(kind, packBitsPredictor, order, rowsPerStrip, 13, 37,
                                 Content::kPhoto, seed++));
      }
      cases.push_back(MakeCase(kind, nonePredictor, order, 7, 16, 37, Content::kPhoto, seed++));
    }
  }
  // Compressed strips whose samples are not 8-bit: the import fails.
  const Scheme lzwPredictor{"lzw_predictor", kCompressionLzw, 2};
  const Scheme rlePredictor{"rle_predictor", kCompressionCcittRle, 2};
  cases.push_back(MakeCase({"rgb16", 16, 3, kPhotometricRgb}, lzwPredictor, LE, 7, 13, 37,
                           Content::kPhoto, seed++));
  cases.push_back(MakeCase({"rgba16", 16, 4, kPhotometricRgb}, lzwPredictor, BE, 0, 13, 37,
                           Content::kPhoto, seed++));
  cases.push_back(MakeCase({"rgb16", 16, 3, kPhotometricRgb}, packBitsPredictor, BE, 7, 13, 37,
                           Content::kPhoto, seed++));
  cases.push_back(MakeCase({"bilevel_miniswhite", 1, 1, kPhotometricMinIsWhite}, rlePredictor, LE,
                           7, 13, 37, Content::kGraphics, seed++));
  // Uncompressed 16-bit strips ignore the tag like any other uncompressed strip.
  cases.push_back(MakeCase({"rgb16", 16, 3, kPhotometricRgb}, nonePredictor, BE, 7, 13, 37,
                           Content::kPhoto, seed++));
  return cases;
}

class DiffPredictor : public ::testing::TestWithParam<DiffCase> {};

TEST_P(DiffPredictor, ImportFollowsTheImportersPredictorRule) {
  ImportMatchesOracle("predictor beyond LZW", GetParam().name, GetParam().fixture);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DiffPredictor, ::testing::ValuesIn(PredictorCases()),
                         [](const auto& tp) { return tp.param.name; });

}  // namespace
}  // namespace corvelle::oracle
