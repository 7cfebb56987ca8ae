// The differential matrix: fixtures written with libtiff for every supported compression,
// pixel kind, byte order, strip layout and an odd and an even width, imported through
// xImportEntry (selectors 39, 45, 27, 47, 9) and compared byte for byte with the frame derived
// from libtiff's decoded samples.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diff_support.h"

namespace corvelle::oracle {
namespace {

// The pixel kinds the importer converts (TIFF 6.0 bilevel, greyscale, palette and RGB images).
constexpr Kind kKinds[] = {
    {"bilevel_miniswhite", 1, 1, kPhotometricMinIsWhite},
    {"bilevel_minisblack", 1, 1, kPhotometricMinIsBlack},
    {"palette4", 4, 1, kPhotometricPalette},
    {"grey8_miniswhite", 8, 1, kPhotometricMinIsWhite},
    {"grey8_minisblack", 8, 1, kPhotometricMinIsBlack},
    {"palette8", 8, 1, kPhotometricPalette},
    {"rgb8", 8, 3, kPhotometricRgb},
    {"rgba8", 8, 4, kPhotometricRgb},
    {"grey16_miniswhite", 16, 1, kPhotometricMinIsWhite},
    {"grey16_minisblack", 16, 1, kPhotometricMinIsBlack},
    {"rgb16", 16, 3, kPhotometricRgb},
    {"rgba16", 16, 4, kPhotometricRgb},
};

constexpr Scheme kSchemes[] = {
    {"none", kCompressionNone, 1},
    {"rle", kCompressionCcittRle, 1},  // CCITT 1-D Modified Huffman: bilevel only
    {"lzw", kCompressionLzw, 1},
    {"lzw_predictor", kCompressionLzw, 2},  // horizontal differencing: 8-bit samples only
    {"packbits", kCompressionPackBits, 1},
};

bool Applies(const Scheme& scheme, const Kind& kind) {
  if (scheme.compression == kCompressionCcittRle) return kind.bits == 1 && kind.samples == 1;
  if (scheme.predictor == 2) return kind.bits == 8;
  return true;
}

// Rows per strip: one row, a count that divides nothing, exactly one band, one band and a row,
// and the whole image in one strip (0). With 37 rows every layout ends in a short strip.
constexpr std::uint32_t kRowsPerStrip[] = {1, 7, 16, 17, 0};
constexpr std::uint32_t kWidths[] = {13, 16};
constexpr std::uint32_t kHeight = 37;

std::vector<DiffCase> MatrixCases() {
  std::vector<DiffCase> cases;
  std::uint32_t seed = 1;
  for (const Scheme& scheme : kSchemes) {
    for (const Kind& kind : kKinds) {
      if (!Applies(scheme, kind)) continue;
      for (ByteOrder order : {ByteOrder::kLittleEndian, ByteOrder::kBigEndian}) {
        for (std::uint32_t rowsPerStrip : kRowsPerStrip) {
          for (std::uint32_t width : kWidths) {
            for (Content content : {Content::kPhoto, Content::kGraphics}) {
              DiffCase c =
                  MakeCase(kind, scheme, order, rowsPerStrip, width, kHeight, content, seed++);
              cases.push_back(c);
            }
          }
        }
      }
    }
  }
  return cases;
}

class DiffMatrix : public ::testing::TestWithParam<DiffCase> {};

TEST_P(DiffMatrix, FrameEqualsLibtiffSamples) {
  ImportMatchesOracle("matrix", GetParam().name, GetParam().fixture);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DiffMatrix, ::testing::ValuesIn(MatrixCases()),
                         [](const auto& tp) { return tp.param.name; });

// Every layout that opens, in both pixel formats, whichever the file's depth would name: 1, 3
// or 4 samples of 1, 4 (one sample only), 8 or 16 bits under each photometric interpretation
// 0 to 3 (the photometric of a 3- or 4-sample file changes nothing), except a 16-bit palette
// index, which is not opened. A 16-bit file asked for as "bgra" is rounded to 8 bits, a file of
// 8 bits or less asked for as "Bgra" is widened from its 8-bit form. Both byte orders; a width
// of 13 ends rows inside a byte for the sub-byte layouts, 1031 crosses the conversions' inner
// blocks.
std::vector<DiffCase> EveryLayoutCases() {
  std::vector<DiffCase> cases;
  std::uint32_t seed = 3000;
  for (const std::uint16_t samples : {std::uint16_t{1}, std::uint16_t{3}, std::uint16_t{4}}) {
    for (const std::uint16_t bits :
         {std::uint16_t{1}, std::uint16_t{4}, std::uint16_t{8}, std::uint16_t{16}}) {
      if (bits == 4 && samples != 1) continue;
      for (std::uint16_t photometric = 0; photometric <= 3; ++photometric) {
        if (bits == 16 && samples == 1 && photometric == kPhotometricPalette) continue;
        for (const std::uint32_t format : {kPixelFormatBgra8, kPixelFormatBgra16}) {
          for (const ByteOrder order : {ByteOrder::kLittleEndian, ByteOrder::kBigEndian}) {
            for (const std::uint32_t width : {13u, 1031u}) {
              DiffCase c;
              c.fixture.width = width;
              c.fixture.height = 9;
              c.fixture.bitsPerSample = bits;
              c.fixture.samplesPerPixel = samples;
              c.fixture.photometric = photometric;
              c.fixture.rowsPerStrip = 4;
              c.fixture.byteOrder = order;
              c.fixture.seed = seed++;
              // Built by appending: GCC 12 warns falsely (-Wrestrict) on "s" + std::string in
              // optimised builds.
              c.name = "s";
              c.name += std::to_string(samples);
              c.name += "_b" + std::to_string(bits) + "_ph" + std::to_string(photometric) + "_";
              c.name += format == kPixelFormatBgra8 ? "as_bgra8" : "as_bgra16";
              c.name += order == ByteOrder::kBigEndian ? "_be_w" : "_le_w";
              c.name += std::to_string(width);
              c.pixelFormat = format;
              cases.push_back(c);
            }
          }
        }
      }
    }
  }
  return cases;
}

class DiffEveryLayout : public ::testing::TestWithParam<DiffCase> {};

TEST_P(DiffEveryLayout, FrameEqualsLibtiffSamplesInTheFormatAskedFor) {
  ImportMatchesOracle("every layout in both formats", GetParam().name, GetParam().fixture,
                      GetParam().pixelFormat);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DiffEveryLayout, ::testing::ValuesIn(EveryLayoutCases()),
                         [](const auto& tp) { return tp.param.name; });

}  // namespace
}  // namespace corvelle::oracle
