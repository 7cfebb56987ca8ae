// Positioned reads of a TIFF file through the host's file object.
#include "tiff/tiff_file_reader.h"

#include <limits>

#include "kavo/kavo.h"

namespace corvelle::tiff {

bool TiffFileReader::Seek(std::uint64_t offset) {
  if (file_ == nullptr ||
      offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return false;
  }
  constexpr std::int32_t kFromStart = 0;
  return file_->SetFilePointer(static_cast<std::int64_t>(offset), kFromStart) >= 0;
}

bool TiffFileReader::Read(void* buffer, std::uint32_t byteCount) {
  if (file_ == nullptr) return false;
  std::uint32_t bytesRead = 0;  // not looked at: the sign of the result says it all
  return file_->Read(buffer, byteCount, &bytesRead) >= 0;
}

std::uint64_t TiffFileReader::Size() { return file_ != nullptr ? file_->SizeOnDisk() : 0; }

}  // namespace corvelle::tiff
