// Decoding of directory entries and the single-number value readers.
#include "tiff/tiff_entry.h"

namespace corvelle::tiff {

// Splits 12 raw bytes into an entry and reads single numbers from it; the value bytes stay in file
// order until a reader has checked the type, which decides whether two or four of them count.
DirectoryEntry DecodeEntry(const std::uint8_t* bytes, FileByteOrder order) {
  DirectoryEntry entry;
  entry.tag = order.U16(bytes);
  entry.type = order.U16(bytes + 2);
  entry.count = order.U32(bytes + 4);
  for (std::size_t i = 0; i < entry.value.size(); ++i) entry.value[i] = bytes[8 + i];
  return entry;
}

bool ReadEntryShortOrLong(const DirectoryEntry& entry, std::uint16_t* field, FileByteOrder order,
                          WideLong wide) {
  if (entry.count != 1) return false;
  if (entry.type == kTypeShort) {
    *field = entry.ShortAt(0, order);
    return true;
  }
  if (entry.type != kTypeLong) return false;
  const std::uint32_t value = entry.Long(order);
  // 65535 still fits and takes the plain store below; 70000 is refused or becomes 65535, where a
  // bare cast would wrap it to 4464.
  if (value > 0xFFFFu) {
    if (wide == WideLong::kRefuse) return false;
    *field = 0xFFFF;
    return true;
  }
  *field = static_cast<std::uint16_t>(value);
  return true;
}

bool ReadEntryShort(const DirectoryEntry& entry, std::uint16_t* field, FileByteOrder order) {
  // A LONG is refused even if its number would fit. Big-endian value bytes 00 08 00 00 give 8, the
  // last two being ignored.
  if (entry.type != kTypeShort || entry.count != 1) return false;
  *field = entry.ShortAt(0, order);
  return true;
}

}  // namespace corvelle::tiff
