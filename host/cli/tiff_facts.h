// corvelle-host's own look at a file's TIFF header and first directory: what the file holds
// that explains a refusal (the compression, a tiled layout, a truncated strip, ...), in one line.
//
// The plug-in's result code is the answer; these lines only say what in the file goes with it.
// The reader takes every size and offset from the file as untrusted: each read is bounded by the
// file's size, offsets and counts are added in 64 bits, and at most a directory's worth of
// bytes (65535 entries) and a strip table of 32767 entries is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <span>
#include <string>
#include <vector>

namespace corvelle::cli {

// Bytes read at an offset; a read that would pass the end fails without reading.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t Size() const = 0;
  // All `out.size()` bytes at `offset`, or false.
  virtual bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

// A byte source over bytes in memory.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override;

 private:
  std::span<const std::uint8_t> bytes_;
};

// A byte source over a file named in UTF-8; Size() is 0 when it cannot be opened.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(const std::string& utf8Path);
  bool opened() const { return opened_; }
  std::uint64_t Size() const override { return size_; }
  bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override;

 private:
  std::ifstream stream_;
  std::uint64_t size_ = 0;
  bool opened_ = false;
};

// One thing the file holds and the plug-in result it goes with (kImportFailed, 1, for what makes
// the import fail after the file opened).
struct Finding {
  std::int32_t result = 0;
  std::string text;
};

struct TiffFacts {
  // In the order the plug-in checks them, so the first one for a result is the one it met.
  std::vector<Finding> findings;
  // Images in the file (directories in the chain from the first), when the first was read;
  // 0 otherwise. A chain that loops or runs on past kMaxImagesCounted stops the count there.
  std::uint32_t imageCount = 0;
  bool imageCountStopped = false;
};

inline constexpr std::uint32_t kMaxImagesCounted = 10000;

// What the bytes hold. Never fails: what cannot be read is left out.
TiffFacts ExamineTiff(ByteSource& source);
// The same for a file; no findings when it cannot be opened.
TiffFacts ExamineTiffFile(const std::string& utf8Path);

// The line that goes with `result`: the first finding for it, or "" when the file shows nothing
// that explains it.
std::string ReasonFor(const TiffFacts& facts, std::int32_t result);

// 812004 as "812,004".
std::string GroupedNumber(std::uint64_t value);

}  // namespace corvelle::cli
