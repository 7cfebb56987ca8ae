// The resource section of a library file on ELF platforms, and its reader.
//
// On Windows a library's resources are PE resources. Elsewhere cmake/CorvelleResources.cmake
// compiles the same resource script into one section of the library file, named
// ".corvelle_rsrc", so that a host can read the resources from the file without loading the
// library. The section holds, with every number little-endian and nothing aligned:
//
//   8 bytes   the magic "KVRSRC01"
//   u32       the number of resources
//   then per resource:
//     u16     the length of the type name in bytes (1 to 255)
//     bytes   the type name, ASCII letters, digits and '_' (e.g. "TEXT"), not 0-terminated
//     i32     the resource id
//     u32     the size of the data in bytes
//     bytes   the data
//
// Anything after the last resource is ignored (the linker may pad the section).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Kavo::detail {

inline constexpr char kResourceSectionName[] = ".corvelle_rsrc";

// One resource of a section: where its data lies within the section bytes.
struct SectionResource {
  std::string type;
  std::int32_t id = 0;
  std::size_t offset = 0;
  std::uint32_t size = 0;
};

// Parses `size` bytes of a resource section. False with a message in *error when the bytes do
// not hold the format above (a wrong magic, an entry that runs past the end).
bool ParseResourceSection(const std::uint8_t* bytes, std::size_t size,
                          std::vector<SectionResource>* resources, std::string* error);

// Whether `type` (UTF-16, 0-terminated) names the ASCII type `name`; letters compare without
// regard to case, as Windows compares resource type names.
bool ResourceTypeMatches(const char16_t* type, const std::string& name);

}  // namespace Kavo::detail
