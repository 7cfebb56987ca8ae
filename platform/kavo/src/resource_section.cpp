// Reads the resource section format described in resource_section.h.
#include "resource_section.h"

#include <cstring>

namespace Kavo::detail {

namespace {

// Turns the bytes of a section into a list of records, and compares a UTF-16 type name with the
// ASCII type such a record holds. ParseResourceSection walks the bytes once, front to back,
// through a Cursor that checks every read and skip against the end, and gives up at the first
// entry that does not fit. The data itself is not copied: a record holds an offset from the start
// of the section, so the caller must keep the bytes to reach it.
constexpr char kMagic[8] = {'K', 'V', 'R', 'S', 'R', 'C', '0', '1'};

// A cursor over the section that refuses to read past its end.
class Cursor {
 public:
  Cursor(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

  std::size_t position() const { return position_; }
  bool Skip(std::size_t count) {
    // Since position_ never exceeds size_, the subtraction cannot wrap, whereas position_ + count
    // could for a huge count. On failure the position stays where it was.
    if (count > size_ - position_) return false;
    position_ += count;
    return true;
  }
  bool ReadU16(std::uint32_t* value) { return ReadLittleEndian(2, value); }
  bool ReadU32(std::uint32_t* value) { return ReadLittleEndian(4, value); }

 private:
  bool ReadLittleEndian(std::size_t width, std::uint32_t* value) {
    if (width > size_ - position_) return false;
    std::uint32_t result = 0;
    for (std::size_t i = 0; i < width; ++i) {
      // The bytes 04 01 give 0x04 | 0x01 << 8 = 0x0104, or 260, whatever the byte order of the
      // host.
      result |= static_cast<std::uint32_t>(bytes_[position_ + i]) << (8 * i);
    }
    position_ += width;
    *value = result;
    return true;
  }

  const std::uint8_t* bytes_;
  std::size_t size_;
  std::size_t position_ = 0;
};

bool ValidTypeName(const std::uint8_t* name, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint8_t c = name[i];
    const bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool Fail(std::string* error, const std::string& message) {
  if (error != nullptr) *error = message;
  return false;
}

char16_t FoldCase(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

}  // namespace

bool ParseResourceSection(const std::uint8_t* bytes, std::size_t size,
                          std::vector<SectionResource>* resources, std::string* error) {
  // Cleared before any check, so old entries never survive. After a failure the list still holds
  // the resources read before the bad entry.
  resources->clear();
  if (bytes == nullptr || size < sizeof kMagic || std::memcmp(bytes, kMagic, sizeof kMagic) != 0) {
    return Fail(error, "the resource section does not start with its magic");
  }
  Cursor cursor(bytes, size);
  cursor.Skip(sizeof kMagic);
  std::uint32_t count = 0;
  if (!cursor.ReadU32(&count)) return Fail(error, "the resource section has no count");
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t nameLength = 0;
    if (!cursor.ReadU16(&nameLength) || nameLength == 0 || nameLength > 255) {
      return Fail(error, "resource " + std::to_string(i) + " has no valid type name length");
    }
    const std::size_t nameAt = cursor.position();
    // Skip has to come first: it proves that the name lies inside the section before ValidTypeName
    // reads it.
    if (!cursor.Skip(nameLength) || !ValidTypeName(bytes + nameAt, nameLength)) {
      return Fail(error, "resource " + std::to_string(i) + " has no valid type name");
    }
    std::uint32_t id = 0;
    std::uint32_t dataSize = 0;
    if (!cursor.ReadU32(&id) || !cursor.ReadU32(&dataSize)) {
      return Fail(error, "resource " + std::to_string(i) + " is cut short");
    }
    const std::size_t dataAt = cursor.position();
    if (!cursor.Skip(dataSize)) {
      return Fail(error, "the data of resource " + std::to_string(i) + " runs past the section");
    }
    SectionResource resource;
    resource.type.assign(reinterpret_cast<const char*>(bytes + nameAt), nameLength);
    // The same 32 bits read as signed, so a stored 0xFFFFFFFF becomes -1.
    resource.id = static_cast<std::int32_t>(id);
    resource.offset = dataAt;
    resource.size = dataSize;
    resources->push_back(std::move(resource));
  }
  return true;
}

bool ResourceTypeMatches(const char16_t* type, const std::string& name) {
  if (type == nullptr) return false;
  std::size_t i = 0;
  for (; i < name.size(); ++i) {
    // Stopping here keeps the loop from reading past the end of a type shorter than the name.
    if (type[i] == 0) return false;
    if (FoldCase(type[i]) != FoldCase(static_cast<char16_t>(name[i]))) return false;
  }
  // The type must end where the name does: "TEXTS" agrees with "TEXT" for four units, but type[4]
  // is 'S', so they do not match.
  return type[i] == 0;
}

}  // namespace Kavo::detail
