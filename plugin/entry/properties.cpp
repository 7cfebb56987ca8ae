// Selectors 37, 45 and 27: size, depth, flags and pixel format, from the record alone.
#include <cstdint>

#include "boundary/host_block.h"
#include "boundary/host_services.h"
#include "entry/handlers.h"
#include "tiff/tiff_image_record.h"

namespace corvelle::entry {

namespace {

// The image-info record.
constexpr std::size_t kInfoValid = 0;
// Offsets are in bytes and follow no natural alignment: the 32-bit width fills bytes 2 to 5 and
// the height starts right after it at 6, so an ordinary unpacked struct would not match this
// layout.
constexpr std::size_t kInfoFrameWidth = 2;
constexpr std::size_t kInfoFrameHeight = 6;
constexpr std::size_t kInfoDepth = 12;
constexpr std::size_t kInfoAlphaKind = 22;
constexpr std::size_t kInfoFlagA = 26;
constexpr std::size_t kInfoFlagB = 31;
constexpr std::size_t kInfoAlways = 54;
constexpr std::size_t kInfoRecordHandle = 198;

// The frame-size record.
constexpr std::size_t kSizeRecordHandle = 0;
constexpr std::size_t kSizeFrameWidth = 24;
constexpr std::size_t kSizeFrameHeight = 28;

// The pixel-format record.
constexpr std::size_t kPixelFormatRecordHandle = 0;
constexpr std::size_t kPixelFormat = 8;

constexpr std::uint32_t kPixelFormatBgra8 = 0x61726762;   // "bgra"
// Differs from the 8-bit code only in its lowest byte, 0x42 for "B" against 0x62 for "b", which
// comes first in little-endian memory.
constexpr std::uint32_t kPixelFormatBgra16 = 0x61726742;  // "Bgra"

constexpr std::uint8_t kAlphaKindStraight = 1;  // the frame's alpha channel carries data
constexpr std::uint8_t kAlphaKindOpaque = 5;

// Reads the handle stored at `offset` and resolves it to the record; a null handle gives null
// without reaching BlockOf, so callers must test the result.
const tiff::TiffImageRecord* RecordAt(const void* block, std::size_t offset) {
  const boundary::Handle handle = boundary::LoadPointerAt<void*>(block, offset);
  return handle != nullptr ? boundary::BlockOf<const tiff::TiffImageRecord>(handle) : nullptr;
}

}  // namespace

ImportResult GetImageInfo(void* info) {
  // Stored before the record lookup, so it is set even when the handle is null and every other
  // field stays untouched.
  boundary::StoreAt<std::uint32_t>(info, kInfoAlways, 1);
  const tiff::TiffImageRecord* record = RecordAt(info, kInfoRecordHandle);
  if (record == nullptr) return kImportOk;
  // At 16 bits the sample count is not consulted, so three-sample RGB reports straight alpha too;
  // at 8 bits only four samples do.
  const bool hasAlpha =
      (record->samplesPerPixel == 4 && record->bitsPerSample == 8) || record->bitsPerSample == 16;
  boundary::StoreAt<std::uint8_t>(info, kInfoValid, 1);
  boundary::StoreAt<std::uint32_t>(info, kInfoFrameWidth, record->width);
  boundary::StoreAt<std::uint32_t>(info, kInfoFrameHeight, record->height);
  // Bits per pixel of the file, not of the delivered frame: 8-bit RGB gives 8 * 3 = 24, 16-bit
  // RGBA 16 * 4 = 64.
  boundary::StoreAt<std::uint16_t>(
      info, kInfoDepth,
      static_cast<std::uint16_t>(record->bitsPerSample * record->samplesPerPixel));
  boundary::StoreAt<std::uint8_t>(info, kInfoAlphaKind,
                                  hasAlpha ? kAlphaKindStraight : kAlphaKindOpaque);
  boundary::StoreAt<std::uint8_t>(info, kInfoFlagA, 0);
  boundary::StoreAt<std::uint8_t>(info, kInfoFlagB, 1);
  return kImportOk;
}

ImportResult GetFrameSize(void* frameSize) {
  const tiff::TiffImageRecord* record = RecordAt(frameSize, kSizeRecordHandle);
  // Without a record the call still succeeds and leaves both size fields as the host set them.
  if (record == nullptr) return kImportOk;
  boundary::StoreAt<std::uint32_t>(frameSize, kSizeFrameWidth, record->width);
  boundary::StoreAt<std::uint32_t>(frameSize, kSizeFrameHeight, record->height);
  return kImportOk;
}

ImportResult GetPixelFormat(std::int64_t index, void* pixelFormat) {
  if (index != 0) return kImportNoMoreIndices;
  const tiff::TiffImageRecord* record = RecordAt(pixelFormat, kPixelFormatRecordHandle);
  // Unlike the two selectors above, a missing record ends the enumeration instead of reporting
  // success.
  if (record == nullptr) return kImportNoMoreIndices;
  // Only sample depth decides: 16-bit grey gets the 16-bit format, and every other depth gets
  // 8-bit BGRA.
  boundary::StoreAt<std::uint32_t>(
      pixelFormat, kPixelFormat,
      record->bitsPerSample == 16 ? kPixelFormatBgra16 : kPixelFormatBgra8);
  return kImportOk;
}

}  // namespace corvelle::entry
