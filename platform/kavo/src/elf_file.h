// Reads one named section from an ELF shared library file without loading it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Kavo::detail {

enum class ElfSectionResult {
  kFound,     // *data holds the section's bytes
  kNotFound,  // a valid shared library without that section
  kError,     // the file cannot be read, is not ELF, not a shared library, or is malformed
};

// Reads the section `name` of the little-endian ELF (32- or 64-bit) shared library at `path`
// (UTF-8). Every offset and size read from the file is checked against the file's size.
ElfSectionResult ReadElfSection(const std::string& path, const std::string& name,
                                std::vector<std::uint8_t>* data, std::string* error);

}  // namespace Kavo::detail
