// corvelle-host's own reading of a file's TIFF header and first directory: why the plug-in refuses
// the file or fails its import (the compression, a tiled layout, a truncated strip, ...), in one
// line, and which fields the importer reads differently from other readers.
//
// The plug-in's result code is the answer; these lines only say what in the file goes with it.
// The reader follows the parser's order: the header, then the directory's entries in the order
// they stand (an entry refused for its type or count, or whose values cannot be read, ends the
// parse there), then the checks after the last entry: size, encoding, depth, strips. For a file
// the parser accepts it follows the import's reads, strip by strip, to the first that fails.
//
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

// A byte source over a regular file named in UTF-8; Size() is 0 when it cannot be opened.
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

// What the file holds that goes with a plug-in result (kImportFailed, 1, for what makes the
// import fail after the file opened).
struct Finding {
  std::int32_t result = 0;
  std::string text;
};

// A field that the importer reads differently from other readers, with what the host gets.
struct Warning {
  std::uint16_t tag = 0;
  std::uint32_t value = 0;
  std::string text;
};

struct TiffFacts {
  // The first refusal the parser meets (29, 30, 33 or 35), or else, for a file it accepts, what
  // makes the import fail (1); empty when the file shows neither. (For a path that cannot seek,
  // ExamineTiffFile gives its one line for each code the open may end with.)
  std::vector<Finding> findings;
  // For a file the parser accepts: each field read differently, in tag order.
  std::vector<Warning> warnings;
  // Images in the file (directories in the chain from the first), when the first was read;
  // 0 otherwise. A chain that loops or runs on past kMaxImagesCounted stops the count there.
  std::uint32_t imageCount = 0;
  bool imageCountStopped = false;
};

inline constexpr std::uint32_t kMaxImagesCounted = 10000;

// What the bytes hold. Never fails: what cannot be read is left out.
TiffFacts ExamineTiff(ByteSource& source);
// The same for a file. A path that is no regular file (a pipe, a terminal) gets the finding
// that it cannot seek; one that cannot be opened gets none.
TiffFacts ExamineTiffFile(const std::string& utf8Path);

// The line that goes with `result`: the finding for it, or "" when the file shows nothing that
// explains it.
std::string ReasonFor(const TiffFacts& facts, std::int32_t result);

// 812004 as "812,004".
std::string GroupedNumber(std::uint64_t value);

}  // namespace corvelle::cli
