// The tags of the first image file directory that the importer reads, applied to the record.
#pragma once

#include <cstdint>
#include <memory>

#include "boundary/import_result.h"
#include "tiff/tiff_entry.h"
#include "tiff/tiff_file_reader.h"
#include "tiff/tiff_image_record.h"

namespace corvelle::tiff {

// TIFF 6.0 tags that the parser looks at; every other tag is skipped unread.
enum DirectoryTag : std::uint16_t {
  kTagImageWidth = 256,
  kTagImageLength = 257,
  kTagBitsPerSample = 258,
  kTagCompression = 259,
  kTagPhotometricInterpretation = 262,
  kTagStripOffsets = 273,
  kTagSamplesPerPixel = 277,
  kTagRowsPerStrip = 278,
  kTagStripByteCounts = 279,
  kTagPlanarConfiguration = 284,
  kTagPredictor = 317,
  kTagColorMap = 320,
};

// What the directory's entries build up during one parse.
struct DirectoryState {
  TiffImageRecord* record = nullptr;  // the first (808-byte) block
  TiffFileReader* reader = nullptr;
  FileByteOrder order;
  bool withStrips = true;
  // The strip table under construction: null until the first strip tag, then `stripCount`
  // zero-filled entries (the count is kept in record->stripCount).
  std::unique_ptr<StripEntry[]> strips;
};

// Applies one entry. kImportOk: stored or skipped; kImportBadFormat: the entry is refused;
// kImportFileReadFailed: a seek or read failed; kImportOutOfMemory: the strip table could not
// be allocated (the parser reports that as kImportOk without a record).
[[nodiscard]] ImportResult ApplyEntry(DirectoryState& state, const DirectoryEntry& entry);

}  // namespace corvelle::tiff
