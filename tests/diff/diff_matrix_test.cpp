// The differential matrix: fixtures written with libtiff for every supported compression,
// pixel kind, byte order, strip layout and an odd and an even width, imported through
// xImportEntry (selectors 39, 45, 27, 47, 9) and compared byte for byte with the frame derived
// from libtiff's decoded samples.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "diff_support.h"

namespace corvelle::oracle {
namespace {

// Registered before main runs (GoogleTest takes ownership).
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new DiffEnvironment);

struct Kind {
  const char* name;
  std::uint16_t bits, samples, photometric;
};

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
    {"rgb16", 16, 3, kPhotometricRgb},
    {"rgba16", 16, 4, kPhotometricRgb},
};

struct Scheme {
  const char* name;
  std::uint16_t compression, predictor;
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

struct DiffCase {
  std::string name;
  FixtureSpec spec;
};

void PrintTo(const DiffCase& c, std::ostream* out) { *out << c.name; }

std::string StripName(std::uint32_t rowsPerStrip) {
  return rowsPerStrip == 0 ? "onestrip" : "rps" + std::to_string(rowsPerStrip);
}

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
              DiffCase c;
              c.spec.width = width;
              c.spec.height = kHeight;
              c.spec.bitsPerSample = kind.bits;
              c.spec.samplesPerPixel = kind.samples;
              c.spec.photometric = kind.photometric;
              c.spec.compression = scheme.compression;
              c.spec.predictor = scheme.predictor;
              c.spec.rowsPerStrip = rowsPerStrip;
              c.spec.byteOrder = order;
              c.spec.content = content;
              c.spec.seed = seed++;
              c.name = std::string(scheme.name) + "_" + kind.name + "_" +
                       (order == ByteOrder::kBigEndian ? "be" : "le") + "_" +
                       StripName(rowsPerStrip) + "_w" + std::to_string(width) + "_" +
                       (content == Content::kPhoto ? "photo" : "graphics");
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
  ImportMatchesOracle("matrix", GetParam().name, GetParam().spec);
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
        c.spec.bitsPerSample = kind.bits;
        c.spec.samplesPerPixel = kind.samples;
        c.spec.photometric = kind.photometric;
        c.spec.compression = scheme.compression;
        c.spec.rowsPerStrip = 7;
        c.spec.byteOrder = order;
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
  ImportMatchesOracle("16-bit asked as bgra", GetParam().name, GetParam().spec,
                      kPixelFormatBgra8);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DiffSixteenBitAsBgra,
                         ::testing::ValuesIn(SixteenBitAsEightCases()),
                         [](const auto& tp) { return tp.param.name; });

}  // namespace
}  // namespace corvelle::oracle
