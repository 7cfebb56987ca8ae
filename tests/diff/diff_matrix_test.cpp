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

// 16-bit files asked for as "bgra": the 8-bit conversion has nothing for 16-bit samples, so the
// import succeeds with the frame as the host created it (all zero).
std::vector<DiffCase> SixteenBitAsEightCases() {
  std::vector<DiffCase> cases;
  for (const Kind& kind : kKinds) {
    if (kind.bits != 16) continue;
    for (const Scheme& scheme : kSchemes) {
      if (!Applies(scheme, kind)) continue;
      for (ByteOrder order : {ByteOrder::kLittleEndian, ByteOrder::kBigEndian}) {
        DiffCase c;
        c.fixture.bitsPerSample = kind.bits;
        c.fixture.samplesPerPixel = kind.samples;
        c.fixture.photometric = kind.photometric;
        c.fixture.compression = scheme.compression;
        c.fixture.rowsPerStrip = 7;
        c.fixture.byteOrder = order;
        c.name = std::string(scheme.name) + "_" + kind.name + "_" +
                 (order == ByteOrder::kBigEndian ? "be" : "le") + "_as_bgra";
        cases.push_back(c);
      }
    }
  }
  return cases;
}

class DiffSixteenBitAsBgra : public ::testing::TestWithParam<DiffCase> {};

TEST_P(DiffSixteenBitAsBgra, FrameStaysAsCreated) {
  ImportMatchesOracle("16-bit asked as bgra", GetParam().name, GetParam().fixture,
                      kPixelFormatBgra8);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DiffSixteenBitAsBgra,
                         ::testing::ValuesIn(SixteenBitAsEightCases()),
                         [](const auto& tp) { return tp.param.name; });

}  // namespace
}  // namespace corvelle::oracle
