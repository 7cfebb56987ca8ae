// Directory entries of a TIFF file and the value readers for single-number tags.
//
// A TIFF 6.0 directory entry is 12 bytes: tag (2), field type (2), count (4) and a 4-byte value
// field that holds the values when they fit, packed from its first byte, or else their offset.
// Every quantity is in the file's byte order ("II" little-endian, "MM" big-endian).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace corvelle::tiff {

inline constexpr std::size_t kEntrySize = 12;
inline constexpr std::uint16_t kTypeShort = 3;  // unsigned 16-bit
inline constexpr std::uint16_t kTypeLong = 4;   // unsigned 32-bit

// Loads of unsigned numbers in the file's byte order.
struct FileByteOrder {
  bool bigEndian = false;

  std::uint16_t U16(const std::uint8_t* bytes) const {
    return bigEndian ? static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1])
                     : static_cast<std::uint16_t>(bytes[1] << 8 | bytes[0]);
  }
  std::uint32_t U32(const std::uint8_t* bytes) const {
    const std::uint32_t b0 = bytes[0], b1 = bytes[1], b2 = bytes[2], b3 = bytes[3];
    return bigEndian ? (b0 << 24 | b1 << 16 | b2 << 8 | b3) : (b3 << 24 | b2 << 16 | b1 << 8 | b0);
  }
};

struct DirectoryEntry {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::array<std::uint8_t, 4> value{};  // the value field as it stands in the file

  // The value field read as the first (index 0) or second (index 1) SHORT, or as one LONG.
  std::uint16_t ShortAt(std::size_t index, FileByteOrder order) const {
    return order.U16(value.data() + 2 * index);
  }
  std::uint32_t Long(FileByteOrder order) const { return order.U32(value.data()); }
};

// Decodes the 12 bytes of one entry: tag, type and count in the file's byte order; the value
// field stays as it is, since its meaning depends on the type.
DirectoryEntry DecodeEntry(const std::uint8_t* bytes, FileByteOrder order);

// What ReadEntryShortOrLong does with a LONG value that does not fit a 16-bit field.
enum class WideLong {
  kRefuse,    // refuse the entry (ImageWidth, ImageLength: the record cannot hold the size)
  kSaturate,  // store 65535 (RowsPerStrip: "at least all the rows there are")
};

// Accepts type SHORT or LONG with count 1 and stores the number in *field; refuses (false,
// *field unchanged) any other type or count, and a LONG above 65535 when `wide` is kRefuse.
[[nodiscard]] bool ReadEntryShortOrLong(const DirectoryEntry& entry, std::uint16_t* field,
                                        FileByteOrder order, WideLong wide);

// Accepts type SHORT with count 1 only.
[[nodiscard]] bool ReadEntryShort(const DirectoryEntry& entry, std::uint16_t* field,
                                  FileByteOrder order);

}  // namespace corvelle::tiff
