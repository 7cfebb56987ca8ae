// ELF section lookup by name: file header, section headers, section name table, one section.
#include "elf_file.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace Kavo::detail {

namespace {

constexpr std::uint8_t kElfMagic[4] = {0x7F, 'E', 'L', 'F'};
constexpr std::uint16_t kTypeShared = 3;               // ET_DYN
constexpr std::uint32_t kSectionNoBits = 8;            // SHT_NOBITS: occupies no file space
constexpr std::uint32_t kExtendedIndex = 0xFFFF;       // SHN_XINDEX
// Bounds the memory that ReadContents allocates on the word of a size field in the file.
constexpr std::uint64_t kMaxSectionBytes = 64u << 20;  // far above any resource section

// Lets every early return of ReadElfSection close the file. unique_ptr does not call the deleter
// for null, so a failed fopen never reaches fclose.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Assembles a little-endian number byte by byte, so neither the host's byte order nor alignment
// matters: 34 12 becomes 0x1234. The width may be at most 8.
std::uint64_t Load(const std::uint8_t* bytes, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
  return value;
}

// The fields of the file and section headers that the lookup needs, for either class.
struct Layout {
  std::size_t wordWidth;   // 4 or 8
  std::size_t headerSize;  // file header
  std::size_t shoffAt, shentsizeAt, shnumAt, shstrndxAt;
  std::size_t sectionSize;  // minimum section header size
  // These offsets count from the start of one section header, while the shoffAt group counts from
  // the start of the file. The section's name field is at 0 in both classes and needs no entry.
  std::size_t typeAt, offsetAt, sizeAt, linkAt;
};
// The values follow the field order of Layout, so the two must change together. No header size may
// exceed 64, the size of the buffers the headers are read into.
constexpr Layout kElf32{4, 52, 32, 46, 48, 50, 40, 4, 16, 20, 24};
constexpr Layout kElf64{8, 64, 40, 58, 60, 62, 64, 4, 24, 32, 40};

struct SectionHeader {
  std::uint32_t name;
  std::uint32_t type;
  std::uint64_t offset;
  std::uint64_t size;
  std::uint32_t link;
};

// Borrows the FILE and never closes it, so the handle in ReadElfSection has to outlive the reader.
class ElfReader {
 public:
  ElfReader(std::FILE* file, std::uint64_t fileSize) : file_(file), fileSize_(fileSize) {}

  bool ReadAt(std::uint64_t offset, std::size_t count, std::uint8_t* out) {
    // Subtracting instead of adding keeps huge offsets from wrapping. With a 100-byte file, offset
    // 90 and count 20, 20 > 10 refuses the read. A passing offset also fits in long, because the
    // file size itself came from ftell.
    if (offset > fileSize_ || count > fileSize_ - offset) return false;
    if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) return false;
    return std::fread(out, 1, count, file_) == count;
  }

  // Steps through the table by the file's own entry size but reads just the part this layout
  // knows, so larger entries work too. The multiplication is unchecked here: the caller first
  // proves that the table lies in the file, or asks for index 0.
  bool ReadSection(const Layout& layout, std::uint64_t tableAt, std::size_t entrySize,
                   std::uint64_t index, SectionHeader* header) {
    std::uint8_t bytes[64] = {};
    if (!ReadAt(tableAt + index * entrySize, layout.sectionSize, bytes)) return false;
    header->name = static_cast<std::uint32_t>(Load(bytes, 4));
    header->type = static_cast<std::uint32_t>(Load(bytes + layout.typeAt, 4));
    header->offset = Load(bytes + layout.offsetAt, layout.wordWidth);
    header->size = Load(bytes + layout.sizeAt, layout.wordWidth);
    header->link = static_cast<std::uint32_t>(Load(bytes + layout.linkAt, 4));
    return true;
  }

  bool ReadContents(const SectionHeader& header, std::vector<std::uint8_t>* out) {
    // A NOBITS section states a size but has no bytes in the file, so its offset must not be
    // followed.
    if (header.type == kSectionNoBits || header.size > kMaxSectionBytes) return false;
    // The vector is resized before the read, so after a failure it can hold zeros or partial data,
    // which the caller has to discard. An empty section succeeds without touching the file.
    out->assign(static_cast<std::size_t>(header.size), 0);
    return header.size == 0 || ReadAt(header.offset, out->size(), out->data());
  }

 private:
  std::FILE* file_;
  std::uint64_t fileSize_;
};

ElfSectionResult Fail(std::string* error, const std::string& path, const char* why) {
  if (error != nullptr) *error = path + ": " + why;
  return ElfSectionResult::kError;
}

}  // namespace

// Narrows down in steps: identification bytes, full file header, section table bounds, name table,
// then a linear search. Each step relies on the checks before it. The data is cleared at the start
// and again on a failed read, so it is empty unless the result is kFound.
ElfSectionResult ReadElfSection(const std::string& path, const std::string& name,
                                std::vector<std::uint8_t>* data, std::string* error) {
  data->clear();
  FileHandle file(std::fopen(path.c_str(), "rb"));
  if (!file) return Fail(error, path, "cannot be opened");
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return Fail(error, path, "cannot be read");
  const long end = std::ftell(file.get());
  if (end < 0) return Fail(error, path, "cannot be read");
  ElfReader reader(file.get(), static_cast<std::uint64_t>(end));

  std::uint8_t header[64] = {};
  // The first 16 bytes have the same form in both classes. They have to be read first, because
  // byte 4 decides whether the full header is 52 or 64 bytes long.
  if (!reader.ReadAt(0, 16, header) || std::memcmp(header, kElfMagic, sizeof kElfMagic) != 0) {
    return Fail(error, path, "is not an ELF file");
  }
  if (header[5] != 1) return Fail(error, path, "is not a little-endian ELF file");
  const Layout* layout = header[4] == 1 ? &kElf32 : header[4] == 2 ? &kElf64 : nullptr;
  if (layout == nullptr) return Fail(error, path, "has an unknown ELF class");
  if (!reader.ReadAt(0, layout->headerSize, header)) return Fail(error, path, "is cut short");
  if (Load(header + 16, 2) != kTypeShared) return Fail(error, path, "is not a shared library");

  const std::uint64_t tableAt = Load(header + layout->shoffAt, layout->wordWidth);
  const std::size_t entrySize = static_cast<std::size_t>(Load(header + layout->shentsizeAt, 2));
  std::uint64_t count = Load(header + layout->shnumAt, 2);
  std::uint64_t namesIndex = Load(header + layout->shstrndxAt, 2);
  // Not an error: the caller can tell a library that simply has no sections from a file that could
  // not be read.
  if (tableAt == 0) return ElfSectionResult::kNotFound;  // no section headers at all
  // Also guarantees a nonzero entry size, which the division in the table check below depends on.
  if (entrySize < layout->sectionSize) return Fail(error, path, "has bad section headers");
  SectionHeader first{};
  if (!reader.ReadSection(*layout, tableAt, entrySize, 0, &first)) {
    return Fail(error, path, "has its section headers past the end of the file");
  }
  // Extended numbering: with many sections the real values live in section header 0.
  if (count == 0) count = first.size;
  // The 16-bit field cannot hold large indexes, so 0xFFFF means that the real one is in the link
  // field of header 0.
  if (namesIndex == kExtendedIndex) namesIndex = first.link;
  // The whole table must lie inside the file: a cut-off file is refused, not half read.
  const std::uint64_t fileSize = static_cast<std::uint64_t>(end);
  // Dividing avoids an overflow in count * entrySize. With a 1000-byte file, a table at 360 and
  // 64-byte entries, at most 640 / 64 = 10 sections are accepted.
  if (tableAt > fileSize || count > (fileSize - tableAt) / entrySize) {
    return Fail(error, path, "has its section headers past the end of the file");
  }
  if (namesIndex >= count) return Fail(error, path, "has no section name table");

  SectionHeader namesHeader{};
  std::vector<std::uint8_t> names;
  if (!reader.ReadSection(*layout, tableAt, entrySize, namesIndex, &namesHeader) ||
      !reader.ReadContents(namesHeader, &names)) {
    return Fail(error, path, "has an unreadable section name table");
  }
  // Entry 0 is the reserved null section and is never a match.
  for (std::uint64_t i = 1; i < count; ++i) {
    SectionHeader section{};
    if (!reader.ReadSection(*layout, tableAt, entrySize, i, &section)) {
      return Fail(error, path, "has its section headers past the end of the file");
    }
    // A name offset outside the table skips this section alone; the search goes on.
    if (section.name >= names.size()) continue;
    const char* sectionName = reinterpret_cast<const char*>(names.data()) + section.name;
    const std::size_t room = names.size() - section.name;
    // The last name may lack its terminator, so the length is measured within the room left.
    // Comparing lengths first rules out prefixes, such as ".text" against ".text.hot", and keeps
    // compare inside the table.
    if (strnlen(sectionName, room) != name.size() ||
        name.compare(0, name.size(), sectionName, name.size()) != 0) {
      continue;
    }
    // The first section with the name decides the result; later ones of the same name are not
    // looked at.
    if (!reader.ReadContents(section, data)) {
      data->clear();
      return Fail(error, path, ("has an unreadable section " + name).c_str());
    }
    return ElfSectionResult::kFound;
  }
  return ElfSectionResult::kNotFound;
}

}  // namespace Kavo::detail
