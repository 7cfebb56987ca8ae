// Names of TIFF field values (TIFF 6.0 and the registered extensions) and of the formats whose
// files are most often given a .tif name by mistake.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace corvelle::cli {

// "Deflate" for 8; "CCITT Group 3 2-D" for 3 with 2-D coding (T4Options bit 0); "" when the
// value has no name here.
std::string CompressionName(std::uint32_t compression, bool twoDimensional);

// "YCbCr" for 6, and the other values above 3 (those the importer reads are not named); "" when
// the value has no name here.
std::string PhotometricName(std::uint32_t photometric);

// The line for a file whose first bytes (at least 4) are no TIFF byte order mark: "starts with
// FF D8 FF: a JPEG file, not a TIFF", or the bytes and what a TIFF starts with.
std::string NotTiffText(std::span<const std::uint8_t> head);

// "SHORT (3)"; the number alone for a type that has no name here.
std::string FieldTypeName(std::uint32_t type);

// "ImageWidth" for 256: the tags the importer or corvelle-host's reader look at; "tag N" for
// the others.
std::string TagName(std::uint16_t tag);

}  // namespace corvelle::cli
