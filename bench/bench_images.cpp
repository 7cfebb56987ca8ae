// The benchmark's images: content generators and the libtiff writer.
//
// Everything is computed from the pixel position and fixed hash constants, so each run writes
// the same files byte for byte (given the same C library's sin and cos, and the same libtiff)
// and the timings of two runs compare like with like.
#include "bench_images.h"

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

namespace corvelle::bench {

namespace {

constexpr std::uint32_t kVideoWidth = 3840;  // UHD frame
constexpr std::uint32_t kVideoHeight = 2160;
constexpr std::uint32_t kPageWidth = 4960;  // A4 at 600 dpi
constexpr std::uint32_t kPageHeight = 7016;

// A small integer hash (finaliser of MurmurHash3): noise and layout decisions without state.
std::uint32_t Hash(std::uint32_t a, std::uint32_t b, std::uint32_t c = 0) {
  std::uint32_t h =
      a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return h;
}

// Photographic content: three slowly varying fields (one per channel) in [0, 1], with a soft
// vignette. Noise is added by the callers at the depth they write.
double PhotoField(std::uint32_t x, std::uint32_t y, unsigned channel, std::uint32_t width,
                  std::uint32_t height) {
  const double u = static_cast<double>(x) / width;
  const double v = static_cast<double>(y) / height;
  const double phase = channel * 2.1;
  double f = 0.5 + 0.28 * std::sin(6.0 * u + 2.5 * v + phase) +
             0.14 * std::cos(11.0 * v - 3.0 * u + phase * 0.7) + 0.05 * std::sin(37.0 * u * v);
  const double du = u - 0.5;
  const double dv = v - 0.5;
  f *= 1.0 - 0.35 * (du * du + dv * dv);
  return std::clamp(f, 0.0, 1.0);
}

// Mild noise, in [-amplitude, amplitude].
int Noise(std::uint32_t x, std::uint32_t y, unsigned channel, int amplitude) {
  const std::uint32_t span = static_cast<std::uint32_t>(2 * amplitude + 1);
  return static_cast<int>(Hash(x, y, channel) % span) - amplitude;
}

std::uint8_t Photo8(std::uint32_t x, std::uint32_t y, unsigned channel, std::uint32_t width,
                    std::uint32_t height) {
  const double f = PhotoField(x, y, channel, width, height);
  const int value = static_cast<int>(std::lround(f * 255.0)) + Noise(x, y, channel, 1);
  return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

std::uint16_t Photo16(std::uint32_t x, std::uint32_t y, unsigned channel, std::uint32_t width,
                      std::uint32_t height) {
  const double f = PhotoField(x, y, channel, width, height);
  const long value = std::lround(f * 65535.0) + Noise(x, y, channel, 200);
  return static_cast<std::uint16_t>(std::clamp(value, 0L, 65535L));
}

// Graphics content as colour indices 0 to 15: 0 is the paper, 1 the ink of the text, the rest
// flat panels. The page has a header bar, a grid of flat panels with a diagonal edge across
// each, and lines of "text": glyph cells of hard strokes with gaps between words.
unsigned GraphicsIndex(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                       std::uint32_t height) {
  const std::uint32_t header = height / 12;
  if (y < header) return (x / 8 + y / 8) % 64 < 2 ? 3 : 2;  // header bar with a fine pattern
  const std::uint32_t panelsTop = header + height / 30;
  const std::uint32_t panelsBottom = height / 2;
  if (y >= panelsTop && y < panelsBottom) {
    const std::uint32_t cellW = width / 6;
    const std::uint32_t cellH = (panelsBottom - panelsTop) / 2;
    const std::uint32_t cx = x / cellW;
    const std::uint32_t cy = (y - panelsTop) / cellH;
    const std::uint32_t lx = x % cellW;
    const std::uint32_t ly = (y - panelsTop) % cellH;
    if (lx < 12 || ly < 12) return 0;  // gutters
    const unsigned base = 4 + (Hash(cx, cy, 7) % 12);
    // A diagonal edge splits each panel into two flat colours.
    return lx * cellH > ly * cellW ? base : 4 + (base + 5) % 12;
  }
  // Text: lines of glyph cells between margins, some six-cell words ending in a blank cell,
  // seven lines a paragraph with a short sixth line and a blank seventh.
  const std::uint32_t glyphW = std::max<std::uint32_t>(width / 320, 6);
  const std::uint32_t glyphH = glyphW * 3 / 2;
  const std::uint32_t lineH = glyphH * 2;
  const std::uint32_t margin = width / 12;
  if (x < margin || x >= width - margin) return 0;
  const std::uint32_t line = y / lineH;
  const std::uint32_t ly = y % lineH;
  if (ly >= glyphH) return 0;  // leading between lines
  const std::uint32_t column = (x - margin) / glyphW;
  const std::uint32_t lx = (x - margin) % glyphW;
  if (line % 7 == 6) return 0;                                          // paragraph gap
  if (line % 7 == 5 && x > width / 2) return 0;                         // short last line
  if (Hash(column / 6, line, 1) % 6 == 0 && column % 6 == 5) return 0;  // word gap
  const std::uint32_t glyph = Hash(column, line, 2);
  const std::uint32_t stroke = std::max<std::uint32_t>(glyphW / 5, 1);
  const bool left = (glyph & 1) != 0 && lx < stroke;
  const bool right = (glyph & 2) != 0 && lx + stroke >= glyphW - 1 && lx < glyphW - 1;
  const bool top = (glyph & 4) != 0 && ly < stroke;
  const bool middle = (glyph & 8) != 0 && ly >= glyphH / 2 && ly < glyphH / 2 + stroke;
  const bool bottom = (glyph & 16) != 0 && ly + stroke >= glyphH;
  const bool diagonal = (glyph & 96) == 96 && lx * glyphH / glyphW == ly;
  const bool ink = lx < glyphW - 1 && (left || right || top || middle || bottom || diagonal);
  return ink ? 1 : 0;
}

constexpr std::array<std::array<std::uint8_t, 3>, 16> kGraphicsColours = {{
    {250, 250, 246},
    {20, 20, 28},
    {38, 70, 140},
    {230, 180, 40},
    {200, 60, 50},
    {70, 160, 90},
    {90, 90, 200},
    {240, 140, 30},
    {30, 150, 160},
    {160, 60, 150},
    {120, 120, 120},
    {210, 210, 90},
    {60, 60, 60},
    {170, 210, 230},
    {250, 200, 200},
    {100, 40, 20},
}};

// The 256-entry palette of the palette image: the 16 graphics colours first, then a colour
// ramp (panels use indices spread over the whole map, so the map matters).
std::array<std::array<std::uint16_t, 256>, 3> PaletteColours() {
  std::array<std::array<std::uint16_t, 256>, 3> map{};
  for (unsigned i = 0; i < 256; ++i) {
    for (unsigned c = 0; c < 3; ++c) {
      const unsigned v = i < 16 ? kGraphicsColours[i][c] : (i * (c + 3) * 37) % 256;
      map[c][i] = static_cast<std::uint16_t>(v * 257);
    }
  }
  return map;
}

unsigned PaletteIndex(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
  const unsigned index = GraphicsIndex(x, y, width, height);
  // Spread the panel colours over the map: still flat areas, but every index in use.
  return index >= 4 ? 16 + (index * 17 + y / (height / 8)) % 240 : index;
}

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};

struct Shape {
  std::uint16_t samples;
  std::uint16_t bits;
  std::uint16_t photometric;
};

Shape ShapeOf(Layout layout) {
  switch (layout) {
    case Layout::kRGB8:
      return {3, 8, PHOTOMETRIC_RGB};
    case Layout::kRGBA8:
      return {4, 8, PHOTOMETRIC_RGB};
    case Layout::kRGB16:
      return {3, 16, PHOTOMETRIC_RGB};
    case Layout::kRGBA16:
      return {4, 16, PHOTOMETRIC_RGB};
    case Layout::kGrey16:
      return {1, 16, PHOTOMETRIC_MINISBLACK};
    case Layout::kPalette8:
      return {1, 8, PHOTOMETRIC_PALETTE};
    case Layout::kGrey8:
      return {1, 8, PHOTOMETRIC_MINISBLACK};
    case Layout::kBilevel:
      return {1, 1, PHOTOMETRIC_MINISWHITE};
  }
  return {0, 0, 0};
}

// Fills one row of samples in the file's layout.
void FillRow(const ImageDescription& image, std::uint32_t y, std::vector<std::uint8_t>& row) {
  const std::uint32_t w = image.width;
  const std::uint32_t h = image.height;
  const bool photo = image.content == Content::kPhoto;
  switch (image.layout) {
    case Layout::kRGB8:
    case Layout::kRGBA8: {
      const unsigned samples = image.layout == Layout::kRGB8 ? 3 : 4;
      for (std::uint32_t x = 0; x < w; ++x) {
        std::uint8_t* p = row.data() + std::size_t{x} * samples;
        const unsigned index = photo ? 0 : GraphicsIndex(x, y, w, h);
        for (unsigned c = 0; c < 3; ++c) {
          p[c] = photo ? Photo8(x, y, c, w, h) : kGraphicsColours[index][c];
        }
        if (samples == 4) {
          // Alpha: opaque artwork over a soft-edged transparent band at the bottom.
          const std::uint32_t fade = y > h * 7 / 8 ? (y - h * 7 / 8) * 255 / (h / 8) : 0;
          p[3] = static_cast<std::uint8_t>(255 - std::min<std::uint32_t>(fade, 255));
        }
      }
      break;
    }
    case Layout::kRGB16:
    case Layout::kRGBA16:
    case Layout::kGrey16: {
      const unsigned samples = ShapeOf(image.layout).samples;
      const unsigned colours = std::min(samples, 3u);
      // Alpha as in the 8-bit RGBA file: a soft-edged transparent band at the bottom.
      const std::uint32_t fade = y > h * 7 / 8 ? (y - h * 7 / 8) * 65535 / (h / 8) : 0;
      const auto alpha = static_cast<std::uint16_t>(65535 - std::min<std::uint32_t>(fade, 65535));
      for (std::uint32_t x = 0; x < w; ++x) {
        for (unsigned c = 0; c < samples; ++c) {
          // Grey takes the green field, as the 8-bit grey file does.
          const std::uint16_t v =
              c < colours ? Photo16(x, y, samples == 1 ? 1 : c, w, h) : alpha;
          std::memcpy(row.data() + (std::size_t{x} * samples + c) * 2, &v, 2);  // native order
        }
      }
      break;
    }
    case Layout::kPalette8:
      for (std::uint32_t x = 0; x < w; ++x) {
        row[x] = static_cast<std::uint8_t>(PaletteIndex(x, y, w, h));
      }
      break;
    case Layout::kGrey8:
      for (std::uint32_t x = 0; x < w; ++x) {
        row[x] = photo ? Photo8(x, y, 1, w, h) : kGraphicsColours[GraphicsIndex(x, y, w, h)][1];
      }
      break;
    case Layout::kBilevel:
      std::fill(row.begin(), row.end(), std::uint8_t{0});
      for (std::uint32_t x = 0; x < w; ++x) {
        // Ink and the darker panels are black; white is 0 (photometric 0).
        const unsigned index = GraphicsIndex(x, y, w, h);
        const bool black = index == 1 || index == 2 || index == 12 || index == 15;
        if (black) row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | (0x80u >> (x % 8)));
      }
      break;
  }
}

const char* LayoutName(Layout layout) {
  switch (layout) {
    case Layout::kRGB8:
      return "RGB8";
    case Layout::kRGBA8:
      return "RGBA8";
    case Layout::kRGB16:
      return "RGB16";
    case Layout::kRGBA16:
      return "RGBA16";
    case Layout::kGrey16:
      return "grey16";
    case Layout::kPalette8:
      return "palette8";
    case Layout::kGrey8:
      return "grey8";
    case Layout::kBilevel:
      return "1-bit";
  }
  return "?";
}

const char* CompressionName(std::uint16_t compression, std::uint16_t predictor) {
  switch (compression) {
    case COMPRESSION_NONE:
      return "uncompressed";
    case COMPRESSION_CCITTRLE:
      return "CCITT RLE";
    case COMPRESSION_LZW:
      return predictor == 2 ? "LZW+pred" : "LZW";
    case COMPRESSION_PACKBITS:
      return "PackBits";
  }
  return "?";
}

}  // namespace

std::vector<ImageDescription> BenchImages() {
  struct Kind {
    const char* name;
    Layout layout;
    Content content;
    std::uint16_t compression;
    std::uint16_t predictor;
    HostFormat hostFormat = HostFormat::kAnswered;
    bool abOnly = false;
  };
  static constexpr Kind kKinds[] = {
      {"rgb8-none-photo", Layout::kRGB8, Content::kPhoto, COMPRESSION_NONE, 1},
      {"rgb8-lzw-photo", Layout::kRGB8, Content::kPhoto, COMPRESSION_LZW, 1},
      {"rgb8-lzw-graphics", Layout::kRGB8, Content::kGraphics, COMPRESSION_LZW, 1},
      {"rgb8-lzwpred-photo", Layout::kRGB8, Content::kPhoto, COMPRESSION_LZW, 2},
      {"rgb8-packbits-graphics", Layout::kRGB8, Content::kGraphics, COMPRESSION_PACKBITS, 1},
      {"rgba8-lzw-graphics", Layout::kRGBA8, Content::kGraphics, COMPRESSION_LZW, 1},
      {"rgb16-none-photo", Layout::kRGB16, Content::kPhoto, COMPRESSION_NONE, 1},
      {"rgb16-lzw-photo", Layout::kRGB16, Content::kPhoto, COMPRESSION_LZW, 1},
      {"palette8-lzw-graphics", Layout::kPalette8, Content::kGraphics, COMPRESSION_LZW, 1},
      {"grey8-lzwpred-photo", Layout::kGrey8, Content::kPhoto, COMPRESSION_LZW, 2},
      {"bilevel-ccitt-text", Layout::kBilevel, Content::kGraphics, COMPRESSION_CCITTRLE, 1},
      // A/B only: uncompressed, so that the conversion is a large part of the cycle.
      {"grey16-none-photo", Layout::kGrey16, Content::kPhoto, COMPRESSION_NONE, 1,
       HostFormat::kAnswered, true},
      {"rgba16-none-photo", Layout::kRGBA16, Content::kPhoto, COMPRESSION_NONE, 1,
       HostFormat::kAnswered, true},
      {"rgb16-none-photo-to8bit", Layout::kRGB16, Content::kPhoto, COMPRESSION_NONE, 1,
       HostFormat::kBgra8, true},
      {"rgba16-none-photo-to8bit", Layout::kRGBA16, Content::kPhoto, COMPRESSION_NONE, 1,
       HostFormat::kBgra8, true},
      {"grey16-none-photo-to8bit", Layout::kGrey16, Content::kPhoto, COMPRESSION_NONE, 1,
       HostFormat::kBgra8, true},
      {"rgb8-none-photo-to16bit", Layout::kRGB8, Content::kPhoto, COMPRESSION_NONE, 1,
       HostFormat::kBgra16, true},
      // A/B only: a 1-bit page in PackBits, whose rows are converted one at a time as they
      // are decoded.
      {"bilevel-packbits-text", Layout::kBilevel, Content::kGraphics, COMPRESSION_PACKBITS, 1,
       HostFormat::kAnswered, true},
  };
  std::vector<ImageDescription> images;
  for (const Kind& kind : kKinds) {
    const bool page = kind.layout == Layout::kBilevel;
    for (const Strips strips : {Strips::kDefault, Strips::kOne}) {
      ImageDescription image;
      image.name = std::string(kind.name) + (strips == Strips::kOne ? "-1strip" : "");
      image.layout = kind.layout;
      image.content = kind.content;
      image.compression = kind.compression;
      image.predictor = kind.predictor;
      image.strips = strips;
      image.width = page ? kPageWidth : kVideoWidth;
      image.height = page ? kPageHeight : kVideoHeight;
      image.hostFormat = kind.hostFormat;
      image.abOnly = kind.abOnly;
      images.push_back(image);
    }
  }
  return images;
}

std::string Describe(const ImageDescription& image, std::uint32_t stripCount) {
  return std::string(LayoutName(image.layout)) + " " +
         CompressionName(image.compression, image.predictor) + ", " +
         (image.content == Content::kPhoto ? "photo" : "graphics") + ", " +
         std::to_string(stripCount) + (stripCount == 1 ? " strip" : " strips") +
         (image.hostFormat == HostFormat::kBgra8    ? ", into \"bgra\""
          : image.hostFormat == HostFormat::kBgra16 ? ", into \"Bgra\""
                                                    : "");
}

bool WriteImage(const ImageDescription& image, const std::string& path, std::uint32_t* stripCount,
                std::string* error) {
  std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(path.c_str(), "w"));
  if (tif == nullptr) {
    *error = "libtiff cannot create " + path;
    return false;
  }
  const Shape shape = ShapeOf(image.layout);
  TIFF* t = tif.get();
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, image.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, image.height);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, shape.samples);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, shape.bits);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, shape.photometric);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(t, TIFFTAG_COMPRESSION, image.compression);
  if (image.predictor != 1) TIFFSetField(t, TIFFTAG_PREDICTOR, image.predictor);
  if (image.layout == Layout::kRGBA8 || image.layout == Layout::kRGBA16) {
    // Associated alpha: libtiff hands it through as stored, as the importer does (with
    // unassociated alpha libtiff would premultiply, which is not what the host gets).
    const std::uint16_t extra[] = {EXTRASAMPLE_ASSOCALPHA};
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  auto palette = PaletteColours();
  if (image.layout == Layout::kPalette8) {
    TIFFSetField(t, TIFFTAG_COLORMAP, palette[0].data(), palette[1].data(), palette[2].data());
  }
  const std::uint32_t rowsPerStrip =
      image.strips == Strips::kOne ? image.height : TIFFDefaultStripSize(t, 0);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);

  std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize64(t)));
  for (std::uint32_t y = 0; y < image.height; ++y) {
    FillRow(image, y, row);
    if (TIFFWriteScanline(t, row.data(), y, 0) < 0) {
      *error = "libtiff failed writing row " + std::to_string(y) + " of " + path;
      return false;
    }
  }
  *stripCount = TIFFNumberOfStrips(t);
  tif.reset();  // flushes the last strip and the directory
  return true;
}

}  // namespace corvelle::bench
