// The numbers of TIFF 6.0 that the importer and corvelle-host's reader of a file both use: the
// header, field types, tags, the values of the fields that decide what is read, the limits of
// what the importer reads, and loads in the file's byte order.
//
// Numbers only: every English name of these values lives in corvelle-host.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvelle::tiff {

// The 8-byte header: "II" or "MM", the version, the first directory's offset.
inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::uint16_t kTiffVersion = 42;     // classic TIFF, the one read
inline constexpr std::uint16_t kBigTiffVersion = 43;  // BigTIFF, not read

// A directory: a 16-bit entry count, 12-byte entries, the next directory's 32-bit offset.
inline constexpr std::size_t kEntrySize = 12;

// Field types.
inline constexpr std::uint16_t kTypeByte = 1;
inline constexpr std::uint16_t kTypeAscii = 2;
inline constexpr std::uint16_t kTypeShort = 3;  // unsigned 16-bit
inline constexpr std::uint16_t kTypeLong = 4;   // unsigned 32-bit
inline constexpr std::uint16_t kTypeRational = 5;
inline constexpr std::uint16_t kTypeSByte = 6;
inline constexpr std::uint16_t kTypeUndefined = 7;
inline constexpr std::uint16_t kTypeSShort = 8;
inline constexpr std::uint16_t kTypeSLong = 9;
inline constexpr std::uint16_t kTypeSRational = 10;
inline constexpr std::uint16_t kTypeFloat = 11;
inline constexpr std::uint16_t kTypeDouble = 12;

// Tags: those the importer applies, and those corvelle-host reads to say what the importer
// does with a file.
enum DirectoryTag : std::uint16_t {
  kTagImageWidth = 256,
  kTagImageLength = 257,
  kTagBitsPerSample = 258,
  kTagCompression = 259,
  kTagPhotometricInterpretation = 262,
  kTagFillOrder = 266,
  kTagStripOffsets = 273,
  kTagOrientation = 274,
  kTagSamplesPerPixel = 277,
  kTagRowsPerStrip = 278,
  kTagStripByteCounts = 279,
  kTagPlanarConfiguration = 284,
  kTagT4Options = 292,
  kTagPredictor = 317,
  kTagColorMap = 320,
  kTagTileWidth = 322,
  kTagTileLength = 323,
  kTagTileOffsets = 324,
  kTagTileByteCounts = 325,
  kTagExtraSamples = 338,
  kTagSampleFormat = 339,
};

// Compression.
inline constexpr std::uint16_t kCompressionNone = 1;
inline constexpr std::uint16_t kCompressionModifiedHuffman = 2;  // CCITT 1-D
inline constexpr std::uint16_t kCompressionLzw = 5;
inline constexpr std::uint16_t kCompressionPackBits = 32773;

// Predictor.
inline constexpr std::uint16_t kPredictorNone = 1;
inline constexpr std::uint16_t kPredictorHorizontal = 2;
inline constexpr std::uint16_t kPredictorFloatingPoint = 3;

// PhotometricInterpretation: the importer reads 0 to 3.
inline constexpr std::uint16_t kPhotometricWhiteIsZero = 0;
inline constexpr std::uint16_t kPhotometricBlackIsZero = 1;
inline constexpr std::uint16_t kPhotometricRgb = 2;
inline constexpr std::uint16_t kPhotometricPalette = 3;

// PlanarConfiguration.
inline constexpr std::uint16_t kPlanarContiguous = 1;
inline constexpr std::uint16_t kPlanarSeparate = 2;

// Fields the importer does not read, at the values that it reads as if they were absent.
inline constexpr std::uint16_t kFillOrderHighBitFirst = 1;  // FillOrder 2: low bit first
inline constexpr std::uint16_t kOrientationTopLeft = 1;
inline constexpr std::uint16_t kSampleFormatUnsigned = 1;  // 2 signed, 3 floating point
inline constexpr std::uint16_t kSampleFormatSigned = 2;
inline constexpr std::uint16_t kSampleFormatFloat = 3;
inline constexpr std::uint16_t kExtraSampleAssociatedAlpha = 1;  // premultiplied

// Limits of what the importer reads.
// A width or height of 65535 is the parser's mark for "not given": such a size is refused.
inline constexpr std::uint16_t kNotSeen = 65535;
// The most strips (the record's strip count is a signed 16-bit field).
inline constexpr std::int32_t kMaxStrips = 32767;
// The predictor is undone on 8-bit samples only; at any other depth a compressed import fails.
inline constexpr std::uint16_t kPredictorBits = 8;
// Uncompressed data is read in chunks of this many rows, across strip boundaries.
inline constexpr std::uint32_t kUncompressedChunkRows = 16;

// Loads of unsigned numbers in the file's byte order.
struct FileByteOrder {
  bool bigEndian = false;

  constexpr std::uint16_t U16(const std::uint8_t* bytes) const {
    return bigEndian ? static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1])
                     : static_cast<std::uint16_t>(bytes[1] << 8 | bytes[0]);
  }
  constexpr std::uint32_t U32(const std::uint8_t* bytes) const {
    const std::uint32_t b0 = bytes[0], b1 = bytes[1], b2 = bytes[2], b3 = bytes[3];
    return bigEndian ? (b0 << 24 | b1 << 16 | b2 << 8 | b3) : (b3 << 24 | b2 << 16 | b1 << 8 | b0);
  }
};

}  // namespace corvelle::tiff
