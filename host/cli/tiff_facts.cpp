// corvelle-host's reading of a TIFF file's header and first directory (TIFF 6.0), in the parser's
// order, for the line that says what in the file goes with the plug-in's answer, and the
// warnings for fields the importer reads differently from other readers.
#include "cli/tiff_facts.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "cli/tiff_value_names.h"
#include "cli/utf8.h"
#include "facts/result_codes.h"
#include "facts/tiff_numbers.h"

namespace corvelle::cli {

namespace {

using tiff::FileByteOrder;

// "Name 8 (what it is)" or "Name 8" when the value has no name here.
std::string Named(const char* field, std::uint32_t value, const std::string& name) {
  std::string text = std::string(field) + ' ' + std::to_string(value);
  if (!name.empty()) text += " (" + name + ")";
  return text;
}

// `end` is the offset one past the last byte wanted, so a range lies within the file when `end` is
// at most `size`. An end of 1200 in a file of 1000 bytes reads "(its bytes end at 1,200; the file
// has 1,000)".
std::string PastTheEnd(std::uint64_t end, std::uint64_t size) {
  return "(its bytes end at " + GroupedNumber(end) + "; the file has " + GroupedNumber(size) + ")";
}

std::string Values(std::uint32_t count) {
  return GroupedNumber(count) + (count == 1 ? " value" : " values");
}

// One strip as the record keeps it.
struct Strip {
  std::uint32_t offset = 0;
  std::uint32_t byteCount = 0;
};

// The record the parser builds, as far as the checks and the import look at it.
struct Record {
  // Width and height start at the same number an entry could hold, 65,535, so the value alone
  // cannot tell an absent field from one that gives it. The two seen flags keep that difference
  // for RefuseSize.
  std::uint16_t width = tiff::kNotSeen;
  std::uint16_t height = tiff::kNotSeen;
  bool widthSeen = false;
  bool heightSeen = false;
  // 0 covers both an absent RowsPerStrip and one stored as 0; CheckDecodable replaces it with the
  // image height, which puts the whole image in one strip.
  std::uint16_t rowsPerStrip = 0;
  std::uint16_t compression = tiff::kCompressionNone;
  std::uint16_t predictor = tiff::kPredictorNone;
  std::uint16_t photometric = tiff::kPhotometricBlackIsZero;
  std::uint16_t planar = tiff::kPlanarContiguous;
  std::uint16_t bits = 1;
  std::uint16_t samples = 1;
  // Bytes of one uncompressed row. CheckStrips sets it once width, bits and samples have passed
  // their checks, and only FollowUncompressed uses it.
  std::uint32_t rowBytes = 0;
  // The strip table: empty until the first strip tag, which sets its size.
  std::vector<Strip> strips;
  std::uint16_t stripTableTag = 0;  // the tag whose count set the table's size
  bool offsetsSeen = false;
  bool countsDerived = false;  // no byte counts (or a first count of 0): derived from offsets
  bool tilesSeen = false;
  std::uint16_t tileTag = 0;
  std::uint32_t t4Options = 0;
  // Fields the importer does not read, for the warnings (0: not in the directory).
  std::uint32_t fillOrder = 0;
  std::uint32_t orientation = 0;
  std::uint32_t sampleFormat = 0;  // the first value other than 1, else 1
  std::uint32_t extraSamples = 0;  // ExtraSamples' first value + 1 (0: none)
};

// Replays on one file what the parser checks and then what the import reads. ReadDirectory fills
// entries_, ApplyEntries turns them into record_, and the checks and FollowImport work on that
// record. A step that refuses ends with one finding and Run goes no further into the checks, so
// facts_ holds at most one finding: the first thing that goes wrong. Moving a check therefore
// changes which reason a file with several faults is given.
class Examiner {
 public:
  explicit Examiner(ByteSource& source) : source_(source), size_(source.Size()) {}

  TiffFacts Run() {
    // facts_ is a member, so it has to be moved out explicitly. That leaves it emptied, which is
    // why an Examiner serves for a single Run.
    if (!ReadDirectory()) return std::move(facts_);
    // Needs the directory offset and the entries' total size from ReadDirectory. It comes before
    // the entries are applied so that the image count is reported even when the first directory is
    // then refused.
    CountImages();
    if (!ApplyEntries() || !CheckDecodable() || !CheckStrips()) return std::move(facts_);
    // Returns nothing to test, unlike the checks above: when the import is found to fail, the file
    // has still been opened, and its warnings are collected all the same.
    FollowImport();
    CollectWarnings();
    return std::move(facts_);
  }

 private:
  // Records the refusal (or import failure) and returns false, so that a check can end with
  // `return Refuse(...)`.
  bool Refuse(std::int32_t result, std::string text) {
    facts_.findings.push_back(Finding{result, std::move(text)});
    return false;
  }
  void Warn(std::uint16_t tag, std::uint32_t value, std::string text) {
    facts_.warnings.push_back(Warning{tag, value, std::move(text)});
  }

  bool Read(std::uint64_t offset, std::span<std::uint8_t> out) {
    return source_.ReadAt(offset, out);
  }

  // The header and the first directory's entries; false (with the finding) when either cannot be
  // read or the file is no classic TIFF.
  bool ReadDirectory() {
    std::array<std::uint8_t, tiff::kHeaderSize> header{};
    if (!Read(0, header)) {
      return Refuse(kImportFileReadFailed, size_ == 0 ? "the file is empty"
                                                      : "the file has " + GroupedNumber(size_) +
                                                            (size_ == 1 ? " byte" : " bytes") +
                                                            ": a TIFF header alone has 8");
    }
    // The byte order has to be settled before the version is read, since that number and every
    // later one go through order_. Bytes 00 2A after "MM" and 2A 00 after "II" both mean 42.
    if (header[0] == 'M' && header[1] == 'M') {
      order_.bigEndian = true;
    } else if (!(header[0] == 'I' && header[1] == 'I')) {
      return Refuse(kImportBadFormat, NotTiffText(header));
    }
    if (const std::uint16_t version = order_.U16(header.data() + 2);
        version != tiff::kTiffVersion) {
      return Refuse(kImportBadFormat,
                    version == tiff::kBigTiffVersion
                        ? "version 43 (BigTIFF): only classic TIFF (42) is read"
                        : "version " + std::to_string(version) + ": a classic TIFF has 42");
    }
    directoryOffset_ = order_.U32(header.data() + 4);
    std::array<std::uint8_t, 2> countBytes{};
    if (!Read(directoryOffset_, countBytes)) {
      return Refuse(kImportFileReadFailed, "the first directory's offset, " +
                                               GroupedNumber(directoryOffset_) +
                                               ", is past the end of the file (the file has " +
                                               GroupedNumber(size_) + ")");
    }
    entryCount_ = order_.U16(countBytes.data());
    // At most 65535 entries: 786,420 bytes.
    entries_.assign(entryCount_ * tiff::kEntrySize, 0);
    // The 2 steps over the entry count. Widening the offset first keeps the sum from wrapping: in
    // 32 bits an offset of 4,294,967,295 plus 2 would become 1 and point back into the header.
    if (!Read(std::uint64_t{directoryOffset_} + 2, entries_)) {
      return Refuse(kImportFileReadFailed,
                    "the first directory (" + GroupedNumber(entryCount_) +
                        " entries) runs past the end of the file " +
                        PastTheEnd(std::uint64_t{directoryOffset_} + 2 + entries_.size(), size_));
    }
    return true;
  }

  // The directories chained from the first, each offset seen once.
  void CountImages() {
    // The first directory's offset goes in before the walk starts, so a chain that leads back to
    // it is caught like a loop among later directories.
    std::set<std::uint32_t> seen{directoryOffset_};
    std::uint32_t count = 1;
    // The offset of the next directory follows the last entry. A first directory at 8 with 10
    // entries of 12 bytes has it at 8 + 2 + 120 = 130.
    std::uint64_t nextAt = std::uint64_t{directoryOffset_} + 2 + entries_.size();
    while (true) {
      std::array<std::uint8_t, 4> next{};
      // A link that cannot be read ends the walk without a finding and without setting
      // imageCountStopped; the images counted so far stand. The same goes for a link that points
      // to a directory whose entry count cannot be read.
      if (!Read(nextAt, next)) break;
      const std::uint32_t offset = order_.U32(next.data());
      if (offset == 0) break;
      std::array<std::uint8_t, 2> entries{};
      if (!Read(offset, entries)) break;
      // Reached only when one more readable directory has turned up, so a file with exactly
      // kMaxImagesCounted images is not marked as stopped. A repeated offset is the other way to
      // get the mark, and it would otherwise keep the loop going round.
      if (!seen.insert(offset).second || count == kMaxImagesCounted) {
        facts_.imageCountStopped = true;
        break;
      }
      ++count;
      // For the later directories only the entry count matters, as it gives the distance to the
      // next link; their entries are not read.
      nextAt = std::uint64_t{offset} + 2 + tiff::kEntrySize * order_.U16(entries.data());
    }
    facts_.imageCount = count;
  }

  // One entry as the directory holds it.
  struct Entry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::array<std::uint8_t, 4> value{};
    // A SHORT fills the value field from its first byte, so it cannot be taken as the low half of
    // Long(). The big-endian bytes 00 08 00 00 are 8 as a SHORT but 524,288 as a LONG. The field
    // has room for two, so `index` must be 0 or 1.
    std::uint16_t Short(std::size_t index = 0) const {
      return FileByteOrder{big}.U16(value.data() + 2 * index);
    }
    std::uint32_t Long() const { return FileByteOrder{big}.U32(value.data()); }
    // Copied from order_ for each entry, because a nested struct has no access to the members of
    // the Examiner that made it.
    bool big = false;
  };

  // The entries in directory order, each applied as the parser applies it; false at the first
  // that the parser refuses or whose values it cannot read.
  bool ApplyEntries() {
    // Order counts in two ways: a single-number field that appears twice keeps its last value, and
    // the first refusal hides whatever the later entries hold.
    for (std::size_t i = 0; i < entryCount_; ++i) {
      const std::uint8_t* bytes = entries_.data() + i * tiff::kEntrySize;
      Entry entry;
      entry.big = order_.bigEndian;
      entry.tag = order_.U16(bytes);
      entry.type = order_.U16(bytes + 2);
      entry.count = order_.U32(bytes + 4);
      // The four bytes are kept raw, since only the type and count tell whether they are one or
      // two SHORTs, a LONG or the offset of values stored elsewhere.
      std::copy(bytes + 8, bytes + 12, entry.value.begin());
      if (!Apply(entry)) return false;
    }
    return true;
  }

  // SHORT with count 1 (the parser's rule for the single-number fields but the size fields).
  bool OneShort(const Entry& entry, std::uint16_t* field) {
    // The count is tested before the type, so an entry wrong in both is reported for its count. On
    // refusal `field` keeps the value it had.
    if (entry.count != 1) {
      return Refuse(kImportBadFormat,
                    TagName(entry.tag) + " has " + Values(entry.count) + ": one SHORT is read");
    }
    if (entry.type != tiff::kTypeShort) {
      return Refuse(kImportBadFormat, TagName(entry.tag) + " has type " +
                                          FieldTypeName(entry.type) + ": one SHORT is read");
    }
    *field = entry.Short();
    return true;
  }

  // SHORT or LONG with count 1; a LONG above 65535 is refused (`saturate` false) or taken as
  // 65535 (RowsPerStrip).
  bool OneShortOrLong(const Entry& entry, std::uint16_t* field, bool saturate) {
    if (entry.count != 1) {
      return Refuse(kImportBadFormat, TagName(entry.tag) + " has " + Values(entry.count) +
                                          ": one SHORT or LONG is read");
    }
    if (entry.type == tiff::kTypeShort) {
      *field = entry.Short();
      return true;
    }
    if (entry.type != tiff::kTypeLong) {
      return Refuse(kImportBadFormat, TagName(entry.tag) + " has type " +
                                          FieldTypeName(entry.type) +
                                          ": one SHORT or LONG is read");
    }
    const std::uint32_t value = entry.Long();
    // 65,535 itself passes even without `saturate`; for width and height it equals kNotSeen and is
    // refused later by CheckDecodable. With `saturate`, a RowsPerStrip of 4,294,967,295 becomes
    // 65,535, which still covers the tallest image accepted, 65,534 rows.
    if (value > 0xFFFFu && !saturate) {
      return Refuse(kImportBadFormat, TagName(entry.tag) + ' ' + GroupedNumber(value) +
                                          ": at most " + GroupedNumber(tiff::kNotSeen - 1) +
                                          " is read");
    }
    *field = static_cast<std::uint16_t>(std::min<std::uint32_t>(value, 0xFFFFu));
    return true;
  }

  // The 16-bit values of an entry, inline or at its offset; false when they cannot be read (no
  // finding: the caller decides whether that is a refusal).
  bool ShortValues(const Entry& entry, std::uint32_t count, std::vector<std::uint16_t>* out) {
    out->clear();
    if (count <= 2) {
      for (std::uint32_t i = 0; i < count; ++i) out->push_back(entry.Short(i));
      return true;
    }
    // The buffer is sized straight from `count`, so the caller has to limit it; NoteUnreadField
    // lets at most 4 through. More than two SHORTs do not fit in the entry, whose value field then
    // holds their offset.
    std::vector<std::uint8_t> bytes(std::size_t{count} * 2);
    if (!Read(entry.Long(), bytes)) return false;
    for (std::uint32_t i = 0; i < count; ++i) out->push_back(order_.U16(bytes.data() + 2 * i));
    return true;
  }

  bool Apply(const Entry& entry) {
    switch (entry.tag) {
      case tiff::kTagImageWidth:
        record_.widthSeen = true;
        return OneShortOrLong(entry, &record_.width, false);
      case tiff::kTagImageLength:
        record_.heightSeen = true;
        return OneShortOrLong(entry, &record_.height, false);
      case tiff::kTagBitsPerSample:
        return ApplyBitsPerSample(entry);
      case tiff::kTagCompression:
        if (!OneShort(entry, &record_.compression)) return false;
        // A stored 0 is taken as no compression. Left as 0 it would match none of the schemes in
        // CheckDecodable and be refused there.
        if (record_.compression == 0) record_.compression = tiff::kCompressionNone;
        return true;
      case tiff::kTagPhotometricInterpretation:
        return OneShort(entry, &record_.photometric);
      case tiff::kTagStripOffsets:
      case tiff::kTagStripByteCounts:
        return ApplyStripTag(entry);
      case tiff::kTagSamplesPerPixel:
        return OneShort(entry, &record_.samples);
      case tiff::kTagRowsPerStrip:
        return OneShortOrLong(entry, &record_.rowsPerStrip, true);
      case tiff::kTagPlanarConfiguration:
        if (!OneShort(entry, &record_.planar)) return false;
        // As with Compression, 0 is turned into the default so that the later check lets it pass.
        if (record_.planar == 0) record_.planar = tiff::kPlanarContiguous;
        return true;
      case tiff::kTagPredictor:
        return OneShort(entry, &record_.predictor);
      case tiff::kTagColorMap:
        return ApplyColorMap(entry);
      default:
        NoteUnreadField(entry);
        return true;  // the parser skips it unread
    }
  }

  bool ApplyBitsPerSample(const Entry& entry) {
    // This path insists on the type SHORT through OneShort, while the path for 3 or 4 values below
    // does not look at the type.
    if (entry.count == 1) return OneShort(entry, &record_.bits);
    if (entry.count != 3 && entry.count != 4) {
      return Refuse(kImportBadFormat, "BitsPerSample has " + Values(entry.count) +
                                          ": one, or 3 or 4 (one per sample), is read");
    }
    // Read as 16-bit values at the offset whatever the type says, as the parser does.
    std::array<std::uint8_t, 8> bytes{};
    const std::uint32_t at = entry.Long();
    // With `count` limited to 3 or 4 above, the span is 6 or 8 bytes and stays within the buffer.
    if (!Read(at, std::span(bytes).first(2 * entry.count))) {
      return Refuse(kImportFileReadFailed,
                    "the BitsPerSample values at " + GroupedNumber(at) +
                        " run past the end of the file " +
                        PastTheEnd(std::uint64_t{at} + 2 * entry.count, size_));
    }
    const std::uint16_t first = order_.U16(bytes.data());
    std::string list;
    bool differ = false;
    // Goes through all values even after a difference, so that the refusal can list them whole: 5,
    // 6, 5 is refused with all three numbers, and 8, 8, 8 leaves 8 as the depth.
    for (std::uint32_t i = 0; i < entry.count; ++i) {
      const std::uint16_t value = order_.U16(bytes.data() + 2 * i);
      differ = differ || value != first;
      list += (i == 0 ? "" : ", ") + std::to_string(value);
    }
    if (differ) {
      return Refuse(kImportBadFormat,
                    "BitsPerSample " + list + ": the samples differ; one depth for all is read");
    }
    record_.bits = first;
    return true;
  }

  bool ApplyStripTag(const Entry& entry) {
    const std::string name = TagName(entry.tag);
    const std::uint32_t count = entry.count;
    // Comes before anything is allocated, so kMaxStrips limits both the table and the buffer for
    // its values.
    if (count == 0 || count > static_cast<std::uint32_t>(tiff::kMaxStrips)) {
      return Refuse(kImportBadFormat, name + " has " + Values(count) + ": 1 to " +
                                          GroupedNumber(tiff::kMaxStrips) + " are read");
    }
    // Whichever strip tag comes first sizes the table. The other one, or a repeat of the first,
    // must then have the same count, and this is what keeps the indices passed to `store` inside
    // the table.
    if (record_.strips.empty()) {
      record_.strips.assign(count, Strip{});
      record_.stripTableTag = entry.tag;
    } else if (count != record_.strips.size()) {
      const std::string earlier = TagName(record_.stripTableTag);
      return Refuse(kImportBadFormat,
                    name + " has " + Values(count) + " where the first " + earlier + " entry has " +
                        GroupedNumber(record_.strips.size()) +
                        ": StripOffsets and StripByteCounts give one value a strip");
    }
    if (entry.type != tiff::kTypeShort && entry.type != tiff::kTypeLong) {
      return Refuse(kImportBadFormat, name + " has type " + FieldTypeName(entry.type) +
                                          ": SHORT (3) or LONG (4) is read");
    }
    const bool offsets = entry.tag == tiff::kTagStripOffsets;
    // A table made by StripByteCounts alone has every offset at 0, just like a StripOffsets entry
    // full of zeros. This flag lets CheckStrips tell the two apart in its message.
    if (offsets) record_.offsetsSeen = true;
    // Both strip tags share the reading code below; only the column written to depends on the tag.
    auto store = [&](std::size_t index, std::uint32_t value) {
      (offsets ? record_.strips[index].offset : record_.strips[index].byteCount) = value;
    };
    // Values stand in the entry itself when they fit its four bytes: up to two SHORTs or a single
    // LONG. From three SHORTs or two LONGs on, the field is the offset of the list.
    if (entry.type == tiff::kTypeShort && count <= 2) {
      for (std::uint32_t i = 0; i < count; ++i) store(i, entry.Short(i));
      return true;
    }
    if (entry.type == tiff::kTypeLong && count == 1) {
      store(0, entry.Long());
      return true;
    }
    // Being 64 bits wide, this makes the size calculation below 64-bit as well. Three SHORTs take
    // 6 bytes at the offset, three LONGs take 12.
    const std::uint64_t width = entry.type == tiff::kTypeShort ? 2 : 4;
    const std::uint32_t at = entry.Long();
    std::vector<std::uint8_t> bytes(count * width);
    if (!Read(at, bytes)) {
      return Refuse(kImportFileReadFailed, "the " + name + " values at " + GroupedNumber(at) +
                                               " run past the end of the file " +
                                               PastTheEnd(at + bytes.size(), size_));
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t* p = bytes.data() + i * width;
      store(i, width == 2 ? order_.U16(p) : order_.U32(p));
    }
    return true;
  }

  // The parser reads min(n, 256) values of each of the three planes of n = count / 3 values.
  bool ApplyColorMap(const Entry& entry) {
    if (entry.type != tiff::kTypeShort) {
      return Refuse(kImportBadFormat,
                    "ColorMap has type " + FieldTypeName(entry.type) + ": SHORT (3) is read");
    }
    // A remainder is dropped, and a count below 3 gives n = 0: nothing is read then and the entry
    // is accepted.
    const std::uint64_t n = entry.count / 3;
    const std::uint64_t kept = std::min<std::uint64_t>(n, 256);
    const std::uint64_t at = entry.Long();
    // One buffer serves all three planes, because the colours are not kept; what matters here is
    // only whether the parser's reads would succeed.
    std::vector<std::uint8_t> plane(kept * 2);
    // A count of 768 gives n = 256, with planes at 0, 512 and 1,024 bytes from `at`. A count of
    // 3,000 gives n = 1,000, with planes 2,000 bytes apart, of which 512 bytes each are read.
    for (std::uint64_t p = 0; p < 3 && kept > 0; ++p) {
      // Three planes of up to 256 values lie back to back; a larger map's planes are n apart.
      const std::uint64_t planeAt = at + p * (n <= 256 ? kept : n) * 2;
      if (!Read(planeAt, plane)) {
        return Refuse(kImportFileReadFailed, "the ColorMap's " +
                                                 std::string(p == 0   ? "red"
                                                             : p == 1 ? "green"
                                                                      : "blue") +
                                                 " values at " + GroupedNumber(planeAt) +
                                                 " run past the end of the file " +
                                                 PastTheEnd(planeAt + plane.size(), size_));
      }
    }
    return true;
  }

  // Fields the parser skips that corvelle-host reads for its lines.
  void NoteUnreadField(const Entry& entry) {
    switch (entry.tag) {
      case tiff::kTagTileWidth:
      case tiff::kTagTileLength:
      case tiff::kTagTileOffsets:
      case tiff::kTagTileByteCounts:
        // The first tile tag met is the one CheckStrips names, except that TileOffsets replaces
        // any other, wherever it comes in the directory.
        if (!record_.tilesSeen || entry.tag == tiff::kTagTileOffsets) record_.tileTag = entry.tag;
        record_.tilesSeen = true;
        break;
      case tiff::kTagT4Options:
        // Used only to name a refused compression: CheckDecodable passes bit 0 on to
        // CompressionName.
        if (entry.count == 1) {
          record_.t4Options = entry.type == tiff::kTypeShort ? entry.Short() : entry.Long();
        }
        break;
      case tiff::kTagFillOrder:
        if (entry.type == tiff::kTypeShort && entry.count >= 1) record_.fillOrder = entry.Short();
        break;
      case tiff::kTagOrientation:
        if (entry.type == tiff::kTypeShort && entry.count >= 1) {
          record_.orientation = entry.Short();
        }
        break;
      case tiff::kTagExtraSamples:
        if (entry.type == tiff::kTypeShort && entry.count >= 1) {
          // The added 1 keeps a stored 0 apart from an absent field. Associated alpha, stored as
          // 1, is held as 2, and CollectWarnings compares it in that form.
          record_.extraSamples = std::uint32_t{entry.Short()} + 1;
        }
        break;
      case tiff::kTagSampleFormat: {
        std::vector<std::uint16_t> values;
        // Values that cannot be read are passed over without a finding, since the parser skips
        // this field and does not fail on it. sampleFormat then stays 0 and brings no warning.
        if (entry.type == tiff::kTypeShort && entry.count >= 1 && entry.count <= 4 &&
            ShortValues(entry, entry.count, &values)) {
          record_.sampleFormat = tiff::kSampleFormatUnsigned;
          for (const std::uint16_t value : values) {
            // The first value other than unsigned decides for the whole image: 1, 1, 3 is recorded
            // as 3.
            if (value != tiff::kSampleFormatUnsigned) {
              record_.sampleFormat = value;
              break;
            }
          }
        }
        break;
      }
      default:
        break;
    }
  }

  // The checks after the last entry, in the parser's order: size, encoding, depth.
  bool CheckDecodable() {
    Record& r = record_;
    // Height is tested first, so a file that gives neither size is reported for ImageLength.
    if (r.height == tiff::kNotSeen) return RefuseSize("ImageLength", r.heightSeen);
    if (r.width == tiff::kNotSeen) return RefuseSize("ImageWidth", r.widthSeen);
    // Has to follow the height test, or kNotSeen could be copied here. Once it is done,
    // RowsPerStrip is 0 only for an image of height 0, which FollowImport leaves alone, so the row
    // count in FollowCompressed moves forward with each strip.
    if (r.rowsPerStrip == 0) r.rowsPerStrip = r.height;
    const std::string readable =
        ": this importer reads none, CCITT 1-D (2), LZW (5) and PackBits (32773)";
    switch (r.compression) {
      case tiff::kCompressionNone:
      case tiff::kCompressionModifiedHuffman:
      case tiff::kCompressionLzw:
      case tiff::kCompressionPackBits:
        break;
      default:
        return Refuse(kImportUnsupportedEncoding,
                      Named("Compression", r.compression,
                            CompressionName(r.compression, (r.t4Options & 1u) != 0)) +
                          readable);
    }
    if (r.predictor != tiff::kPredictorNone && r.predictor != tiff::kPredictorHorizontal) {
      return Refuse(kImportUnsupportedEncoding,
                    Named("Predictor", r.predictor,
                          r.predictor == tiff::kPredictorFloatingPoint ? "floating point" : "") +
                        ": this importer reads none (1) and horizontal differencing (2)");
    }
    // The four readable values run from 0 to 3 without a gap, so one comparison covers them.
    if (r.photometric > tiff::kPhotometricPalette) {
      return Refuse(
          kImportUnsupportedEncoding,
          Named("PhotometricInterpretation", r.photometric, PhotometricName(r.photometric)) +
              ": this importer reads WhiteIsZero (0), BlackIsZero (1), RGB (2) and "
              "Palette (3)");
    }
    if (r.planar != tiff::kPlanarContiguous) {
      return Refuse(kImportUnsupportedEncoding,
                    Named("PlanarConfiguration", r.planar,
                          r.planar == tiff::kPlanarSeparate ? "separate planes" : ""));
    }
    const std::uint32_t bits = r.bits;
    const std::uint32_t samples = r.samples;
    // 4 bits pass with one sample only, while 1, 8 and 16 pass here with any sample count, which
    // is tested next. RGB at 4 bits is thus refused for the combination, not for its sample count.
    if (!(samples == 1 && bits == 4) && bits != 1 && bits != 8 && bits != 16) {
      if (bits == 4) {
        return Refuse(kImportUnsupportedDepth, "BitsPerSample 4 with SamplesPerPixel " +
                                                   std::to_string(samples) +
                                                   ": 4-bit images are read with one sample only");
      }
      return Refuse(kImportUnsupportedDepth, "BitsPerSample " + std::to_string(bits));
    }
    if (samples != 1 && samples != 3 && samples != 4) {
      return Refuse(kImportUnsupportedDepth, "SamplesPerPixel " + std::to_string(samples));
    }
    if (samples == 1 && bits == 16 && r.photometric == tiff::kPhotometricPalette) {
      return Refuse(kImportUnsupportedDepth,
                    "BitsPerSample 16 with a palette (PhotometricInterpretation 3): palettes of "
                    "1, 4 or 8 bits are read");
    }
    return true;
  }

  bool RefuseSize(const char* name, bool seen) {
    if (!seen) return Refuse(kImportBadFormat, std::string("no ") + name);
    return Refuse(kImportBadFormat, std::string(name) +
                                        " 65,535: this importer takes 65535 as \"not given\", "
                                        "so at most 65,534 is read");
  }

  // The strip table: present, with a first offset other than 0; byte counts derived from the
  // offsets where there are none (or the first is 0), in unsigned 32-bit arithmetic.
  bool CheckStrips() {
    Record& r = record_;
    if (r.strips.empty()) {
      // Tile tags matter only when there is no strip table at all; a file that has both kinds goes
      // on as a stripped one.
      if (r.tilesSeen) {
        return Refuse(kImportBadFormat, "tiled (" + TagName(r.tileTag) + "): only strips are read");
      }
      return Refuse(kImportBadFormat, "no StripOffsets");
    }
    // This one test also catches a file with StripByteCounts alone, whose offsets are still the
    // zeros the table was made with. Only strip 0 is looked at; a later strip at offset 0 gets
    // through.
    if (r.strips[0].offset == 0) {
      return Refuse(kImportBadFormat, r.offsetsSeen ? "StripOffsets: strip 0 is at offset 0"
                                                    : "no StripOffsets (StripByteCounts alone)");
    }
    // A first count of 0 replaces the whole column, including any counts the file gives for later
    // strips.
    if (r.strips[0].byteCount == 0) {
      r.countsDerived = true;
      const auto fileSize = static_cast<std::uint32_t>(size_);
      // Each strip is taken to run to the start of the next, and the last to the end of the file.
      // Offsets 100, 400 and 900 in a file of 1,000 bytes give 300, 500 and 100. Where offsets
      // fall, as from 400 to 100, the difference wraps to 4,294,966,996, which StripPastTheEnd
      // explains.
      for (std::size_t i = 0; i + 1 < r.strips.size(); ++i) {
        r.strips[i].byteCount = r.strips[i + 1].offset - r.strips[i].offset;
      }
      r.strips.back().byteCount = fileSize - r.strips.back().offset;
    }
    // Rounded up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes. The largest case
    // accepted, 4 samples of 16 bits at 65,534 pixels, is 4,194,176 bits and far from overflowing.
    r.rowBytes = (std::uint32_t{r.samples} * r.bits * r.width + 7) / 8;
    return true;
  }

  // Why strip `index`'s read fails: its bytes run past the end of the file, or (where the byte
  // counts were derived) its derived count wrapped around.
  std::string StripPastTheEnd(std::size_t index, bool holdsNoRows) {
    const Strip strip = record_.strips[index];
    // Added in 64 bits, so that an offset and a count that are both large give the true end and
    // not a small wrapped one.
    const std::uint64_t end = std::uint64_t{strip.offset} + strip.byteCount;
    std::string text = "strip " + std::to_string(index);
    if (record_.countsDerived) {
      const bool last = index + 1 == record_.strips.size();
      const std::uint64_t next = last ? size_ : record_.strips[index + 1].offset;
      // A next offset below the strip's own is what makes a derived count wrap. That gets its own
      // wording, because the huge count then comes from the order of the offsets and not from a
      // number in the file.
      if (next < strip.offset) {
        return text + " starts at " + GroupedNumber(strip.offset) +
               ", and without StripByteCounts its bytes are taken to run to " +
               (last ? "the end of the file, at "
                     : "strip " + std::to_string(index + 1) + "'s offset, ") +
               GroupedNumber(next) + ": the count wraps around to " +
               GroupedNumber(strip.byteCount) + ", past the end of the file";
      }
    }
    if (strip.offset > size_) {
      text += " starts at " + GroupedNumber(strip.offset) +
              ", past the end of the file (the file has " + GroupedNumber(size_) + ")";
    } else {
      text += " runs past the end of the file " + PastTheEnd(end, size_);
    }
    // Only FollowUncompressed passes true here. In an image of 20 rows the second chunk asks for
    // rows 16 to 31, so it reads on into a strip that lies behind the last real row.
    if (holdsNoRows) {
      return text + "; it holds no rows of the image, but uncompressed data is read " +
             std::to_string(tiff::kUncompressedChunkRows) +
             " rows at a time and the last chunk reaches into it";
    }
    return text + ": the file looks truncated";
  }

  // The import's reads, as the plug-in makes them, to the first that fails.
  void FollowImport() {
    const Record& r = record_;
    if (r.height == 0) return;  // no rows: nothing is read
    if (r.compression == tiff::kCompressionNone) {
      FollowUncompressed();
    } else {
      FollowCompressed();
    }
  }

  // Chunks of 16 rows filled across strip boundaries: each strip's first read seeks to its offset
  // (a seek past the end succeeds); a read cut short by the end of the file ends the data, and
  // the next read, which gets nothing, fails the import, unless that chunk was the last.
  void FollowUncompressed() {
    const Record& r = record_;
    const std::uint64_t chunk = std::uint64_t{tiff::kUncompressedChunkRows} * r.rowBytes;
    const std::uint64_t imageBytes = std::uint64_t{r.height} * r.rowBytes;
    std::size_t next = 0;
    std::uint64_t left = 0;      // bytes of the current strip not yet read
    std::uint64_t position = 0;  // the file position
    std::uint64_t before = 0;    // image bytes in the strips before the current one
    std::uint64_t stripBytes = 0;
    for (std::uint64_t rows = 0; rows < r.height; rows += tiff::kUncompressedChunkRows) {
      std::uint64_t filled = 0;
      while (filled < chunk) {
        // The `continue` tests again after each new strip, so strips of 0 bytes are stepped over.
        // When the strips run out, the chunk stays partly filled and no failure is recorded.
        if (left == 0) {
          if (next >= r.strips.size()) break;
          // Adds the strip just finished, so `before` is the sum of all counts ahead of the strip
          // now being opened. stripBytes keeps the full count for this while `left` runs down.
          before += stripBytes;
          position = r.strips[next].offset;
          left = stripBytes = r.strips[next].byteCount;
          ++next;
          continue;
        }
        const std::uint64_t request = std::min(chunk - filled, left);
        // The position is compared first because a strip may start past the end of the file, where
        // the unsigned subtraction would wrap to a huge number.
        const std::uint64_t got = position >= size_ ? 0 : std::min(request, size_ - position);
        position += got;
        filled += got;
        left -= got;
        // Take rows of 100 bytes, so chunks of 1,600, with one strip at offset 8 in a file of
        // 2,000 bytes. The first chunk is filled, the second gets 392 bytes and stops short, and
        // `left` stays above 0. At 32 rows that was the last chunk and nothing fails; at 48 rows
        // the third chunk gets 0 bytes and the import fails.
        if (got < request) {
          if (got == 0) {
            // `next` has already moved on, so the failing strip is next - 1. When the strips ahead
            // of it already hold all the image's bytes, this one has no rows of its own, and the
            // message says so.
            Refuse(kImportFailed, StripPastTheEnd(next - 1, before >= imageBytes));
            return;
          }
          break;
        }
      }
    }
  }

  // Whole strips, one after another, until the image's rows are done: a strip of 0 bytes reads
  // nothing; one whose bytes run past the end of the file fails. The predictor is undone on
  // 8-bit samples only: at any other depth the first strip read fails the import.
  void FollowCompressed() {
    const Record& r = record_;
    // CheckDecodable has let only two predictors through, so this is true exactly for horizontal
    // differencing at a depth other than 8 bits.
    const bool predictorFails =
        r.predictor != tiff::kPredictorNone &&
        !(r.predictor == tiff::kPredictorHorizontal && r.bits == tiff::kPredictorBits);
    std::uint64_t rows = 0;
    // Stops once the rows are covered, so a damaged strip beyond them goes unnoticed. A height of
    // 100 with 40 rows a strip looks at strips 0, 1 and 2 and ignores a fourth.
    for (std::size_t i = 0; i < r.strips.size() && rows < r.height; ++i) {
      const Strip strip = r.strips[i];
      // The offset of a strip with 0 bytes is not tested, as there is nothing to read from it.
      if (strip.byteCount != 0 && std::uint64_t{strip.offset} + strip.byteCount > size_) {
        Refuse(kImportFailed, StripPastTheEnd(i, false));
        return;
      }
      // Tested after the strip's range, so a file whose first strip is cut off is reported as
      // truncated and not for its predictor.
      if (predictorFails) {
        Refuse(kImportFailed, "Predictor " + std::to_string(r.predictor) + " with BitsPerSample " +
                                  std::to_string(r.bits) +
                                  ": the predictor is undone on 8-bit samples only");
        return;
      }
      rows += r.rowsPerStrip;
    }
  }

  // The fields of a file that opens which the importer reads differently from other readers.
  void CollectWarnings() {
    const Record& r = record_;
    const bool compressed = r.compression != tiff::kCompressionNone;
    if (r.photometric == tiff::kPhotometricPalette && r.bits == 1 && r.samples == 1) {
      Warn(tiff::kTagPhotometricInterpretation, r.photometric,
           "PhotometricInterpretation 3 (Palette) at 1 bit: the ColorMap is not used, so the "
           "picture comes out black (0) and white (1)");
    }
    if (r.fillOrder == 2) {
      std::string text = "FillOrder 2 (bits stored last-first): read as FillOrder 1, so ";
      if (compressed) {
        text +=
            "the compressed data is decoded with each byte's bits in the wrong order and "
            "the picture comes out damaged or empty";
      } else if (r.bits == 1) {
        text += "an uncompressed 1-bit picture comes out with each byte's pixels reversed";
      } else {
        text += "each byte is used as it is stored, its bits not reversed";
      }
      Warn(tiff::kTagFillOrder, r.fillOrder, text);
    }
    // Three samples of 8 bits make 24 bits a pixel here; only one sample of 1 bit matches what the
    // code holds.
    if (r.compression == tiff::kCompressionModifiedHuffman && r.bits * r.samples > 1) {
      Warn(tiff::kTagCompression, r.compression,
           "Compression 2 (CCITT 1-D) at " + std::to_string(r.bits * r.samples) +
               " bits a pixel: accepted, though the code holds 1 bit a pixel: each row is "
               "decoded as 1-bit pixels that are then read as " +
               std::to_string(r.bits * r.samples) +
               "-bit ones, so the picture comes out scrambled");
    }
    // 0 stands for an absent field, so an Orientation stored as 0 brings no warning either.
    if (r.orientation != 0 && r.orientation != tiff::kOrientationTopLeft) {
      Warn(tiff::kTagOrientation, r.orientation, OrientationText(r.orientation));
    }
    // Limited to compressed files because FollowUncompressed takes no account of the predictor. At
    // depths other than 8 bits the warning is given even where FollowImport stopped at a truncated
    // strip and recorded that instead.
    if (r.predictor == tiff::kPredictorHorizontal && compressed) {
      if (r.bits != tiff::kPredictorBits) {
        Warn(tiff::kTagPredictor, r.predictor,
             "Predictor 2 (horizontal differencing) with " + std::to_string(r.bits) +
                 "-bit samples: the import will fail: the predictor is undone on 8-bit "
                 "samples only");
      } else if (r.compression == tiff::kCompressionPackBits) {
        // With one sample a pixel, stored values of 10, 20 and 30 come out as 10, 30 and 60.
        Warn(tiff::kTagPredictor, r.predictor,
             "Predictor 2 (horizontal differencing) with PackBits: the predictor is undone "
             "after decoding, so each sample comes out as the running sum of the stored ones");
      }
    }
    if (r.extraSamples == std::uint32_t{tiff::kExtraSampleAssociatedAlpha} + 1 && r.samples == 4) {
      Warn(tiff::kTagExtraSamples, tiff::kExtraSampleAssociatedAlpha,
           "ExtraSamples 1 (associated alpha): passed on as stored, so the colours stay "
           "premultiplied by alpha");
    }
    if (r.sampleFormat == tiff::kSampleFormatSigned) {
      Warn(tiff::kTagSampleFormat, r.sampleFormat,
           "SampleFormat 2 (signed integers): read as unsigned, so a negative sample comes out "
           "brighter than every positive one (-1 as the brightest)");
    } else if (r.sampleFormat == tiff::kSampleFormatFloat) {
      Warn(tiff::kTagSampleFormat, r.sampleFormat,
           "SampleFormat 3 (floating point): read as unsigned integers, so each sample's bit "
           "pattern is taken as a whole number, not as the value it stands for");
    }
  }

  // Both tables are indexed by the orientation itself, with an empty slot at 0. The caller leaves
  // out 0 and 1, so their blank endings in the second table are not used. Orientation 6 gives
  // "right top" and "turned a quarter turn anticlockwise"; keep the tables the same length, as one
  // bound serves both.
  static std::string OrientationText(std::uint32_t orientation) {
    constexpr std::array<const char*, 9> kNames{
        "",         "top left",  "top right",    "bottom right", "bottom left",
        "left top", "right top", "right bottom", "left bottom"};
    constexpr std::array<const char*, 9> kComesOut{
        "",
        "",
        "mirrored left to right",
        "turned half a turn",
        "mirrored top to bottom",
        "mirrored across its top-left to bottom-right diagonal",
        "turned a quarter turn anticlockwise",
        "mirrored across its top-right to bottom-left diagonal",
        "turned a quarter turn clockwise"};
    const std::string read = ": read as Orientation 1 (top left), rows top to bottom";
    // Values from 9 up have no entry in either table and get the sentence without a name or an
    // effect.
    if (orientation >= kNames.size()) return "Orientation " + std::to_string(orientation) + read;
    return "Orientation " + std::to_string(orientation) + " (" + kNames[orientation] + ")" + read +
           ", so the picture comes out " + kComesOut[orientation];
  }

  // Held by reference, so the source has to outlive the Examiner; in ExamineTiff the Examiner is a
  // temporary that is gone before the call returns.
  ByteSource& source_;
  const std::uint64_t size_;
  TiffFacts facts_;
  FileByteOrder order_;
  std::uint32_t directoryOffset_ = 0;
  std::uint32_t entryCount_ = 0;
  // The first directory's entries as raw bytes. Their total size also tells CountImages where the
  // link to the next directory lies.
  std::vector<std::uint8_t> entries_;
  Record record_;
};

}  // namespace

bool MemorySource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
  // Testing the offset first makes the subtraction valid, and subtracting avoids the sum offset +
  // size, which could wrap for a large offset. A range that does not fit is refused whole, with
  // `out` untouched.
  if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return false;
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
  return true;
}

FileSource::FileSource(const std::string& utf8Path) {
  const std::filesystem::path path = PathFromUtf8(utf8Path);
  std::error_code code;
  // With an error code given, the test does not throw and is false for a path that cannot be
  // examined. Each early return here skips setting opened_, which ReadAt and ExamineTiffFile go
  // by.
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
  // An empty read inside the file succeeds without touching the stream, as for a directory with 0
  // entries.
  if (out.empty()) return true;
  // A short read leaves the stream's error flags set, and with them set the seek and read would
  // fail. Clearing them keeps one failed read from spoiling the next.
  stream_.clear();
  stream_.seekg(static_cast<std::streamoff>(offset));
  stream_.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
  // The range was tested against the size taken at opening, so a shorter count here means that the
  // file has shrunk since or that reading failed.
  return stream_.gcount() == static_cast<std::streamsize>(out.size());
}

TiffFacts ExamineTiff(ByteSource& source) { return Examiner(source).Run(); }

TiffFacts ExamineTiffFile(const std::string& utf8Path) {
  const std::filesystem::path path = PathFromUtf8(utf8Path);
  std::error_code code;
  const std::filesystem::file_status status = std::filesystem::status(path, code);
  // Paths that do not exist and directories are left to FileSource below, which does not open
  // them. The status call follows symbolic links, so a link to a regular file counts as one.
  if (!code && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
      !std::filesystem::is_directory(status)) {
    // A pipe, a terminal or a device: the plug-in reads a file by seeking to its parts.
    const std::string kind = std::filesystem::is_fifo(status) ? "a pipe" : "not a regular file";
    const std::string text = "the path is " + kind +
                             ", which cannot seek: the plug-in reads a file by seeking to its "
                             "header, directory and strips (give '-' to read standard input)";
    TiffFacts facts;
    // ReasonFor looks a finding up by its code, so the same text is filed under three codes and is
    // found whichever of them the plug-in answers with.
    for (const std::int32_t result :
         {kImportBadFormat, kImportFileOpenFailed, kImportFileReadFailed}) {
      facts.findings.push_back(Finding{result, text});
    }
    return facts;
  }
  FileSource source(utf8Path);
  // Facts without findings make ReasonFor return an empty string, so no reason is made up for a
  // file that could not be opened here.
  if (!source.opened()) return {};
  return ExamineTiff(source);
}

std::string ReasonFor(const TiffFacts& facts, std::int32_t result) {
  // Matches on the code the plug-in gave. Where this reading of the file came to a different code,
  // the result is empty and not a reason that belongs to another failure.
  for (const Finding& finding : facts.findings) {
    if (finding.result == result) return finding.text;
  }
  return {};
}

std::string GroupedNumber(std::uint64_t value) {
  std::string digits = std::to_string(value);
  // Works from the right, so an insertion does not shift the places still to come: 1234567 becomes
  // 1234,567 and then 1,234,567. Stopping at 3 keeps a comma from landing in front of 123.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
  return digits;
}

}  // namespace corvelle::cli
