// corvelle-host's look at a TIFF file's header and first directory (TIFF 6.0), for the line that
// says what in the file goes with the plug-in's answer.
#include "cli/tiff_facts.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "cli/tiff_value_names.h"
#include "cli/utf8.h"

namespace corvelle::cli {

namespace {

// The plug-in's result codes the findings go with.
constexpr std::int32_t kFailed = 1;
constexpr std::int32_t kBadFormat = 29;
constexpr std::int32_t kUnsupportedEncoding = 30;
constexpr std::int32_t kReadFailed = 33;
constexpr std::int32_t kUnsupportedDepth = 35;

constexpr std::uint64_t kEntrySize = 12;
constexpr std::uint32_t kMaxStrips = 32767;  // the most strips the plug-in reads
constexpr std::uint32_t kMaxSide = 65535;    // the largest width or height it reads

constexpr std::uint16_t kTypeShort = 3;
constexpr std::uint16_t kTypeLong = 4;

enum Tag : std::uint16_t {
  kImageWidth = 256,
  kImageLength = 257,
  kBitsPerSample = 258,
  kCompression = 259,
  kPhotometric = 262,
  kStripOffsets = 273,
  kSamplesPerPixel = 277,
  kStripByteCounts = 279,
  kPlanarConfiguration = 284,
  kT4Options = 292,
  kPredictor = 317,
  kTileWidth = 322,
  kTileOffsets = 324,
};

struct ByteOrder {
  bool big = false;
  std::uint16_t U16(const std::uint8_t* p) const {
    return static_cast<std::uint16_t>(big ? (p[0] << 8) | p[1] : p[0] | (p[1] << 8));
  }
  std::uint32_t U32(const std::uint8_t* p) const {
    const std::uint32_t a = U16(p), b = U16(p + 2);
    return big ? (a << 16) | b : a | (b << 16);
  }
};

// The last entry of a tag in the directory (the plug-in applies entries in order, so the last
// one's value is the one it keeps).
struct Field {
  bool seen = false;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::array<std::uint8_t, 4> value{};
};

// "Name 8 (what it is)" or "Name 8" when the value has no name here.
std::string Named(const char* field, std::uint32_t value, const std::string& name) {
  std::string text = std::string(field) + ' ' + std::to_string(value);
  if (!name.empty()) text += " (" + name + ")";
  return text;
}

std::string PastTheEnd(std::uint64_t end, std::uint64_t size) {
  return "(its bytes end at " + GroupedNumber(end) + "; the file has " + GroupedNumber(size) + ")";
}

class Examiner {
 public:
  explicit Examiner(ByteSource& source) : source_(source), size_(source.Size()) {}

  TiffFacts Run() {
    if (!ReadDirectory()) return std::move(facts_);
    CountImages();
    CheckFields();
    return std::move(facts_);
  }

 private:
  void Add(std::int32_t result, std::string text) {
    facts_.findings.push_back(Finding{result, std::move(text)});
  }

  bool Read(std::uint64_t offset, std::span<std::uint8_t> out) {
    return source_.ReadAt(offset, out);
  }

  // The header and the first directory's entries; false (with the finding) when either cannot be
  // read or the file is no classic TIFF.
  bool ReadDirectory() {
    std::array<std::uint8_t, 8> header{};
    if (!Read(0, header)) {
      Add(kReadFailed, size_ == 0
                           ? "the file is empty"
                           : "the file has " + GroupedNumber(size_) +
                                 (size_ == 1 ? " byte" : " bytes") + ": a TIFF header alone has 8");
      return false;
    }
    if (header[0] == 'M' && header[1] == 'M') {
      order_.big = true;
    } else if (!(header[0] == 'I' && header[1] == 'I')) {
      Add(kBadFormat, NotTiffText(header));
      return false;
    }
    if (const std::uint16_t version = order_.U16(header.data() + 2); version != 42) {
      Add(kBadFormat, version == 43
                          ? "version 43 (BigTIFF): only classic TIFF (42) is read"
                          : "version " + std::to_string(version) + ": a classic TIFF has 42");
      return false;
    }
    directoryOffset_ = order_.U32(header.data() + 4);
    std::array<std::uint8_t, 2> countBytes{};
    if (!Read(directoryOffset_, countBytes)) {
      Add(kReadFailed, "the first directory's offset, " + GroupedNumber(directoryOffset_) +
                           ", is past the end of the file (the file has " + GroupedNumber(size_) +
                           ")");
      return false;
    }
    entryCount_ = order_.U16(countBytes.data());
    // At most 65535 entries: 786,420 bytes.
    entries_.assign(entryCount_ * kEntrySize, 0);
    if (!Read(std::uint64_t{directoryOffset_} + 2, entries_)) {
      Add(kReadFailed,
          "the first directory (" + GroupedNumber(entryCount_) +
              " entries) runs past the end of the file " +
              PastTheEnd(std::uint64_t{directoryOffset_} + 2 + entries_.size(), size_));
      return false;
    }
    for (std::size_t i = 0; i < entryCount_; ++i) {
      const std::uint8_t* entry = entries_.data() + i * kEntrySize;
      if (Field* field = FieldFor(order_.U16(entry)); field != nullptr) {
        field->seen = true;
        field->type = order_.U16(entry + 2);
        field->count = order_.U32(entry + 4);
        std::copy(entry + 8, entry + 12, field->value.begin());
      }
    }
    return true;
  }

  Field* FieldFor(std::uint16_t tag) {
    switch (tag) {
      case kImageWidth:
        return &width_;
      case kImageLength:
        return &length_;
      case kBitsPerSample:
        return &bits_;
      case kCompression:
        return &compression_;
      case kPhotometric:
        return &photometric_;
      case kStripOffsets:
        return &stripOffsets_;
      case kSamplesPerPixel:
        return &samples_;
      case kStripByteCounts:
        return &stripByteCounts_;
      case kPlanarConfiguration:
        return &planar_;
      case kT4Options:
        return &t4Options_;
      case kPredictor:
        return &predictor_;
      case kTileWidth:
        return &tileWidth_;
      case kTileOffsets:
        return &tileOffsets_;
      default:
        return nullptr;
    }
  }

  // A single SHORT or LONG value, as the file holds it.
  std::optional<std::uint32_t> Single(const Field& field) const {
    if (!field.seen || field.count != 1) return std::nullopt;
    if (field.type == kTypeShort) return order_.U16(field.value.data());
    if (field.type == kTypeLong) return order_.U32(field.value.data());
    return std::nullopt;
  }

  // The directories chained from the first, each offset seen once.
  void CountImages() {
    std::set<std::uint32_t> seen{directoryOffset_};
    std::uint32_t count = 1;
    std::uint64_t nextAt = std::uint64_t{directoryOffset_} + 2 + entries_.size();
    while (true) {
      std::array<std::uint8_t, 4> next{};
      if (!Read(nextAt, next)) break;
      const std::uint32_t offset = order_.U32(next.data());
      if (offset == 0) break;
      std::array<std::uint8_t, 2> entries{};
      if (!Read(offset, entries)) break;
      if (!seen.insert(offset).second || count == kMaxImagesCounted) {
        facts_.imageCountStopped = true;
        break;
      }
      ++count;
      nextAt = std::uint64_t{offset} + 2 + kEntrySize * order_.U16(entries.data());
    }
    facts_.imageCount = count;
  }

  // The fields in the order the plug-in checks them after the last entry: size, encoding, depth,
  // then the strips.
  void CheckFields() {
    CheckSide("ImageWidth", width_);
    CheckSide("ImageLength", length_);
    CheckEncoding();
    CheckDepth();
    CheckStrips();
  }

  void CheckSide(const char* name, const Field& field) {
    if (!field.seen) {
      Add(kBadFormat, std::string("no ") + name);
      return;
    }
    if (const auto value = Single(field); value.has_value() && *value > kMaxSide) {
      Add(kBadFormat, std::string(name) + ' ' + GroupedNumber(*value) + ": at most " +
                          GroupedNumber(kMaxSide) + " is read");
    }
  }

  void CheckEncoding() {
    std::uint32_t compression = Single(compression_).value_or(1);
    if (compression == 0) compression = 1;  // 0 is taken as the default, as the plug-in does
    if (compression != 1 && compression != 2 && compression != 5 && compression != 32773) {
      const bool twoDimensional = (Single(t4Options_).value_or(0) & 1u) != 0;
      Add(kUnsupportedEncoding,
          Named("Compression", compression, CompressionName(compression, twoDimensional)) +
              ": this importer reads none, CCITT 1-D (2), LZW (5) and PackBits (32773)");
    }
    if (const std::uint32_t predictor = Single(predictor_).value_or(1);
        predictor != 1 && predictor != 2) {
      Add(kUnsupportedEncoding,
          Named("Predictor", predictor, predictor == 3 ? "floating point" : "") +
              ": this importer reads none (1) and horizontal differencing (2)");
    }
    if (const std::uint32_t photometric = Single(photometric_).value_or(1); photometric > 3) {
      Add(kUnsupportedEncoding,
          Named("PhotometricInterpretation", photometric, PhotometricName(photometric)) +
              ": this importer reads WhiteIsZero (0), BlackIsZero (1), RGB (2) and Palette (3)");
    }
    std::uint32_t planar = Single(planar_).value_or(1);
    if (planar == 0) planar = 1;
    if (planar != 1) {
      Add(kUnsupportedEncoding,
          Named("PlanarConfiguration", planar, planar == 2 ? "separate planes" : ""));
    }
  }

  void CheckDepth() {
    std::uint32_t bits = 1;
    if (bits_.seen && bits_.count == 1) {
      bits = Single(bits_).value_or(1);
    } else if (bits_.seen && (bits_.count == 3 || bits_.count == 4)) {
      // One value per sample, at an offset (read as 16-bit values, as the plug-in does).
      std::array<std::uint8_t, 8> values{};
      const std::uint32_t at = order_.U32(bits_.value.data());
      if (!Read(at, std::span(values).first(2 * bits_.count))) {
        Add(kReadFailed, "the BitsPerSample values at " + GroupedNumber(at) +
                             " lie past the end of the file (the file has " + GroupedNumber(size_) +
                             ")");
        return;
      }
      bits = order_.U16(values.data());
      std::string list;
      bool differ = false;
      for (std::uint32_t i = 0; i < bits_.count; ++i) {
        const std::uint16_t value = order_.U16(values.data() + 2 * i);
        differ = differ || value != bits;
        list += (i == 0 ? "" : ", ") + std::to_string(value);
      }
      if (differ) {
        Add(kBadFormat,
            "BitsPerSample " + list + ": the samples differ; one depth for all is read");
        return;
      }
    } else if (bits_.seen) {
      Add(kBadFormat, "BitsPerSample has " + GroupedNumber(bits_.count) +
                          " values: one, or 3 or 4 (one per sample), is read");
      return;
    }
    const std::uint32_t samples = Single(samples_).value_or(1);
    const std::uint32_t photometric = Single(photometric_).value_or(1);
    if (bits == 4 && samples != 1) {
      Add(kUnsupportedDepth, "BitsPerSample 4 with SamplesPerPixel " + std::to_string(samples) +
                                 ": 4-bit images are read with one sample only");
    } else if (bits != 4 && bits != 1 && bits != 8 && bits != 16) {
      Add(kUnsupportedDepth, "BitsPerSample " + std::to_string(bits));
    }
    if (samples != 1 && samples != 3 && samples != 4) {
      Add(kUnsupportedDepth, "SamplesPerPixel " + std::to_string(samples));
    }
    if (samples == 1 && bits == 16 && photometric == 3) {
      Add(kUnsupportedDepth,
          "BitsPerSample 16 with a palette (PhotometricInterpretation 3): palettes of 1, 4 or "
          "8 bits are read");
    }
  }

  // The values of StripOffsets or StripByteCounts, or empty with a finding.
  std::vector<std::uint32_t> StripValues(const char* name, const Field& field) {
    const std::uint32_t count = field.count;
    if (field.type != kTypeShort && field.type != kTypeLong) {
      Add(kBadFormat, std::string(name) + " has type " + std::to_string(field.type) +
                          ": SHORT (3) or LONG (4) is read");
      return {};
    }
    const std::uint64_t width = field.type == kTypeShort ? 2 : 4;
    std::vector<std::uint8_t> bytes;
    std::uint64_t at = 0;
    if (count * width <= 4) {
      bytes.assign(field.value.begin(), field.value.end());
    } else {
      at = order_.U32(field.value.data());
      bytes.assign(count * width, 0);  // count is at most kMaxStrips here
      if (!Read(at, bytes)) {
        Add(kReadFailed, "the " + std::string(name) + " values run past the end of the file " +
                             PastTheEnd(at + bytes.size(), size_));
        return {};
      }
    }
    std::vector<std::uint32_t> values(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t* p = bytes.data() + i * width;
      values[i] = width == 2 ? order_.U16(p) : order_.U32(p);
    }
    return values;
  }

  void CheckStrips() {
    if (!stripOffsets_.seen && !stripByteCounts_.seen) {
      if (tileOffsets_.seen || tileWidth_.seen) {
        Add(kBadFormat, tileOffsets_.seen ? "tiled (TileOffsets): only strips are read"
                                          : "tiled (TileWidth): only strips are read");
      } else {
        Add(kBadFormat, "no StripOffsets");
      }
      return;
    }
    for (const auto& [name, field] : {std::pair{"StripOffsets", &stripOffsets_},
                                      std::pair{"StripByteCounts", &stripByteCounts_}}) {
      if (field->seen && (field->count == 0 || field->count > kMaxStrips)) {
        Add(kBadFormat, std::string(name) + " has " + GroupedNumber(field->count) +
                            " values: 1 to " + GroupedNumber(kMaxStrips) + " are read");
        return;
      }
    }
    if (!stripOffsets_.seen) {
      Add(kBadFormat, "no StripOffsets");
      return;
    }
    if (stripByteCounts_.seen && stripByteCounts_.count != stripOffsets_.count) {
      Add(kBadFormat, "StripOffsets has " + GroupedNumber(stripOffsets_.count) +
                          " values and StripByteCounts " + GroupedNumber(stripByteCounts_.count));
      return;
    }
    const std::vector<std::uint32_t> offsets = StripValues("StripOffsets", stripOffsets_);
    if (offsets.empty()) return;
    std::vector<std::uint32_t> counts;
    if (stripByteCounts_.seen) {
      counts = StripValues("StripByteCounts", stripByteCounts_);
      if (counts.empty()) return;
    }
    if (offsets[0] == 0) {
      Add(kBadFormat, "StripOffsets: strip 0 is at offset 0");
      return;
    }
    for (std::size_t i = 0; i < offsets.size(); ++i) {
      if (offsets[i] > size_) {
        Add(kFailed, "strip " + std::to_string(i) + " starts at " + GroupedNumber(offsets[i]) +
                         ", past the end of the file (the file has " + GroupedNumber(size_) +
                         "): the file looks truncated");
        return;
      }
      // Without byte counts (or with a first count of 0) each strip runs to the next one.
      if (counts.empty() || counts[0] == 0) continue;
      const std::uint64_t end = std::uint64_t{offsets[i]} + counts[i];
      if (end > size_) {
        Add(kFailed, "strip " + std::to_string(i) + " runs past the end of the file " +
                         PastTheEnd(end, size_) + ": the file looks truncated");
        return;
      }
    }
  }

  ByteSource& source_;
  const std::uint64_t size_;
  TiffFacts facts_;
  ByteOrder order_;
  std::uint32_t directoryOffset_ = 0;
  std::uint32_t entryCount_ = 0;
  std::vector<std::uint8_t> entries_;
  Field width_, length_, bits_, compression_, photometric_, stripOffsets_, samples_,
      stripByteCounts_, planar_, t4Options_, predictor_, tileWidth_, tileOffsets_;
};

}  // namespace

bool MemorySource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return false;
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
  return true;
}

FileSource::FileSource(const std::string& utf8Path) {
  const std::filesystem::path path = PathFromUtf8(utf8Path);
  std::error_code code;
  if (!std::filesystem::is_regular_file(path, code)) return;
  const std::uintmax_t size = std::filesystem::file_size(path, code);
  if (code) return;
  stream_.open(path, std::ios::binary);
  if (!stream_.is_open()) return;
  size_ = size;
  opened_ = true;
}

bool FileSource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (!opened_ || offset > size_ || out.size() > size_ - offset) return false;
  if (out.empty()) return true;
  stream_.clear();
  stream_.seekg(static_cast<std::streamoff>(offset));
  stream_.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return stream_.gcount() == static_cast<std::streamsize>(out.size());
}

TiffFacts ExamineTiff(ByteSource& source) { return Examiner(source).Run(); }

TiffFacts ExamineTiffFile(const std::string& utf8Path) {
  FileSource source(utf8Path);
  if (!source.opened()) return {};
  return ExamineTiff(source);
}

std::string ReasonFor(const TiffFacts& facts, std::int32_t result) {
  for (const Finding& finding : facts.findings) {
    if (finding.result == result) return finding.text;
  }
  return {};
}

std::string GroupedNumber(std::uint64_t value) {
  std::string digits = std::to_string(value);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
  return digits;
}

}  // namespace corvelle::cli
