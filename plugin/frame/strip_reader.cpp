// Strip data through Kavo::File: chunked uncompressed reads and compressed strips in pieces.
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

// One read judged by what it delivered: true only when the result is not negative and every
// byte asked for arrived. A host's file object may report a read that the end of the file cuts
// short either way (a negative result, or success with the short count); both are a failed read
// that delivered part. *got receives the bytes delivered, at most `request`.
bool ReadCounted(Kavo::File* file, std::uint8_t* buffer, std::uint32_t request,
                 std::uint32_t* got) {
  *got = 0;
  const std::int32_t result = file->Read(buffer, request, got);
  *got = std::min(*got, request);
  return result >= 0 && *got == request;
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
    const bool whole = ReadCounted(file_, buffer + filled, request, &got);
    filled += got;
    bytesLeft_ -= got;
    if (!whole) {
      // A failed read that delivered part of its request is the end of the data: the chunk is
      // converted with what arrived. Nothing at all, or a failure in spite of everything
      // arriving, is an error.
      if (got == 0 || got == request) return ReadStatus::kFailed;
      break;
    }
  }
  std::memset(buffer + filled, 0, capacity - filled);
  return ReadStatus::kOk;
}

ReadStatus StripPieceReader::Begin(tiff::StripEntry strip) {
  bytesLeft_ = 0;
  if (!Seek(file_, strip.offset)) return ReadStatus::kFailed;
  if (strip.byteCount == 0) return ReadStatus::kOk;
  if (std::uint64_t{strip.offset} + strip.byteCount > fileSize_) return ReadStatus::kFailed;
  bytesLeft_ = strip.byteCount;
  return ReadStatus::kOk;
}

ReadStatus StripPieceReader::Next(std::uint8_t* buffer, std::size_t capacity, std::size_t* got,
                                  bool* last) {
  *got = 0;
  const auto request = static_cast<std::uint32_t>(std::min<std::size_t>(capacity, bytesLeft_));
  if (request != 0) {
    std::uint32_t delivered = 0;
    if (!ReadCounted(file_, buffer, request, &delivered)) return ReadStatus::kFailed;
    bytesLeft_ -= request;
    *got = request;
  }
  *last = bytesLeft_ == 0;
  return ReadStatus::kOk;
}

}  // namespace corvelle::frame
