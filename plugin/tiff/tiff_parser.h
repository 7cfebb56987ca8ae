// ParseTiffFile: reads a TIFF file's header and first directory into a TiffImageRecord.
#pragma once

#include "boundary/host_services.h"
#include "boundary/import_result.h"

namespace Kavo {
class File;
}

namespace corvelle::tiff {

// Reads the 8-byte header and the first image file directory of `file` (open for reading),
// refuses what the importer cannot decode, and builds the record in a host memory handle.
//
// On kImportOk the handle is stored in *outRecord, except when a host allocation failed: then
// the result is kImportOk and *outRecord is left as it was (the caller reports that case).
// On every other result *outRecord is untouched and everything allocated has been released.
// `withStrips` false skips StripOffsets and StripByteCounts and gives a record without strips.
[[nodiscard]] ImportResult ParseTiffFile(Kavo::File* file, boundary::Handle* outRecord,
                                         bool withStrips, const boundary::MemoryCallbacks& memory);

}  // namespace corvelle::tiff
