// Writing an imported frame to an image file: Netpbm PAM always, PNG where libpng is built in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

#include "cli/frame_rows.h"

namespace corvelle::cli {

enum class ImageKind { kPam, kPng };

// By the file name's extension, any case: ".pam" or ".png"; empty for anything else.
std::optional<ImageKind> ImageKindForPath(const std::filesystem::path& path);

// Whether this build can write PNG files.
bool PngSupported();

struct WriteOutcome {
  bool ok = false;
  std::string error;                 // why not, when !ok
  std::uint64_t clampedSamples = 0;  // samples above the format's maximum, written as the maximum
};

// PAM (P7, DEPTH 4, TUPLTYPE RGB_ALPHA): MAXVAL 255 with one byte a sample for "bgra", MAXVAL
// 32768 with big-endian 16-bit samples for "Bgra".
WriteOutcome WritePam(std::ostream& stream, const FrameView& frame);

// RGBA PNG: 8-bit for "bgra"; 16-bit for "Bgra", each v written as round(v × 65535 / 32768).
WriteOutcome WritePng(std::ostream& stream, const FrameView& frame);

// Writes the frame to `path` through a temporary file beside it that is renamed over `path` only
// when everything was written, so `path` is never left half-written.
WriteOutcome WriteImageFile(const std::filesystem::path& path, ImageKind kind,
                            const FrameView& frame);

}  // namespace corvelle::cli
