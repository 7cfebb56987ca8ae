// Directory entries of a TIFF file and the value readers for single-number tags.
//
// A TIFF 6.0 directory entry is 12 bytes: tag (2), field type (2), count (4) and a 4-byte value
// field that holds the values when they fit, packed from its first byte, or else their offset.
// Every quantity is in the file's byte order ("II" little-endian, "MM" big-endian).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "facts/tiff_numbers.h"

namespace corvelle::tiff {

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
