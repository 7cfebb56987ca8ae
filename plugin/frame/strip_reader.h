// Reading strip data through the host's file object: the strip table as the record holds it,
// 16-row chunks of uncompressed data across strip boundaries, and compressed strips in pieces.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tiff/tiff_image_record.h"

namespace Kavo {
class File;
}

namespace corvelle::frame {

// The record's strip table, read entry by entry from the host's block (which holds
// `stripCount` entries from byte 800 on).
class StripTable {
 public:
  StripTable(const void* recordBlock, std::int16_t stripCount);
  [[nodiscard]] std::int32_t count() const { return count_; }
  [[nodiscard]] tiff::StripEntry At(std::int32_t index) const;

 private:
  const void* block_;
  std::int32_t count_;
};

enum class ReadStatus { kOk, kFailed };

// Fills chunks of uncompressed image data, crossing strip boundaries: the first read of each
// strip begins with a seek to its offset, and within a strip reads go on where the previous
// one ended.
class UncompressedReader {
 public:
  UncompressedReader(Kavo::File* file, const StripTable& strips) : file_(file), strips_(strips) {}

  // Fills buffer[0, capacity) with the next image bytes. Filling stops early when the strips
  // run out or when a read fails after delivering part of its request. A read fails when its
  // result is negative or it delivered fewer bytes than asked (a read cut short by the end of
  // the file, however the host reports it). Bytes not filled are cleared, so a short chunk never
  // shows rows left from the chunk before. kFailed when a seek fails, or a read fails with
  // nothing or everything read.
  [[nodiscard]] ReadStatus FillChunk(std::uint8_t* buffer, std::size_t capacity);

 private:
  Kavo::File* file_;
  const StripTable& strips_;
  std::int32_t nextStrip_ = 0;
  std::uint32_t bytesLeft_ = 0;  // bytes of the current strip not yet read
};

// Reads one compressed strip a piece at a time: Begin seeks to the strip's offset, and each Next
// reads on from where the last read ended.
class StripPieceReader {
 public:
  StripPieceReader(Kavo::File* file, std::uint64_t fileSize) : file_(file), fileSize_(fileSize) {}

  // Starts `strip`: seeks to its offset. A strip of byte count 0 holds nothing to read and
  // succeeds wherever its offset points, even past the end of the file (the seek's failure still
  // fails). A strip that extends past the end of the file fails here, before any of it is read
  // or decoded, as its reads would come up short.
  [[nodiscard]] ReadStatus Begin(tiff::StripEntry strip);
  // Reads the strip's next min(capacity, bytes left) bytes into buffer; *got receives the count
  // and *last whether the strip is read to its end. A read that fails or delivers fewer bytes
  // than asked fails (a strip that does not arrive whole fails, however the host reports a read
  // cut short).
  [[nodiscard]] ReadStatus Next(std::uint8_t* buffer, std::size_t capacity, std::size_t* got,
                                bool* last);

 private:
  Kavo::File* file_;
  std::uint64_t fileSize_;
  std::uint32_t bytesLeft_ = 0;  // bytes of the current strip not yet read
};

}  // namespace corvelle::frame
