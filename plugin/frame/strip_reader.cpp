// Strip data through Kavo::File: chunked uncompressed reads and whole compressed strips.
#include "frame/strip_reader.h"

#include <algorithm>
#include <cstring>

#include "boundary/host_block.h"
#include "kavo/kavo.h"

namespace corvelle::frame {

namespace {

constexpr std::int32_t kFromStart = 0;

bool Seek(Kavo::File* file, std::uint32_t offset) {
  return file != nullptr && file->SetFilePointer(offset, kFromStart) >= 0;
}

}  // namespace

StripTable::StripTable(const void* recordBlock, std::int16_t stripCount)
    : block_(recordBlock), count_(stripCount > 0 ? stripCount : 0) {}

tiff::StripEntry StripTable::At(std::int32_t index) const {
  return boundary::LoadAt<tiff::StripEntry>(
      block_, tiff::kRecordHeadSize + sizeof(tiff::StripEntry) * static_cast<std::size_t>(index));
}

ReadStatus UncompressedReader::FillChunk(std::uint8_t* buffer, std::size_t capacity) {
  std::size_t filled = 0;
  while (filled < capacity) {
    if (bytesLeft_ == 0) {
      if (nextStrip_ >= strips_.count()) break;  // the strips ran out
      const tiff::StripEntry strip = strips_.At(nextStrip_++);
      if (!Seek(file_, strip.offset)) return ReadStatus::kFailed;
      bytesLeft_ = strip.byteCount;
      continue;
    }
    const auto request =
        static_cast<std::uint32_t>(std::min<std::size_t>(capacity - filled, bytesLeft_));
    std::uint32_t got = 0;
    const std::int32_t result = file_->Read(buffer + filled, request, &got);
    got = std::min(got, request);
    filled += got;
    bytesLeft_ -= got;
    if (result < 0) {
      // A failed read that delivered part of its request is the end of the data: the chunk is
      // converted with what arrived. Nothing at all, or a failure in spite of everything
      // arriving, is an error.
      if (got == 0 || got == request) return ReadStatus::kFailed;
      break;
    }
    if (got < request) break;  // a read that reports success but came up short ends the data
  }
  std::memset(buffer + filled, 0, capacity - filled);
  return ReadStatus::kOk;
}

ReadStatus ReadWholeStrip(Kavo::File* file, tiff::StripEntry strip, std::uint64_t fileSize,
                          std::uint8_t* buffer, std::uint32_t* delivered) {
  *delivered = 0;
  if (!Seek(file, strip.offset)) return ReadStatus::kFailed;
  if (std::uint64_t{strip.offset} + strip.byteCount > fileSize) return ReadStatus::kFailed;
  std::uint32_t got = 0;
  if (file->Read(buffer, strip.byteCount, &got) < 0) return ReadStatus::kFailed;
  *delivered = std::min(got, strip.byteCount);
  return ReadStatus::kOk;
}

}  // namespace corvelle::frame
