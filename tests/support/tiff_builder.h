// Test-only builder of TIFF files from a description, in either byte order.
//
// Usage: make a TiffBuilder with a byte order, add one or more directories, and add entries to a
// directory in the order they are to appear in the file (unsorted and duplicate tags are kept as
// given). `Add(tag, type, {values})` writes the values inline when they fit in the 4-byte value
// field and otherwise places them after the directory and stores their offset; `Raw` writes the
// value field verbatim (for bad offsets); `WithCount` overrides the count written. Strip data
// given with `Directory::SetStrips` is placed in the file and its offsets and byte counts fill
// the `StripOffsets` / `StripByteCounts` entries (kept in entry order like any other). Header
// fields (mark, version, first directory offset), a directory's entry count and its next-directory
// offset can be overridden; `PadTo` appends zero bytes. `Build()` returns the file's bytes.
// For the common valid file, `SimpleImage(SimpleImageOptions{...})` does all of this;
// `TempFile` writes bytes to a unique temporary path and removes the file when it goes away.
//
//   TiffBuilder b(ByteOrder::kBig);
//   auto& d = b.AddDirectory();
//   d.Add(kTagImageWidth, kShort, {4}).Add(kTagImageLength, kLong, {2});
//   d.SetStrips({{1, 2, 3, 4, 5, 6, 7, 8}}).AddStripOffsets().AddStripByteCounts();
//   std::vector<std::uint8_t> file = b.Build();
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace corvelle::testing {

enum class ByteOrder { kLittle, kBig };

// TIFF 6.0 field types.
enum TiffType : std::uint16_t {
  kByte = 1,
  kAscii = 2,
  kShort = 3,
  kLong = 4,
  kRational = 5,
  kSByte = 6,
  kUndefined = 7,
  kSShort = 8,
  kSLong = 9,
  kSRational = 10,
  kFloat = 11,
  kDouble = 12,
};

// Tags the tests use most (TIFF 6.0 names).
enum TiffTag : std::uint16_t {
  kTagImageWidth = 256,
  kTagImageLength = 257,
  kTagBitsPerSample = 258,
  kTagCompression = 259,
  kTagPhotometric = 262,
  kTagFillOrder = 266,
  kTagStripOffsets = 273,
  kTagOrientation = 274,
  kTagSamplesPerPixel = 277,
  kTagRowsPerStrip = 278,
  kTagStripByteCounts = 279,
  kTagXResolution = 282,
  kTagPlanarConfiguration = 284,
  kTagSoftware = 305,
  kTagPredictor = 317,
  kTagColorMap = 320,
  kTagTileWidth = 322,
  kTagTileLength = 323,
  kTagTileOffsets = 324,
  kTagTileByteCounts = 325,
  kTagExtraSamples = 338,
  kTagSampleFormat = 339,
};

// Bytes one value of `type` takes (RATIONAL: 8, a numerator and a denominator); 1 for unknown.
std::size_t TypeSize(std::uint16_t type);

// One directory entry as it will be written.
struct Entry {
  std::uint16_t tag = 0;
  std::uint16_t type = kShort;
  // Components of the values: one number per value, two (numerator, denominator) per RATIONAL;
  // each is written with the width of the type's component (DOUBLE: the bit pattern, 8 bytes).
  std::vector<std::uint64_t> values;
  std::optional<std::uint32_t> count;  // written count; default: values / components per value
  // The value field verbatim: a 32-bit number in the file's byte order, or four bytes as they are.
  std::optional<std::uint32_t> rawValue;
  std::optional<std::vector<std::uint8_t>> rawValueBytes;  // exactly 4 bytes
  enum class Auto { kNone, kStripOffsets, kStripByteCounts } autoFill = Auto::kNone;
};

class Directory {
 public:
  // Adds an entry; the count written is the number of values unless changed with WithCount.
  Directory& Add(std::uint16_t tag, std::uint16_t type, std::vector<std::uint64_t> values);
  // ASCII with its terminating 0 added.
  Directory& AddAscii(std::uint16_t tag, const std::string& text);
  // An entry whose value field is written verbatim (a 32-bit number in the file's byte order).
  Directory& Raw(std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                 std::uint32_t valueField);
  // The same with the four bytes of the value field given as they are in the file.
  Directory& RawBytes(std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                      std::vector<std::uint8_t> valueField);
  // Changes the count written for the entry added last (placement still follows its values).
  Directory& WithCount(std::uint32_t count);

  // Strip data blocks, placed in the file in this order.
  Directory& SetStrips(std::vector<std::vector<std::uint8_t>> strips);
  // StripOffsets / StripByteCounts entries whose values are filled from the placed strips.
  Directory& AddStripOffsets(std::uint16_t type = kLong);
  Directory& AddStripByteCounts(std::uint16_t type = kLong);

  // The entry count written before the entries (default: the number of entries).
  Directory& SetEntryCount(std::uint16_t count);
  // The next-directory offset written after the entries (default: the next directory, or 0).
  Directory& SetNextOffset(std::uint32_t offset);

  std::vector<Entry>& entries() { return entries_; }
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  friend class TiffBuilder;
  std::vector<Entry> entries_;
  std::vector<std::vector<std::uint8_t>> strips_;
  std::optional<std::uint16_t> entryCount_;
  std::optional<std::uint32_t> nextOffset_;
};

// Layout: the 8-byte header, then every directory's strip data, then for each directory the
// values that do not fit inline followed by the directory itself (all on even offsets).
class TiffBuilder {
 public:
  explicit TiffBuilder(ByteOrder order = ByteOrder::kLittle) : order_(order) {}

  Directory& AddDirectory();  // the reference stays valid while the builder lives
  Directory& directory(std::size_t index) { return directories_.at(index); }

  // Header overrides.
  TiffBuilder& SetMark(std::uint8_t first, std::uint8_t second);
  TiffBuilder& SetVersion(std::uint16_t version);
  TiffBuilder& SetFirstOffset(std::uint32_t offset);
  // Appends zero bytes until the file has at least `size` bytes.
  TiffBuilder& PadTo(std::size_t size);

  ByteOrder order() const { return order_; }
  std::vector<std::uint8_t> Build() const;

 private:
  ByteOrder order_;
  std::deque<Directory> directories_;
  std::optional<std::uint8_t> mark_[2];
  std::optional<std::uint16_t> version_;
  std::optional<std::uint32_t> firstOffset_;
  std::size_t padTo_ = 0;
};

// A valid single-directory file of the common kind.
struct SimpleImageOptions {
  std::uint32_t width = 4;
  std::uint32_t height = 4;
  std::uint16_t samplesPerPixel = 1;
  std::uint16_t bitsPerSample = 8;
  std::uint16_t photometric = 1;
  std::uint16_t compression = 1;
  std::uint16_t predictor = 1;     // written only when not 1
  std::uint32_t rowsPerStrip = 0;  // 0: every row in one strip
  ByteOrder byteOrder = ByteOrder::kLittle;
  // BitsPerSample as one value per sample (count = samplesPerPixel) or a single value.
  bool bitsPerSampleArray = true;
  // Strip bytes as stored (already compressed). Empty: uncompressed strips of a fixed pattern
  // (allowed with compression 1 only).
  std::vector<std::vector<std::uint8_t>> strips;
  std::vector<std::uint16_t> colormap;  // written as ColorMap when not empty
  std::uint16_t stripTagType = kLong;   // type of StripOffsets and StripByteCounts
};

// Bytes in one packed row, and the fixed pattern the uncompressed strips hold: byte i of the
// image data (all strips concatenated) is PatternByte(i).
std::size_t PackedRowBytes(const SimpleImageOptions& options);
std::uint8_t PatternByte(std::size_t index);

// The directory SimpleImage writes, for tests that change it further before building.
TiffBuilder SimpleImageBuilder(const SimpleImageOptions& options);
std::vector<std::uint8_t> SimpleImage(const SimpleImageOptions& options);

// A file with the given bytes at a unique temporary path; removed when the object goes away.
class TempFile {
 public:
  explicit TempFile(const std::vector<std::uint8_t>& bytes, const std::string& suffix = ".tif");
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::u16string Utf16Path() const { return path_.u16string(); }
  std::string Utf8Path() const;

 private:
  std::filesystem::path path_;
};

}  // namespace corvelle::testing
