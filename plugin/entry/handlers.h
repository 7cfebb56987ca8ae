// The selector handlers of xImportEntry (each returns a result code and throws nothing).
#pragma once

#include <cstdint>

#include "boundary/import_result.h"

namespace corvelle::entry {

// Selector 1: releases the module object.
ImportResult Shutdown();
// Selector 14: describes the TIFF file type for index 0.
ImportResult GetFormat(std::int64_t index, void* formatRecord);
// Selectors 39, 8, 9: open, close, close and drop the record.
ImportResult OpenFile(const void* hostParams, void* fileSlot, void* openRecord);
ImportResult CloseFile(void* fileSlot);
ImportResult DisposeFile(const void* hostParams, void* fileSlot, void* recordHandle);
// Selectors 37, 45, 27: image properties from the record alone.
ImportResult GetImageInfo(void* imageInfoRecord);
ImportResult GetFrameSize(void* frameSizeRecord);
ImportResult GetPixelFormat(std::int64_t index, void* pixelFormatRecord);
// Selector 12: the compression and byte-order text.
ImportResult GetDescription(void* descriptionRecord);

}  // namespace corvelle::entry
