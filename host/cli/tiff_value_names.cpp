// Names of TIFF field values and of other file formats, for corvelle-host's lines about files.
#include "cli/tiff_value_names.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "facts/tiff_numbers.h"

namespace corvelle::cli {

namespace {

// Turns numbers found in a TIFF file, and the first bytes of a file that is no TIFF, into short
// English text for messages. The functions for compression, photometric, field type and tag each
// hold a constant table and look it up through one shared search, which answers with an empty
// string when nothing matches. Two of them pass that empty string on to the caller; the field type
// and tag functions replace it with the number. Nothing is kept between calls, so they can be
// called in any order.
std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  // Holds the longest piece exactly: a space, two hex digits and the terminating zero. A longer
  // format needs a larger array, or snprintf cuts the text short.
  char byte[4];
  for (const std::uint8_t b : bytes) {
    // Text is empty only for the first byte, so spaces fall between bytes and never in front: FF
    // D8 gives "FF D8".
    std::snprintf(byte, sizeof byte, text.empty() ? "%02X" : " %02X", b);
    text += byte;
  }
  return text;
}

struct ValueName {
  std::uint32_t value;
  const char* name;
};

// Scans in table order, so the first of two entries with the same value would win. Entries need
// not be sorted, but none may have an empty name, as callers take that for "not found".
template <std::size_t N>
std::string NameIn(const std::array<ValueName, N>& names, std::uint32_t value) {
  for (const ValueName& entry : names) {
    if (entry.value == value) return entry.name;
  }
  return {};
}

}  // namespace

std::string NotTiffText(std::span<const std::uint8_t> head) {
  struct Signature {
    std::array<std::uint8_t, 4> bytes;
    // How many of the four bytes count. The zeros that pad shorter signatures are neither compared
    // nor printed, so 42 4D 36 08 matches BMP on two bytes and is shown as "42 4D".
    std::size_t size;
    const char* kind;
  };
  constexpr std::array kSignatures{
      Signature{{0xFF, 0xD8, 0xFF, 0}, 3, "a JPEG file"},
      Signature{{0x89, 'P', 'N', 'G'}, 4, "a PNG file"},
      Signature{{'G', 'I', 'F', '8'}, 4, "a GIF file"},
      Signature{{'B', 'M', 0, 0}, 2, "a BMP file"},
      Signature{{'%', 'P', 'D', 'F'}, 4, "a PDF file"},
      Signature{{'8', 'B', 'P', 'S'}, 4, "a Photoshop file"},
      Signature{{'P', '7', '\n', 0}, 3, "a PAM file"},
  };
  for (const Signature& signature : kSignatures) {
    // The size test must come first: it keeps both the comparison and head.first within the bytes
    // given.
    if (head.size() >= signature.size &&
        std::equal(signature.bytes.begin(), signature.bytes.begin() + signature.size,
                   head.begin())) {
      return "starts with " + Hex(head.first(signature.size)) + ": " + signature.kind +
             ", not a TIFF";
    }
  }
  // Here nothing has checked the length, and first(4) on a shorter span is undefined behaviour, so
  // the caller must pass at least four bytes.
  return "starts with " + Hex(head.first(4)) +
         ": not a TIFF (a TIFF starts with 49 49 2A 00 or 4D 4D 00 2A)";
}

std::string CompressionName(std::uint32_t compression, bool twoDimensional) {
  // Value 3 is settled before the table because its name also depends on the flag, which is
  // ignored for every other value.
  if (compression == 3) return twoDimensional ? "CCITT Group 3 2-D" : "CCITT Group 3 1-D";
  constexpr std::array kNames{
      ValueName{1, "none"},          ValueName{2, "CCITT 1-D"},      ValueName{4, "CCITT Group 4"},
      ValueName{5, "LZW"},           ValueName{6, "old-style JPEG"}, ValueName{7, "JPEG"},
      ValueName{8, "Deflate"},       ValueName{32773, "PackBits"},   ValueName{32946, "Deflate"},
      ValueName{34661, "JBIG"},      ValueName{34676, "SGI LogL"},   ValueName{34677, "SGI LogLuv"},
      ValueName{34712, "JPEG 2000"}, ValueName{34887, "LERC"},       ValueName{34925, "LZMA"},
      ValueName{50000, "Zstandard"}, ValueName{50001, "WebP"},       ValueName{52546, "JPEG XL"},
  };
  return NameIn(kNames, compression);
}

std::string PhotometricName(std::uint32_t photometric) {
  constexpr std::array kNames{
      ValueName{4, "transparency mask"},
      ValueName{5, "separated, CMYK"},
      ValueName{6, "YCbCr"},
      ValueName{8, "CIE L*a*b*"},
      ValueName{9, "ICC L*a*b*"},
      ValueName{10, "ITU L*a*b*"},
      ValueName{32844, "LogL"},
      ValueName{32845, "LogLuv"},
  };
  return NameIn(kNames, photometric);
}

}  // namespace corvelle::cli

namespace corvelle::cli {

std::string FieldTypeName(std::uint32_t type) {
  constexpr std::array kNames{
      ValueName{1, "BYTE"},       ValueName{2, "ASCII"},    ValueName{3, "SHORT"},
      ValueName{4, "LONG"},       ValueName{5, "RATIONAL"}, ValueName{6, "SBYTE"},
      ValueName{7, "UNDEFINED"},  ValueName{8, "SSHORT"},   ValueName{9, "SLONG"},
      ValueName{10, "SRATIONAL"}, ValueName{11, "FLOAT"},   ValueName{12, "DOUBLE"},
      ValueName{13, "IFD"},       ValueName{16, "LONG8"},
  };
  const std::string name = NameIn(kNames, type);
  // The number stays beside a known name, so 4 gives "LONG (4)", while 14 has no entry and gives
  // "14".
  return name.empty() ? std::to_string(type) : name + " (" + std::to_string(type) + ")";
}

std::string TagName(std::uint16_t tag) {
  constexpr std::array kNames{
      ValueName{tiff::kTagImageWidth, "ImageWidth"},
      ValueName{tiff::kTagImageLength, "ImageLength"},
      ValueName{tiff::kTagBitsPerSample, "BitsPerSample"},
      ValueName{tiff::kTagCompression, "Compression"},
      ValueName{tiff::kTagPhotometricInterpretation, "PhotometricInterpretation"},
      ValueName{tiff::kTagFillOrder, "FillOrder"},
      ValueName{tiff::kTagStripOffsets, "StripOffsets"},
      ValueName{tiff::kTagOrientation, "Orientation"},
      ValueName{tiff::kTagSamplesPerPixel, "SamplesPerPixel"},
      ValueName{tiff::kTagRowsPerStrip, "RowsPerStrip"},
      ValueName{tiff::kTagStripByteCounts, "StripByteCounts"},
      ValueName{tiff::kTagPlanarConfiguration, "PlanarConfiguration"},
      ValueName{tiff::kTagT4Options, "T4Options"},
      ValueName{tiff::kTagPredictor, "Predictor"},
      ValueName{tiff::kTagColorMap, "ColorMap"},
      ValueName{tiff::kTagTileWidth, "TileWidth"},
      ValueName{tiff::kTagTileLength, "TileLength"},
      ValueName{tiff::kTagTileOffsets, "TileOffsets"},
      ValueName{tiff::kTagTileByteCounts, "TileByteCounts"},
      ValueName{tiff::kTagExtraSamples, "ExtraSamples"},
      ValueName{tiff::kTagSampleFormat, "SampleFormat"},
  };
  const std::string name = NameIn(kNames, tag);
  return name.empty() ? "tag " + std::to_string(tag) : name;
}

}  // namespace corvelle::cli
