// The tags of the first image file directory that the importer reads, applied to the record.
#pragma once

#include <cstdint>
#include <memory>

#include "boundary/import_result.h"
#include "tiff/tiff_entry.h"
#include "tiff/tiff_file_reader.h"
#include "tiff/tiff_image_record.h"

namespace corvelle::tiff {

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
