// Test TIFF files written with libtiff from a small description: the fixtures of the
// differential tests and the benchmarks.
//
// The content is deterministic (a function of the description and its seed), so a fixture can be
// rebuilt anywhere and its expected frame derived again from what libtiff decodes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvelle::oracle {

// TIFF 6.0 field values, spelt out so that users of this header need no libtiff header.
inline constexpr std::uint16_t kCompressionNone = 1;
inline constexpr std::uint16_t kCompressionCcittRle = 2;  // CCITT 1-D Modified Huffman
inline constexpr std::uint16_t kCompressionLzw = 5;
inline constexpr std::uint16_t kCompressionPackBits = 32773;

inline constexpr std::uint16_t kPhotometricMinIsWhite = 0;
inline constexpr std::uint16_t kPhotometricMinIsBlack = 1;
inline constexpr std::uint16_t kPhotometricRgb = 2;
inline constexpr std::uint16_t kPhotometricPalette = 3;

enum class ByteOrder { kLittleEndian, kBigEndian };

// Photo-like: smooth gradients with noise (long LZW strings are rare, PackBits mostly literals).
// Graphics-like: flat areas and thin lines (long runs and repeated strings).
enum class Content { kPhoto, kGraphics };

// How the 16-bit ColorMap values of a palette fixture are formed from an 8-bit level v.
enum class ColorMapStyle {
  kScaled,    // v * 257: a proper 16-bit map, low bytes equal to v
  kHighByte,  // v << 8: low bytes all zero, so a reader must take the high bytes
  kEightBit,  // v: 8-bit values held in 16-bit fields
  kRandom16,  // a random 16-bit value for every entry (from the seed): full 16-bit precision,
              // noise in every low byte, as a photograph stored as a palette image has
};

struct TiffFixture {
  std::uint32_t width = 13;
  std::uint32_t height = 37;
  std::uint16_t bitsPerSample = 8;
  std::uint16_t samplesPerPixel = 1;
  std::uint16_t photometric = kPhotometricMinIsBlack;
  std::uint16_t compression = kCompressionNone;
  // 2: horizontal differencing. libtiff differences LZW strips; PackBits strips of 8-bit samples
  // are differenced by the writer (libtiff has no predictor for PackBits); in every other case
  // the tag is written and the samples are stored as they are.
  std::uint16_t predictor = 1;
  std::uint32_t rowsPerStrip = 0;  // 0: the whole image in one strip
  ByteOrder byteOrder = ByteOrder::kLittleEndian;
  Content content = Content::kPhoto;
  ColorMapStyle colorMap = ColorMapStyle::kScaled;  // photometric 3 only
  std::uint32_t seed = 1;
};

// Bytes of one row of packed, chunky samples: (samples * bits * width + 7) / 8.
std::uint32_t RowBytes(const TiffFixture& fixture);

// The fixture's samples, rows top first, rows RowBytes() apart: sub-byte samples packed most
// significant bit first, 16-bit samples in this machine's byte order.
std::vector<std::uint8_t> GenerateSamples(const TiffFixture& fixture);

// The fixture's ColorMap: red, green and blue planes of 2^bitsPerSample values each, one after
// the other (TIFF 6.0 order). Empty unless photometric is 3.
std::vector<std::uint16_t> GenerateColorMap(const TiffFixture& fixture);

// Writes the fixture with libtiff. False, with a message in *error when given, if libtiff
// refuses the description or the file cannot be written.
bool WriteTiff(const std::string& path, const TiffFixture& fixture, std::string* error = nullptr);

// A short readable name of the fixture's pixel kind ("rgb16", "palette4", "bilevel_miniswhite").
std::string KindName(const TiffFixture& fixture);

}  // namespace corvelle::oracle
