// ParseTiffFile: the TIFF 6.0 header, the first image file directory and the checks that decide
// whether the importer can decode the image.
#include "tiff/tiff_parser.h"

#include <cstring>
#include <memory>
#include <new>

#include "tiff/tiff_directory.h"
#include "tiff/tiff_entry.h"
#include "tiff/tiff_file_reader.h"
#include "tiff/tiff_image_record.h"

namespace corvelle::tiff {

namespace {

// A host memory handle disposed of through the host when it goes out of scope, unless released.
class OwnedHandle {
 public:
  OwnedHandle(const boundary::MemoryCallbacks& memory, std::size_t byteCount)
      : memory_(memory), handle_(memory.Allocate(byteCount)) {
    if (handle_ != nullptr) std::memset(*handle_, 0, byteCount);  // no stale bytes in the record
  }
  ~OwnedHandle() { memory_.Dispose(handle_); }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;

  explicit operator bool() const { return handle_ != nullptr; }
  TiffImageRecord* record() const { return boundary::BlockOf<TiffImageRecord>(handle_); }
  void Reset() {
    memory_.Dispose(handle_);
    handle_ = nullptr;
  }
  boundary::Handle Release() {
    boundary::Handle handle = handle_;
    handle_ = nullptr;
    return handle;
  }

 private:
  const boundary::MemoryCallbacks& memory_;
  boundary::Handle handle_;
};

void SetInitialValues(TiffImageRecord& record, std::uint16_t byteOrder) {
  record.height = kNotSeen;
  record.width = kNotSeen;
  record.rowsPerStrip = 0;
  record.compression = 1;
  record.predictor = 1;
  record.photometric = 1;
  record.planarConfiguration = 1;
  record.bitsPerSample = 1;
  record.samplesPerPixel = 1;
  record.byteOrder = byteOrder;
  record.stripCount = 0;
}

// The checks after the last entry, in their order of precedence: size, encoding, depth.
ImportResult CheckDecodable(TiffImageRecord& record) {
  if (record.height == kNotSeen || record.width == kNotSeen) return kImportBadFormat;
  if (record.rowsPerStrip == 0) record.rowsPerStrip = record.height;
  switch (record.compression) {
    case kCompressionNone:
    case kCompressionModifiedHuffman:
    case kCompressionLzw:
    case kCompressionPackBits:
      break;
    default:
      return kImportUnsupportedEncoding;
  }
  if (record.predictor != kPredictorNone && record.predictor != kPredictorHorizontal) {
    return kImportUnsupportedEncoding;
  }
  if (record.photometric > kPhotometricPalette) return kImportUnsupportedEncoding;
  if (record.planarConfiguration != kPlanarContiguous) return kImportUnsupportedEncoding;
  const std::uint16_t bits = record.bitsPerSample;
  const std::uint16_t samples = record.samplesPerPixel;
  if (!(samples == 1 && bits == 4) && bits != 1 && bits != 8 && bits != 16) {
    return kImportUnsupportedDepth;
  }
  if (samples != 1 && samples != 3 && samples != 4) return kImportUnsupportedDepth;
  // A 16-bit palette index would address 65536 entries; the record holds 256 (libtiff refuses
  // such files too).
  if (samples == 1 && bits == 16 && record.photometric == kPhotometricPalette) {
    return kImportUnsupportedDepth;
  }
  return kImportOk;
}

// Without StripByteCounts (or with a first count of 0) each strip is taken to run to the next
// strip's offset, and the last one to the end of the file, in unsigned 32-bit arithmetic.
void DeriveByteCounts(StripEntry* strips, std::uint32_t count, std::uint32_t fileSize) {
  for (std::uint32_t i = 0; i + 1 < count; ++i) {
    strips[i].byteCount = strips[i + 1].offset - strips[i].offset;
  }
  strips[count - 1].byteCount = fileSize - strips[count - 1].offset;
}

// The parse itself. kImportOutOfMemory stands for a failed allocation, which ParseTiffFile
// reports as kImportOk without a record.
ImportResult Parse(TiffFileReader& reader, boundary::Handle* outRecord, bool withStrips,
                   const boundary::MemoryCallbacks& memory) {
  std::uint8_t header[8];
  if (!reader.ReadAt(0, header, sizeof header)) return kImportFileReadFailed;
  FileByteOrder order;
  std::uint16_t byteOrder = 0;
  if (header[0] == 'M' && header[1] == 'M') {
    order.bigEndian = true;
    byteOrder = kByteOrderMotorola;
  } else if (header[0] == 'I' && header[1] == 'I') {
    byteOrder = kByteOrderIntel;
  } else {
    return kImportBadFormat;
  }
  if (order.U16(header + 2) != kTiffVersion) return kImportBadFormat;

  std::uint8_t countBytes[2];
  if (!reader.ReadAt(order.U32(header + 4), countBytes, sizeof countBytes)) {
    return kImportFileReadFailed;
  }
  // The 16-bit count bounds the buffer at 65535 * 12 bytes; a directory that runs past the end
  // of the file fails in the read.
  const std::uint32_t entryCount = order.U16(countBytes);
  const std::uint32_t entryBytes = entryCount * static_cast<std::uint32_t>(kEntrySize);
  std::unique_ptr<std::uint8_t[]> entries(new (std::nothrow) std::uint8_t[entryBytes]());
  if (entries == nullptr) return kImportOutOfMemory;
  if (!reader.Read(entries.get(), entryBytes)) return kImportFileReadFailed;

  OwnedHandle first(memory, kInitialRecordSize);
  if (!first) return kImportOutOfMemory;
  TiffImageRecord& record = *first.record();
  SetInitialValues(record, byteOrder);

  DirectoryState state;
  state.record = &record;
  state.reader = &reader;
  state.order = order;
  state.withStrips = withStrips;
  for (std::uint32_t i = 0; i < entryCount; ++i) {
    const DirectoryEntry entry = DecodeEntry(entries.get() + i * kEntrySize, order);
    const ImportResult result = ApplyEntry(state, entry);
    if (result != kImportOk) return result;
  }

  if (const ImportResult result = CheckDecodable(record); result != kImportOk) return result;
  const auto stripCount = static_cast<std::uint32_t>(record.stripCount);
  if (withStrips) {
    if (state.strips == nullptr) return kImportBadFormat;  // neither strip tag: tiles, or broken
    if (state.strips[0].offset == 0) return kImportBadFormat;
    if (state.strips[0].byteCount == 0) {
      DeriveByteCounts(state.strips.get(), stripCount, static_cast<std::uint32_t>(reader.Size()));
    }
  }
  // At most 4 * 16 * 65534 + 7 before the division: no overflow in 32 bits.
  record.rowBytes =
      (std::uint32_t{record.samplesPerPixel} * record.bitsPerSample * record.width + 7) / 8;

  if (stripCount <= 1) {
    if (stripCount == 1) record.strips[0] = state.strips[0];
    *outRecord = first.Release();
    return kImportOk;
  }
  // Several strips: move to a block with room for all of them.
  OwnedHandle larger(memory, RecordSizeForStrips(record.stripCount));
  if (!larger) return kImportOutOfMemory;
  auto* block = reinterpret_cast<std::uint8_t*>(larger.record());
  std::memcpy(block, &record, kInitialRecordSize);
  first.Reset();
  // The strip table goes past the one entry the struct declares: copy it by byte offset.
  std::memcpy(block + kRecordHeadSize, state.strips.get(), sizeof(StripEntry) * stripCount);
  *outRecord = larger.Release();
  return kImportOk;
}

}  // namespace

ImportResult ParseTiffFile(Kavo::File* file, boundary::Handle* outRecord, bool withStrips,
                           const boundary::MemoryCallbacks& memory) {
  TiffFileReader reader(file);
  const ImportResult result = Parse(reader, outRecord, withStrips, memory);
  return result == kImportOutOfMemory ? kImportOk : result;
}

}  // namespace corvelle::tiff
