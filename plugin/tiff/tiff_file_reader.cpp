// Positioned reads of a TIFF file through the host's file object.
#include "tiff/tiff_file_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "kavo/kavo.h"

namespace corvelle::tiff {

// Returns false without calling the host when there is no file, or when the offset is above the
// signed 64-bit maximum, which the cast below would turn negative.
bool TiffFileReader::Seek(std::uint64_t offset) {
  if (file_ == nullptr ||
      offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return false;
  }
  constexpr std::int32_t kFromStart = 0;
  return file_->SetFilePointer(static_cast<std::int64_t>(offset), kFromStart) >= 0;
}

bool TiffFileReader::Read(void* buffer, std::uint32_t byteCount) {
  std::uint32_t delivered = 0;
  bool whole = false;
  if (file_ != nullptr) {
    const std::int32_t result = file_->Read(buffer, byteCount, &delivered);
    // Capping the count keeps byteCount - delivered from wrapping round in the clearing step. With
    // 10 bytes asked for and 4 delivered, bytes 4 to 9 are zeroed and the result is false.
    delivered = std::min(delivered, byteCount);
    whole = result >= 0 && delivered == byteCount;
  }
  if (delivered < byteCount) {
    std::memset(static_cast<std::uint8_t*>(buffer) + delivered, 0, byteCount - delivered);
  }
  return whole;
}

std::uint64_t TiffFileReader::Size() { return file_ != nullptr ? file_->SizeOnDisk() : 0; }

}  // namespace corvelle::tiff
