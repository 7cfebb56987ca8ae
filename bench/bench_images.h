// The benchmark's test images: deterministic content written as TIFF files with libtiff.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvelle::bench {

// What the pixels look like, and so how they compress.
enum class Content {
  kPhoto,     // smooth gradients with mild noise: compresses like a photograph
  kGraphics,  // flat areas, hard edges and text-like strokes: compresses like artwork
};

enum class Layout {
  kRGB8,
  kRGBA8,
  kRGB16,
  kRGBA16,
  kGrey16,
  kPalette8,
  kGrey8,
  kBilevel,  // 1 bit per pixel, photometric 0 (white is 0), as fax pages are stored
};

// The pixel format the host asks selector 47 for: the one selector 27 answers (what the
// host does for its own project depth), or 8-bit or 16-bit BGRA whatever the file's depth (a
// 16-bit file in an 8-bit project, an 8-bit file in a 16-bit one).
enum class HostFormat { kAnswered, kBgra8, kBgra16 };

// Strips as libtiff lays them out by default (TIFFDefaultStripSize, about 8 KiB a strip) or the
// whole image in one strip.
enum class Strips { kDefault, kOne };

struct ImageDescription {
  std::string name;  // file name without the extension; also the benchmark's name
  Layout layout;
  Content content;
  std::uint16_t compression;  // TIFF 6.0 Compression: 1, 2, 5 or 32773
  std::uint16_t predictor;    // 1 or 2
  Strips strips;
  std::uint32_t width;
  std::uint32_t height;
  HostFormat hostFormat;
  // Timed only in A/B runs, never in the full run's tables: layouts and pixel formats that the
  // peers' tables leave out but whose conversion kernels an A/B must be able to weigh.
  bool abOnly;
};

// Every image the benchmark measures, in table order, the A/B-only ones last.
std::vector<ImageDescription> BenchImages();

// Human-readable summary of a image: "RGB8 LZW+pred, photo, 2160 strips".
std::string Describe(const ImageDescription& image, std::uint32_t stripCount);

// Writes `image` to `path` with libtiff; false with a message in *error on failure. *stripCount
// receives the number of strips libtiff wrote.
bool WriteImage(const ImageDescription& image, const std::string& path, std::uint32_t* stripCount,
                std::string* error);

}  // namespace corvelle::bench
