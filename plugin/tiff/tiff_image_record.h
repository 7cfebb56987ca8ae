// TiffImageRecord: the per-file image description the host keeps in a memory handle.
//
// Its layout is fixed byte for byte: the host stores the block between calls and hands it back
// when it reopens a file. All fields are native little-endian, whatever the file's byte order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "facts/tiff_numbers.h"

namespace corvelle::tiff {

struct StripEntry {
  std::uint32_t byteCount;  // bytes of the strip's (compressed) data in the file
  std::uint32_t offset;     // file offset of the strip's first byte
};
static_assert(sizeof(StripEntry) == 8);
static_assert(offsetof(StripEntry, byteCount) == 0);
static_assert(offsetof(StripEntry, offset) == 4);

inline constexpr std::size_t kPaletteSize = 768;  // red 0..255, green 256..511, blue 512..767

struct TiffImageRecord {
  std::uint16_t height;               // 0: image rows (ImageLength)
  std::uint16_t width;                // 2: pixels per row (ImageWidth)
  std::uint32_t hostIdentifier;       // 4: written by open, passed to the frame cache
  std::uint32_t rowBytes;             // 8: (samples * bits * width + 7) / 8
  std::uint16_t rowsPerStrip;         // 12
  std::uint16_t compression;          // 14: 1, 2, 5 or 32773
  std::uint16_t predictor;            // 16: 1 or 2
  std::uint16_t photometric;          // 18: 0 to 3
  std::uint16_t planarConfiguration;  // 20: always 1 when stored
  std::uint16_t bitsPerSample;        // 22
  std::uint16_t samplesPerPixel;      // 24
  std::uint16_t byteOrder;            // 26: 1 "II", 2 "MM"
  std::uint8_t palette[kPaletteSize];  // 28: colour map reduced to 8 bits
  std::int16_t stripCount;            // 796: 0 (no table) or 1 to 32767
  std::uint16_t reserved;             // 798: neither written nor read
  StripEntry strips[1];               // 800: stripCount entries (room for one at least)
};

static_assert(offsetof(TiffImageRecord, height) == 0);
static_assert(offsetof(TiffImageRecord, width) == 2);
static_assert(offsetof(TiffImageRecord, hostIdentifier) == 4);
static_assert(offsetof(TiffImageRecord, rowBytes) == 8);
static_assert(offsetof(TiffImageRecord, rowsPerStrip) == 12);
static_assert(offsetof(TiffImageRecord, compression) == 14);
static_assert(offsetof(TiffImageRecord, predictor) == 16);
static_assert(offsetof(TiffImageRecord, photometric) == 18);
static_assert(offsetof(TiffImageRecord, planarConfiguration) == 20);
static_assert(offsetof(TiffImageRecord, bitsPerSample) == 22);
static_assert(offsetof(TiffImageRecord, samplesPerPixel) == 24);
static_assert(offsetof(TiffImageRecord, byteOrder) == 26);
static_assert(offsetof(TiffImageRecord, palette) == 28);
static_assert(offsetof(TiffImageRecord, stripCount) == 796);
static_assert(offsetof(TiffImageRecord, reserved) == 798);
static_assert(offsetof(TiffImageRecord, strips) == 800);
static_assert(sizeof(TiffImageRecord) == 808);

inline constexpr std::size_t kRecordHeadSize = offsetof(TiffImageRecord, strips);  // 800

// The first block the parser allocates: the head and one strip entry.
inline constexpr std::size_t kInitialRecordSize = sizeof(TiffImageRecord);  // 808

// The block that holds `stripCount` strips: 800 + 8 * stripCount, and never less than 808.
constexpr std::size_t RecordSizeForStrips(std::int32_t stripCount) {
  return stripCount > 1 ? kRecordHeadSize + sizeof(StripEntry) * static_cast<std::size_t>(stripCount)
                        : kInitialRecordSize;
}
static_assert(RecordSizeForStrips(0) == 808 && RecordSizeForStrips(1) == 808);
static_assert(RecordSizeForStrips(5) == 840);

// Byte orders as stored in `byteOrder`.
inline constexpr std::uint16_t kByteOrderIntel = 1;
inline constexpr std::uint16_t kByteOrderMotorola = 2;

}  // namespace corvelle::tiff
