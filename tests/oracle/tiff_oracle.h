// The differential oracle: the frame that the importer must deliver for a TIFF file, derived from
// the samples that libtiff decodes and the importer's conversion rules written out plainly.
//
// Frames here are TOP ROW FIRST and tightly packed: row y (0 = the image's top row) starts at
// byte y * width * bytesPerPixel. (A host frame keeps its rows bottom-up in memory; the import
// driver reorders them before comparing.)
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace corvelle::oracle {

inline constexpr std::uint32_t kPixelFormatBgra8 = 0x61726762;   // "bgra"
inline constexpr std::uint32_t kPixelFormatBgra16 = 0x61726742;  // "Bgra", 0 to 32768

// What libtiff decodes from a file's first directory, with the fields the importer keeps.
struct DecodedImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t bitsPerSample = 1;
  std::uint16_t samplesPerPixel = 1;
  std::uint16_t photometric = 1;  // 1 when the file has no PhotometricInterpretation
  std::uint16_t compression = 1;
  std::uint16_t predictor = 1;
  std::uint16_t fillOrder = 1;
  std::uint32_t rowBytes = 0;  // (samples * bits * width + 7) / 8
  // The ColorMap reduced to 8 bits as the importer (and libtiff's RGBA reader) reduces it: red
  // at 0..255, green at 256..511, blue at 512..767; the high bytes of the 16-bit values when any
  // value is above 255, else the values as they are. All zero when the file has no ColorMap.
  std::array<std::uint8_t, 768> palette{};
  // Packed samples, rows top first, rowBytes apart; 16-bit samples in this machine's byte order.
  // The horizontal predictor is undone wherever the importer undoes it; FillOrder is ignored,
  // as the importer ignores it (the bytes are taken as stored).
  std::vector<std::uint8_t> samples;
};

// Decodes every strip of the first directory with TIFFReadEncodedStrip (raw samples, no colour
// conversion). False with a message when libtiff cannot open or decode the file, or when it
// is tiled or planar.
bool DecodeWithLibtiff(const std::string& path, DecodedImage* image, std::string* error);

// The conversion rules, applied to decoded samples: the frame top row first.
// "bgra" (4 bytes a pixel: blue, green, red, alpha):
//   3 x 8 bits r, g, b             -> b, g, r, 255 (any photometric)
//   4 x 8 bits r, g, b, a          -> b, g, r, a
//   1 x 8 bits, photometric 3      -> palette blue[i], green[i], red[i], 255
//   1 x 8 bits, photometric 0      -> 255 - v three times, 255
//   1 x 8 bits, photometric 1, 2   -> v three times, 255
//   1 x 4 bits, photometric 3      -> palette of the nibble (high nibble first)
//   1 x 4 bits, photometric 0      -> 255 - 17 v three times, 255
//   1 x 4 bits, photometric 1, 2   -> 17 v three times, 255
//   1 x 1 bit, photometric 0       -> 0: white (255), 1: black (0); alpha 255
//   1 x 1 bit, photometric 1 to 3  -> 1: white, 0: black
//   3 x 1 bit                      -> each bit 0 or 255: b, g, r, 255
//   4 x 1 bit                      -> each bit 0 or 255: b, g, r, a
//   16 bits, each sample v         -> (v + 128) / 257; 3 or 4 samples as for 8 bits (alpha
//                                     255 for 3), 1 sample with photometric 0 to 2 as grey,
//                                     65535 - v first for photometric 0
//   anything else (a 16-bit palette index) -> nothing written: the frame stays all zero
// any other format, in practice "Bgra" (four 16-bit values a pixel, native order):
//   each 16-bit sample v -> (v * 65537 + 65535) >> 17, so 65535 -> 32768
//   3 x 16 bits r, g, b    -> b', g', r', 32768
//   4 x 16 bits r, g, b, a -> b', g', r', a'
//   1 x 16 bits, photometric 0 to 2 -> grey' three times (65535 - v first for photometric 0),
//                                      32768
//   8 bits or less         -> the "bgra" rule's four bytes u, each (u * 32768 + 127) / 255
//   anything else          -> nothing written (all zero)
std::vector<std::uint8_t> ConvertToFrame(const DecodedImage& image, std::uint32_t pixelFormat);

// Bytes per pixel of a host pixel format: 4 for "bgra", 8 for "Bgra", 0 otherwise.
std::uint32_t BytesPerPixel(std::uint32_t pixelFormat);

struct Expectation {
  bool ok = false;  // false: libtiff could not serve as the oracle (see error)
  std::string error;
  // The result selector 47 must give: 0, or 1 (import failed) for a compressed file whose
  // predictor the importer cannot undo (predictor 2 on samples other than 8-bit ones).
  std::int32_t importResult = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t pixelFormat = 0;
  std::vector<std::uint8_t> pixels;  // top row first; empty when importResult is not 0
  DecodedImage image;                // what libtiff decoded
};

// The frame that importing `path` with `pixelFormat` must give.
Expectation ExpectedFrame(const std::string& path, std::uint32_t pixelFormat);

}  // namespace corvelle::oracle
