// Selector 14: registers the TIFF file type (type code, flags, names, extensions).
#include <cstdint>
#include <cstring>

#include "boundary/host_block.h"
#include "entry/handlers.h"
#include "entry/localized_text.h"
#include "entry/module_object.h"
#include "lunetta/lunetta.h"

namespace corvelle::entry {

namespace {

// The format record, host-owned and byte-packed.
constexpr std::size_t kFileType = 0;
constexpr std::size_t kFormatFlags = 4;
constexpr std::size_t kFormatName = 12;
constexpr std::size_t kFormatNameSize = 256;
constexpr std::size_t kFormatShortName = 268;
constexpr std::size_t kFormatShortNameSize = 32;
constexpr std::size_t kExtensions = 300;

constexpr std::uint32_t kFileTypeTiff = 0x54494646;  // "TIFF" as a little-endian value
constexpr std::uint32_t kFormatFlagsValue = 0x6010;
constexpr std::int32_t kExtensionsResourceId = 10000;

constexpr const char* kNameKey = "$$$/Sundrel/Importers/Corvelle/Name=TIFF image file";
constexpr const char* kShortNameKey = "$$$/Sundrel/Importers/Corvelle/ShortName=TIFF";

// Copies the extension list from the library's "TEXT" 10000 resource; without a module object
// or the resource nothing is written.
void WriteExtensions(void* formatRecord) {
  ModuleReference module;
  if (module.get() == nullptr) return;
  const Lunetta::UTF16String type = Lunetta::utility::AsciiToUTF16("TEXT", 4);
  std::int32_t size = 0;
  const void* data = module.get()->LoadResource(kExtensionsResourceId, type.c_str(), &size);
  if (data == nullptr) return;
  if (size > 0)
    std::memcpy(boundary::BytesAt(formatRecord, kExtensions), data, static_cast<std::size_t>(size));
  module.get()->ReleaseResource(data);
}

}  // namespace

ImportResult GetFormat(std::int64_t index, void* formatRecord) {
  if (index != 0) return kImportNoMoreIndices;
  boundary::StoreAt<std::uint32_t>(formatRecord, kFileType, kFileTypeTiff);
  CopyTextToField(boundary::BytesAt(formatRecord, kFormatName), kFormatNameSize,
                  LocalizedText(kNameKey));
  CopyTextToField(boundary::BytesAt(formatRecord, kFormatShortName), kFormatShortNameSize,
                  LocalizedText(kShortNameKey));
  WriteExtensions(formatRecord);
  boundary::StoreAt<std::uint32_t>(formatRecord, kFormatFlags, kFormatFlagsValue);
  return kImportOk;
}

}  // namespace corvelle::entry
