// Selector 12: a two-line localised text naming the file's compression and byte order.
#include <cstdint>
#include <string>

#include "boundary/host_block.h"
#include "boundary/host_services.h"
#include "entry/handlers.h"
#include "entry/localized_text.h"
#include "tiff/tiff_image_record.h"

namespace corvelle::entry {

namespace {

constexpr std::size_t kDescriptionRecordHandle = 0;
constexpr std::size_t kDescriptionText = 20;

// The host does not say how large its text buffer is; the default texts need 54 bytes, and no
// text longer than this is written.
constexpr std::size_t kTextCapacity = 256;

const char* CompressionKey(std::uint16_t compression) {
  switch (compression) {
    case tiff::kCompressionModifiedHuffman:
      return "$$$/Sundrel/Importers/Corvelle/Huffman=Huffman^n";
    case tiff::kCompressionLzw:
      return "$$$/Sundrel/Importers/Corvelle/LZW=LZW^n";
    case tiff::kCompressionPackBits:
      return "$$$/Sundrel/Importers/Corvelle/PackBits=PackBits^n";
    default:
      return "$$$/Sundrel/Importers/Corvelle/Uncompressed=Uncompressed^n";
  }
}

const char* ByteOrderKey(std::uint16_t byteOrder) {
  return byteOrder == tiff::kByteOrderIntel
             ? "$$$/Sundrel/Importers/Corvelle/Intel=Intel^n"
             : "$$$/Sundrel/Importers/Corvelle/Macintosh=Macintosh^n";
}

}  // namespace

ImportResult GetDescription(void* description) {
  const boundary::Handle handle =
      boundary::LoadPointerAt<void*>(description, kDescriptionRecordHandle);
  if (handle == nullptr) return kImportFailed;
  const auto* record = boundary::BlockOf<const tiff::TiffImageRecord>(handle);

  const std::string compressionWord = LocalizedText(CompressionKey(record->compression));
  std::string text = LocalizedText("$$$/Sundrel/Importers/Corvelle/Compression=Compression = ");
  text += compressionWord;
  text += LocalizedText("$$$/Sundrel/Importers/Corvelle/ByteOrder=Byte Ordering = ");
  text += LocalizedText(ByteOrderKey(record->byteOrder));

  auto* buffer = boundary::LoadPointerAt<std::uint8_t>(description, kDescriptionText);
  if (buffer != nullptr) CopyTextToField(buffer, kTextCapacity, text);
  return kImportOk;
}

}  // namespace corvelle::entry
