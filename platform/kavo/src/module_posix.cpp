// Kavo::Module on ELF platforms: resources come from the library file's resource section, which
// is read from the file on first use (the library's code is never asked for them).
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>

#include "elf_file.h"
#include "kavo/kavo.h"
#include "module_internal.h"
#include "resource_section.h"

namespace Kavo {

namespace detail {

std::string LibraryPath(void* instance) {
  Dl_info info{};
  if (instance == nullptr || ::dladdr(instance, &info) == 0 || info.dli_fname == nullptr) {
    return std::string();
  }
  // An absolute path, so that a later change of the working directory does not lose the file.
  char resolved[PATH_MAX];
  if (::realpath(info.dli_fname, resolved) != nullptr) return std::string(resolved);
  return std::string(info.dli_fname);
}

namespace {

// Finds resource `id` of `type` in a section; null when absent or the section is malformed.
const std::uint8_t* FindInSection(const std::vector<std::uint8_t>& section, std::int32_t id,
                                  const char16_t* type, std::uint32_t* size) {
  std::vector<SectionResource> resources;
  if (section.empty() ||
      !ParseResourceSection(section.data(), section.size(), &resources, nullptr)) {
    return nullptr;
  }
  for (const SectionResource& resource : resources) {
    if (resource.id == id && ResourceTypeMatches(type, resource.type)) {
      *size = resource.size;
      return section.data() + resource.offset;
    }
  }
  return nullptr;
}

}  // namespace
}  // namespace detail

const void* Module::LoadResource(std::int32_t id, const char16_t* type, std::int32_t* size) {
  if (size != nullptr) *size = 0;
  if (!sectionRead_) {
    // A failed read is tried again on the next call; a library without the section is final.
    const detail::ElfSectionResult result =
        detail::ReadElfSection(path_, detail::kResourceSectionName, &section_, nullptr);
    sectionRead_ = result != detail::ElfSectionResult::kError;
  }
  std::uint32_t found = 0;
  const std::uint8_t* data = detail::FindInSection(section_, id, type, &found);
  if (data == nullptr || found > static_cast<std::uint32_t>(INT32_MAX)) return nullptr;
  loaded_.push_back(data);
  if (size != nullptr) *size = static_cast<std::int32_t>(found);
  return data;
}

bool Module::HasResource(std::int32_t id, const char16_t* type) const {
  std::uint32_t size = 0;
  if (sectionRead_) return detail::FindInSection(section_, id, type, &size) != nullptr;
  std::vector<std::uint8_t> section;
  detail::ReadElfSection(path_, detail::kResourceSectionName, &section, nullptr);
  return detail::FindInSection(section, id, type, &size) != nullptr;
}

std::vector<ResourceData> ScanLibraryResources(const std::string& utf8Path, std::string* error) {
  std::string message;
  std::vector<ResourceData> out;
  std::vector<std::uint8_t> section;
  const detail::ElfSectionResult result =
      detail::ReadElfSection(utf8Path, detail::kResourceSectionName, &section, &message);
  std::vector<detail::SectionResource> resources;
  if (result == detail::ElfSectionResult::kFound &&
      detail::ParseResourceSection(section.data(), section.size(), &resources, &message)) {
    for (const detail::SectionResource& resource : resources) {
      const auto* begin = section.data() + resource.offset;
      out.push_back(ResourceData{resource.type, resource.id,
                                 std::vector<std::uint8_t>(begin, begin + resource.size)});
    }
    std::sort(out.begin(), out.end(), [](const ResourceData& a, const ResourceData& b) {
      return a.type != b.type ? a.type < b.type : a.id < b.id;
    });
  } else if (result == detail::ElfSectionResult::kFound) {
    message = utf8Path + ": " + message;
  }
  if (error != nullptr) *error = message;
  return out;
}

}  // namespace Kavo
