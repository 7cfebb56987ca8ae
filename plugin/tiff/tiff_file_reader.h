// Positioned reads of a TIFF file through the host's file object.
#pragma once

#include <cstdint>

namespace Kavo {
class File;
}

namespace corvelle::tiff {

// Reads through Kavo::File. Each call reports only success or failure. A seek fails when the
// file object's result is negative; a read fails when its result is negative or when it
// delivered fewer bytes than asked for, whichever way the host's file object reports a read
// that the end of the file cuts short (a negative result, or success with the short count).
class TiffFileReader {
 public:
  explicit TiffFileReader(Kavo::File* file) : file_(file) {}

  // Places the read position `offset` bytes from the start of the file.
  [[nodiscard]] bool Seek(std::uint64_t offset);
  // Reads `byteCount` bytes at the read position into `buffer` and moves on. Whatever part of
  // the buffer the read did not deliver is cleared, so a failed read leaves no stale bytes.
  [[nodiscard]] bool Read(void* buffer, std::uint32_t byteCount);
  // Seek, then Read.
  [[nodiscard]] bool ReadAt(std::uint64_t offset, void* buffer, std::uint32_t byteCount) {
    return Seek(offset) && Read(buffer, byteCount);
  }
  // The file's size in bytes.
  std::uint64_t Size();

 private:
  Kavo::File* file_;
};

}  // namespace corvelle::tiff
