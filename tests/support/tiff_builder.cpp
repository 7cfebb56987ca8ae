// Test-only TIFF builder: lays out the header, strip data, out-of-line values and directories.
#include "tiff_builder.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace corvelle::testing {

namespace {

// Width of one written component of `type` (a RATIONAL has two LONG components).
std::size_t ComponentSize(std::uint16_t type) {
  switch (type) {
    case kShort:
    case kSShort:
      return 2;
    case kLong:
    case kSLong:
    case kFloat:
    case kRational:
    case kSRational:
      return 4;
    case kDouble:
      return 8;
    default:
      return 1;  // BYTE, ASCII, SBYTE, UNDEFINED and unknown types
  }
}

// Converts between stored numbers and the TIFF count: a RATIONAL given as {72, 1} has two
// components, takes 8 bytes and counts as one value.
std::size_t ComponentsPerValue(std::uint16_t type) {
  return type == kRational || type == kSRational ? 2 : 1;
}

// Holds the file's byte order so that each multi-byte number in Build is written the same way.
class Writer {
 public:
  explicit Writer(ByteOrder order) : order_(order) {}

  // Appends the low `width` bytes of the value; higher bits are dropped without an error. 0x0102
  // at width 2 becomes 02 01 in little-endian order and 01 02 in big-endian order.
  void Put(std::vector<std::uint8_t>& out, std::uint64_t value, std::size_t width) const {
    for (std::size_t i = 0; i < width; ++i) {
      const std::size_t shift = order_ == ByteOrder::kLittle ? i : width - 1 - i;
      out.push_back(static_cast<std::uint8_t>(value >> (8 * shift)));
    }
  }
  // Overwrites bytes in place, growing the output with zeros if it is too short. Build uses it to
  // fill in offsets that it first wrote as 0.
  void PutAt(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t value,
             std::size_t width) const {
    std::vector<std::uint8_t> bytes;
    Put(bytes, value, width);
    if (out.size() < at + width) out.resize(at + width, 0);
    for (std::size_t i = 0; i < width; ++i) out[at + i] = bytes[i];
  }

 private:
  ByteOrder order_;
};

// Rounds up to the next even offset: 11 becomes 12, and 12 stays.
std::size_t Even(std::size_t offset) { return offset + (offset & 1u); }

// Offsets in the file are 32 bits wide, so a larger position throws instead of wrapping round.
std::uint32_t Offset32(std::size_t offset) {
  if (offset > 0xFFFFFFFFu) throw std::length_error("TIFF builder: file larger than 4 GiB");
  return static_cast<std::uint32_t>(offset);
}

}  // namespace

std::size_t TypeSize(std::uint16_t type) { return ComponentSize(type) * ComponentsPerValue(type); }

// ---- Directory ----

Directory& Directory::Add(std::uint16_t tag, std::uint16_t type,
                          std::vector<std::uint64_t> values) {
  Entry entry;
  entry.tag = tag;
  entry.type = type;
  entry.values = std::move(values);
  entries_.push_back(std::move(entry));
  return *this;
}

Directory& Directory::AddAscii(std::uint16_t tag, const std::string& text) {
  // A negative char is sign-extended here, but it is written one byte wide, so bytes above 0x7F
  // reach the file unchanged.
  std::vector<std::uint64_t> values(text.begin(), text.end());
  // The terminator is part of the values and so of the count: "ab" is written with count 3.
  values.push_back(0);
  return Add(tag, kAscii, std::move(values));
}

Directory& Directory::Raw(std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                          std::uint32_t valueField) {
  Entry entry;
  entry.tag = tag;
  entry.type = type;
  // There are no values to derive a count from, so it has to be given.
  entry.count = count;
  entry.rawValue = valueField;
  entries_.push_back(std::move(entry));
  return *this;
}

Directory& Directory::RawBytes(std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                               std::vector<std::uint8_t> valueField) {
  // The value field is the last 4 bytes of a 12-byte entry; another length would shift everything
  // after it. The check comes before the entry is added, so a throw leaves the directory as it
  // was.
  if (valueField.size() != 4) throw std::invalid_argument("TIFF builder: value field is 4 bytes");
  Entry entry;
  entry.tag = tag;
  entry.type = type;
  entry.count = count;
  entry.rawValueBytes = std::move(valueField);
  entries_.push_back(std::move(entry));
  return *this;
}

Directory& Directory::WithCount(std::uint32_t count) {
  if (entries_.empty()) throw std::logic_error("TIFF builder: WithCount before any entry");
  // Replaces an earlier count too, including the one given to Raw or RawBytes.
  entries_.back().count = count;
  return *this;
}

Directory& Directory::SetStrips(std::vector<std::vector<std::uint8_t>> strips) {
  // Replaces strips set earlier; it does not append to them.
  strips_ = std::move(strips);
  return *this;
}

Directory& Directory::AddStripOffsets(std::uint16_t type) {
  Entry entry;
  entry.tag = kTagStripOffsets;
  entry.type = type;
  // Only a marker is stored, because the offsets are unknown until Build places the strips. Strips
  // may therefore be set before or after this call.
  entry.autoFill = Entry::Auto::kStripOffsets;
  entries_.push_back(std::move(entry));
  return *this;
}

Directory& Directory::AddStripByteCounts(std::uint16_t type) {
  Entry entry;
  entry.tag = kTagStripByteCounts;
  entry.type = type;
  entry.autoFill = Entry::Auto::kStripByteCounts;
  entries_.push_back(std::move(entry));
  return *this;
}

Directory& Directory::SetEntryCount(std::uint16_t count) {
  // Only the written number changes; Build still writes each entry that was added.
  entryCount_ = count;
  return *this;
}

Directory& Directory::SetNextOffset(std::uint32_t offset) {
  nextOffset_ = offset;
  return *this;
}

// ---- TiffBuilder ----

Directory& TiffBuilder::AddDirectory() { return directories_.emplace_back(); }

TiffBuilder& TiffBuilder::SetMark(std::uint8_t first, std::uint8_t second) {
  mark_[0] = first;
  mark_[1] = second;
  return *this;
}

TiffBuilder& TiffBuilder::SetVersion(std::uint16_t version) {
  version_ = version;
  return *this;
}

TiffBuilder& TiffBuilder::SetFirstOffset(std::uint32_t offset) {
  firstOffset_ = offset;
  return *this;
}

TiffBuilder& TiffBuilder::PadTo(std::size_t size) {
  padTo_ = size;
  return *this;
}

// Works in three passes: strips, then directories with their long values, then the offsets that
// link them. It changes no member, so it can be called again after further edits.
std::vector<std::uint8_t> TiffBuilder::Build() const {
  const Writer w(order_);
  std::vector<std::uint8_t> out;
  const bool little = order_ == ByteOrder::kLittle;
  out.push_back(mark_[0].value_or(little ? 'I' : 'M'));
  out.push_back(mark_[1].value_or(little ? 'I' : 'M'));
  w.Put(out, version_.value_or(42), 2);
  w.Put(out, 0, 4);  // first directory offset, filled below

  // Strip data of every directory, in order.
  std::vector<std::vector<std::uint32_t>> stripOffsets(directories_.size());
  // Strips go first because the StripOffsets entries need their final positions in the next pass.
  for (std::size_t d = 0; d < directories_.size(); ++d) {
    for (const auto& strip : directories_[d].strips_) {
      // The padding must come before the offset is recorded. A 3-byte strip at 8 ends at 11, so
      // the next one starts at 12. An empty strip still gets an offset.
      out.resize(Even(out.size()), 0);
      stripOffsets[d].push_back(Offset32(out.size()));
      out.insert(out.end(), strip.begin(), strip.end());
    }
  }

  // Each directory: its out-of-line values, then its entries.
  std::vector<std::size_t> directoryOffsets;
  std::vector<std::size_t> nextFieldOffsets;
  for (std::size_t d = 0; d < directories_.size(); ++d) {
    const Directory& dir = directories_[d];
    std::vector<std::vector<std::uint8_t>> fields;  // the 4-byte value field of each entry
    std::vector<std::uint32_t> counts;
    for (const Entry& entry : dir.entries_) {
      // A copy, since automatic entries replace their values for this build only.
      std::vector<std::uint64_t> values = entry.values;
      if (entry.autoFill == Entry::Auto::kStripOffsets) {
        values.assign(stripOffsets[d].begin(), stripOffsets[d].end());
      } else if (entry.autoFill == Entry::Auto::kStripByteCounts) {
        values.clear();
        for (const auto& strip : dir.strips_) values.push_back(strip.size());
      }
      const std::size_t perValue = ComponentsPerValue(entry.type);
      // Without an override, the count is in values, not components: four numbers of type RATIONAL
      // give 2.
      counts.push_back(entry.count.value_or(static_cast<std::uint32_t>(values.size() / perValue)));

      std::vector<std::uint8_t> field;
      // Four raw bytes take precedence over a raw number, and both over the values. Raw fields add
      // no data elsewhere in the file.
      if (entry.rawValueBytes) {
        field = *entry.rawValueBytes;
      } else if (entry.rawValue) {
        w.Put(field, *entry.rawValue, 4);
      } else {
        std::vector<std::uint8_t> data;
        for (std::uint64_t v : values) w.Put(data, v, ComponentSize(entry.type));
        // The size of the actual data decides the placement, not the written count. Short data is
        // packed from the first byte of the field in both byte orders, with zeros after it.
        if (data.size() <= 4) {
          field = data;
          field.resize(4, 0);
        } else {
          // Three SHORTs take 6 bytes and so go here, ahead of their directory; the field then
          // holds their offset.
          out.resize(Even(out.size()), 0);
          w.Put(field, Offset32(out.size()), 4);
          out.insert(out.end(), data.begin(), data.end());
        }
      }
      fields.push_back(std::move(field));
    }

    // The directory starts only after all its long values are out, because its entries must follow
    // one another without gaps.
    out.resize(Even(out.size()), 0);
    directoryOffsets.push_back(out.size());
    w.Put(out, dir.entryCount_.value_or(static_cast<std::uint16_t>(dir.entries_.size())), 2);
    for (std::size_t i = 0; i < dir.entries_.size(); ++i) {
      w.Put(out, dir.entries_[i].tag, 2);
      w.Put(out, dir.entries_[i].type, 2);
      w.Put(out, counts[i], 4);
      out.insert(out.end(), fields[i].begin(), fields[i].end());
    }
    // Remembers where the link field lies, as the position of the next directory is not known yet.
    nextFieldOffsets.push_back(out.size());
    w.Put(out, 0, 4);
  }

  // All directories now have a position, so each can point to its successor and the last to 0. An
  // override is written as given, without a range check.
  for (std::size_t d = 0; d < directories_.size(); ++d) {
    std::uint32_t next = d + 1 < directories_.size() ? Offset32(directoryOffsets[d + 1]) : 0;
    if (directories_[d].nextOffset_) next = *directories_[d].nextOffset_;
    w.PutAt(out, nextFieldOffsets[d], next, 4);
  }
  std::uint32_t first = directoryOffsets.empty() ? 0 : Offset32(directoryOffsets[0]);
  if (firstOffset_) first = *firstOffset_;
  w.PutAt(out, 4, first, 4);

  // Padding comes last and moves nothing; a file that is already long enough is not cut.
  if (out.size() < padTo_) out.resize(padTo_, 0);
  return out;
}

// ---- SimpleImage ----

std::size_t PackedRowBytes(const SimpleImageOptions& o) {
  // Rows end on a whole byte: 13 one-bit pixels take 2 bytes, and 5 four-bit pixels take 20 bits,
  // so 3 bytes.
  return (std::size_t{o.samplesPerPixel} * o.bitsPerSample * o.width + 7) / 8;
}

std::uint8_t PatternByte(std::size_t index) {
  // Mixing in the higher index bits keeps the pattern from repeating every 256 bytes: index 0
  // gives 11, while index 256 gives 10.
  return static_cast<std::uint8_t>((index * 37u + 11u) ^ (index >> 8));
}

TiffBuilder SimpleImageBuilder(const SimpleImageOptions& o) {
  TiffBuilder builder(o.byteOrder);
  Directory& dir = builder.AddDirectory();

  // With a height of 0 this is 0 as well, and the strip loop below does not run.
  const std::uint32_t rowsPerStrip =
      o.rowsPerStrip == 0 || o.rowsPerStrip > o.height ? o.height : o.rowsPerStrip;
  std::vector<std::vector<std::uint8_t>> strips = o.strips;
  if (strips.empty()) {
    // Nothing here compresses, so a generated pattern would not match the Compression tag.
    if (o.compression != 1) {
      throw std::invalid_argument("SimpleImage: compressed strips must be given");
    }
    const std::size_t rowBytes = PackedRowBytes(o);
    // Runs on across strips, so the pattern does not depend on how the rows are divided.
    std::size_t index = 0;
    if (o.height == 0) strips.emplace_back();  // an empty image still gets one (empty) strip
    for (std::uint32_t row = 0; row < o.height; row += rowsPerStrip) {
      // The last strip takes the rows that are left: 10 rows at 3 per strip give 3, 3, 3 and 1.
      const std::uint32_t rows = std::min(rowsPerStrip, o.height - row);
      std::vector<std::uint8_t> strip(rowBytes * rows);
      for (auto& byte : strip) byte = PatternByte(index++);
      strips.push_back(std::move(strip));
    }
  }

  // Entries are added in ascending tag order, as TIFF requires; keep a new tag in its place. Sizes
  // above 65535 do not fit a SHORT and are written as LONG.
  dir.Add(kTagImageWidth, o.width > 0xFFFF ? kLong : kShort, {o.width});
  dir.Add(kTagImageLength, o.height > 0xFFFF ? kLong : kShort, {o.height});
  if (o.bitsPerSampleArray && o.samplesPerPixel > 1) {
    dir.Add(kTagBitsPerSample, kShort,
            std::vector<std::uint64_t>(o.samplesPerPixel, o.bitsPerSample));
  } else {
    dir.Add(kTagBitsPerSample, kShort, {o.bitsPerSample});
  }
  dir.Add(kTagCompression, kShort, {o.compression});
  dir.Add(kTagPhotometric, kShort, {o.photometric});
  dir.SetStrips(std::move(strips)).AddStripOffsets(o.stripTagType);
  dir.Add(kTagSamplesPerPixel, kShort, {o.samplesPerPixel});
  dir.Add(kTagRowsPerStrip, rowsPerStrip > 0xFFFF ? kLong : kShort, {rowsPerStrip});
  dir.AddStripByteCounts(o.stripTagType);
  dir.Add(kTagPlanarConfiguration, kShort, {1});
  if (o.predictor != 1) dir.Add(kTagPredictor, kShort, {o.predictor});
  if (!o.colormap.empty()) {
    dir.Add(kTagColorMap, kShort, std::vector<std::uint64_t>(o.colormap.begin(), o.colormap.end()));
  }
  if (o.samplesPerPixel == 4) dir.Add(kTagExtraSamples, kShort, {2});  // unassociated alpha
  return builder;
}

std::vector<std::uint8_t> SimpleImage(const SimpleImageOptions& options) {
  return SimpleImageBuilder(options).Build();
}

// ---- TempFile ----

TempFile::TempFile(const std::vector<std::uint8_t>& bytes, const std::string& suffix) {
  // Seeded once per process and shared by all objects, so each new file draws a different part of
  // the sequence.
  static std::mt19937_64 generator{std::random_device{}()};
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    char name[40];
    std::snprintf(name, sizeof name, "corvelle-%016llx",
                  static_cast<unsigned long long>(generator()));
    std::filesystem::path candidate = folder / (std::string(name) + suffix);
    std::error_code error;
    // A name counts as free only if the lookup itself succeeded; on an error the next attempt
    // draws another one.
    if (!std::filesystem::exists(candidate, error) && !error) path_ = std::move(candidate);
  }
  if (path_.empty()) throw std::runtime_error("TempFile: no free temporary name");
  std::FILE* file = nullptr;
#if defined(_WIN32)
  // The native path is made of wide characters on Windows, so the wide open function takes it
  // without conversion.
  file = ::_wfopen(path_.c_str(), L"wb");
#else
  file = std::fopen(path_.c_str(), "wb");
#endif
  if (file == nullptr) throw std::runtime_error("TempFile: cannot create " + Utf8Path());
  // An empty vector may have a null data pointer, so the write is skipped and the file stays
  // empty.
  const bool written =
      bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Closing flushes buffered bytes, so a full disk may show up only here. It is done even when the
  // write failed.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    std::error_code ignored;
    // The destructor does not run when the constructor throws, so the partial file has to be
    // removed here.
    std::filesystem::remove(path_, ignored);
    throw std::runtime_error("TempFile: cannot write " + Utf8Path());
  }
}

TempFile::~TempFile() {
  if (path_.empty()) return;
  // The overload with an error code does not throw for a file that cannot be removed, which
  // matters in a destructor.
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

TempFile::TempFile(TempFile&& other) noexcept : path_(std::move(other.path_)) {
  // A moved-from path has no guaranteed content. Clearing it keeps the old object from removing
  // the file that the new one now owns.
  other.path_.clear();
}

std::string TempFile::Utf8Path() const {
  // In C++20 the UTF-8 text has its own character type, so it is copied byte by byte into a plain
  // string.
  const std::u8string text = path_.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace corvelle::testing
