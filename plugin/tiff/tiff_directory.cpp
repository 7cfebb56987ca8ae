// The tags of the first image file directory that the importer reads, applied to the record.
#include "tiff/tiff_directory.h"

#include <algorithm>
#include <new>

namespace corvelle::tiff {

namespace {

constexpr std::uint32_t kPlaneEntries = 256;  // entries of each palette plane in the record

ImportResult Accepted(bool accepted) { return accepted ? kImportOk : kImportBadFormat; }

// Compression and PlanarConfiguration: SHORT, count 1; 0 is taken as the TIFF 6.0 default 1.
ImportResult ReadShortDefaultingZero(const DirectoryEntry& entry, std::uint16_t* field,
                                     FileByteOrder order) {
  if (!ReadEntryShort(entry, field, order)) return kImportBadFormat;
  if (*field == 0) *field = 1;
  return kImportOk;
}

// BitsPerSample: one value inline, or 3 or 4 values (one per sample) at an offset, which must
// all be equal since the record keeps one depth for every sample.
ImportResult ReadBitsPerSample(DirectoryState& state, const DirectoryEntry& entry) {
  if (entry.count == 1) {
    return Accepted(ReadEntryShort(entry, &state.record->bitsPerSample, state.order));
  }
  if (entry.count != 3 && entry.count != 4) return kImportBadFormat;
  // Read as 16-bit values whatever the type says: a depth is a SHORT in TIFF 6.0.
  std::uint8_t bytes[8] = {};
  if (!state.reader->ReadAt(entry.Long(state.order), bytes, entry.count * 2)) {
    return kImportFileReadFailed;
  }
  const std::uint16_t first = state.order.U16(bytes);
  for (std::uint32_t i = 1; i < entry.count; ++i) {
    if (state.order.U16(bytes + 2 * i) != first) return kImportBadFormat;
  }
  state.record->bitsPerSample = first;
  return kImportOk;
}

// StripOffsets and StripByteCounts: SHORT or LONG, any count from 1 to 32767 (the record's
// `stripCount` is a signed 16-bit field); both tags must agree on the count.
ImportResult ReadStripTag(DirectoryState& state, const DirectoryEntry& entry) {
  const std::uint32_t count = entry.count;
  if (count == 0 || count > static_cast<std::uint32_t>(kMaxStrips)) return kImportBadFormat;
  if (state.strips == nullptr) {
    state.strips.reset(new (std::nothrow) StripEntry[count]());
    if (state.strips == nullptr) return kImportOutOfMemory;
    state.record->stripCount = static_cast<std::int16_t>(count);
  } else if (count != static_cast<std::uint32_t>(state.record->stripCount)) {
    return kImportBadFormat;
  }
  if (entry.type != kTypeShort && entry.type != kTypeLong) return kImportBadFormat;

  const bool offsets = entry.tag == kTagStripOffsets;
  auto store = [&](std::uint32_t index, std::uint32_t value) {
    (offsets ? state.strips[index].offset : state.strips[index].byteCount) = value;
  };

  if (entry.type == kTypeShort && count <= 2) {  // inline: bytes 8-9, then 10-11
    for (std::uint32_t i = 0; i < count; ++i) store(i, entry.ShortAt(i, state.order));
    return kImportOk;
  }
  if (entry.type == kTypeLong && count == 1) {
    store(0, entry.Long(state.order));
    return kImportOk;
  }
  // At an offset: one read of the whole list (at most 32767 * 4 bytes).
  const std::uint32_t width = entry.type == kTypeShort ? 2 : 4;
  std::unique_ptr<std::uint8_t[]> values(new (std::nothrow) std::uint8_t[count * width]);
  if (values == nullptr) return kImportOutOfMemory;
  if (!state.reader->ReadAt(entry.Long(state.order), values.get(), count * width)) {
    return kImportFileReadFailed;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* at = values.get() + i * width;
    store(i, width == 2 ? state.order.U16(at) : state.order.U32(at));
  }
  return kImportOk;
}

// One pass over the colour map: reads the first min(n, 256) 16-bit values of each plane, plane
// after plane, into `values` (3 * 256 * 2 bytes).
ImportResult ReadColorMapValues(DirectoryState& state, std::uint64_t mapOffset, std::uint32_t n,
                                std::uint8_t* values) {
  const std::uint32_t kept = std::min(n, kPlaneEntries);
  if (n <= kPlaneEntries) {
    // The three planes lie back to back: one read, as reading them one after another would.
    if (!state.reader->Seek(mapOffset)) return kImportFileReadFailed;
    if (kept > 0 && !state.reader->Read(values, 3 * kept * 2)) return kImportFileReadFailed;
    return kImportOk;
  }
  // A map larger than the record's planes: green and blue start n and 2n values in.
  for (std::uint32_t plane = 0; plane < 3; ++plane) {
    const std::uint64_t planeOffset = mapOffset + std::uint64_t{plane} * n * 2;
    if (!state.reader->ReadAt(planeOffset, values + plane * kept * 2, kept * 2)) {
      return kImportFileReadFailed;
    }
  }
  return kImportOk;
}

// ColorMap: three planes of count / 3 SHORT values, each reduced to one byte for the record.
// A map of 8-bit values held in 16-bit fields (none above 255) keeps them as they are. A map
// with any value above 255 is a TIFF 6.0 map of 16-bit intensities and keeps the high byte of
// every value, as libtiff does: its low bytes are the noise of full 16-bit precision (an entry
// of 7408 would give 240 instead of 28). A map whose low bytes are all zero takes a second pass
// that reads it again for the high bytes.
ImportResult ReadColorMap(DirectoryState& state, const DirectoryEntry& entry) {
  if (entry.type != kTypeShort) return kImportBadFormat;
  const std::uint32_t n = entry.count / 3;
  const std::uint32_t kept = std::min(n, kPlaneEntries);
  const std::uint64_t mapOffset = entry.Long(state.order);
  std::uint8_t values[3 * kPlaneEntries * 2] = {};
  if (const ImportResult result = ReadColorMapValues(state, mapOffset, n, values);
      result != kImportOk) {
    return result;
  }
  bool anyLowByte = false;
  bool anyAbove255 = false;
  for (std::uint32_t i = 0; i < 3 * kept; ++i) {
    const std::uint16_t value = state.order.U16(values + i * 2);
    anyLowByte = anyLowByte || (value & 0xFF) != 0;
    anyAbove255 = anyAbove255 || value > 0xFF;
  }
  if (!anyLowByte) {
    if (const ImportResult result = ReadColorMapValues(state, mapOffset, n, values);
        result != kImportOk) {
      return result;
    }
  }
  const bool highBytes = !anyLowByte || anyAbove255;
  for (std::uint32_t plane = 0; plane < 3; ++plane) {
    for (std::uint32_t i = 0; i < kept; ++i) {
      const std::uint16_t value = state.order.U16(values + (plane * kept + i) * 2);
      state.record->palette[plane * kPlaneEntries + i] =
          static_cast<std::uint8_t>(highBytes ? value >> 8 : value & 0xFF);
    }
  }
  return kImportOk;
}

}  // namespace

ImportResult ApplyEntry(DirectoryState& state, const DirectoryEntry& entry) {
  TiffImageRecord& record = *state.record;
  const FileByteOrder order = state.order;
  switch (entry.tag) {
    case kTagImageWidth:
      return Accepted(ReadEntryShortOrLong(entry, &record.width, order, WideLong::kRefuse));
    case kTagImageLength:
      return Accepted(ReadEntryShortOrLong(entry, &record.height, order, WideLong::kRefuse));
    case kTagBitsPerSample:
      return ReadBitsPerSample(state, entry);
    case kTagCompression:
      return ReadShortDefaultingZero(entry, &record.compression, order);
    case kTagPhotometricInterpretation:
      return Accepted(ReadEntryShort(entry, &record.photometric, order));
    case kTagStripOffsets:
    case kTagStripByteCounts:
      return state.withStrips ? ReadStripTag(state, entry) : kImportOk;
    case kTagSamplesPerPixel:
      return Accepted(ReadEntryShort(entry, &record.samplesPerPixel, order));
    case kTagRowsPerStrip:
      return Accepted(
          ReadEntryShortOrLong(entry, &record.rowsPerStrip, order, WideLong::kSaturate));
    case kTagPlanarConfiguration:
      return ReadShortDefaultingZero(entry, &record.planarConfiguration, order);
    case kTagPredictor:
      return Accepted(ReadEntryShort(entry, &record.predictor, order));
    case kTagColorMap:
      return ReadColorMap(state, entry);
    default:
      return kImportOk;  // not needed by the importer: skipped unread
  }
}

}  // namespace corvelle::tiff
