// The importer's conversion rules written out pixel by pixel, and the expected frame of a file.
//
// Deliberately plain (one pixel at a time, no tables): this code is the reference that the
// importer's optimised conversions are compared with.
#include <cstring>
#include <vector>

#include "tiff_oracle.h"

namespace corvelle::oracle {
namespace {

// Sample `index` (0 = first of the row) of `bits` bits, most significant bit first.
std::uint32_t PackedSample(const std::uint8_t* row, std::uint64_t index, std::uint32_t bits) {
  const std::uint64_t bit = index * bits;
  const std::uint32_t byte = row[bit / 8];
  return (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1u);
}

std::uint16_t Sample16(const std::uint8_t* row, std::uint64_t index) {
  std::uint16_t v = 0;
  std::memcpy(&v, row + index * 2, 2);
  return v;
}

// 0..65535 onto the host's 16-bit range 0..32768, rounding: 65535 -> 32768, 32767 -> 16384.
std::uint16_t To15(std::uint16_t v) {
  return static_cast<std::uint16_t>((std::uint64_t{v} * 65537u + 65535u) >> 17);
}

// 0..65535 onto 0..255, to the nearest level: (v + 128) / 257 (65535 = 255 * 257).
std::uint32_t To8(std::uint32_t v) { return (v + 128) / 257; }

// An 8-bit value onto the host's 16-bit range: (u * 32768 + 127) / 255, so 255 -> 32768.
std::uint16_t Widen8(std::uint32_t u) {
  return static_cast<std::uint16_t>((u * 32768 + 127) / 255);
}

void Put8(std::uint8_t* out, std::uint32_t b, std::uint32_t g, std::uint32_t r, std::uint32_t a) {
  out[0] = static_cast<std::uint8_t>(b);
  out[1] = static_cast<std::uint8_t>(g);
  out[2] = static_cast<std::uint8_t>(r);
  out[3] = static_cast<std::uint8_t>(a);
}

// One row into "bgra"; false when the sample layout has no 8-bit conversion.
bool Row8(const DecodedImage& im, const std::uint8_t* row, std::uint8_t* out) {
  const std::uint32_t spp = im.samplesPerPixel, bits = im.bitsPerSample, ph = im.photometric;
  const std::uint8_t* red = im.palette.data();
  const std::uint8_t* green = red + 256;
  const std::uint8_t* blue = red + 512;
  for (std::uint32_t x = 0; x < im.width; ++x) {
    std::uint8_t* px = out + std::size_t{x} * 4;
    if (spp == 3 && bits == 8) {
      Put8(px, row[3 * x + 2], row[3 * x + 1], row[3 * x], 255);
    } else if (spp == 4 && bits == 8) {
      Put8(px, row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]);
    } else if (spp == 1 && (bits == 8 || bits == 4)) {
      const std::uint32_t v = PackedSample(row, x, bits);
      if (ph == 3) {
        Put8(px, blue[v], green[v], red[v], 255);
      } else {
        const std::uint32_t grey = bits == 8 ? v : v * 17;
        const std::uint32_t shown = ph == 0 ? 255 - grey : grey;
        Put8(px, shown, shown, shown, 255);
      }
    } else if (spp == 1 && bits == 1) {
      const std::uint32_t bit = PackedSample(row, x, 1);
      const bool white = ph == 0 ? bit == 0 : bit == 1;
      const std::uint32_t v = white ? 255 : 0;
      Put8(px, v, v, v, 255);
    } else if ((spp == 3 || spp == 4) && bits == 1) {
      const std::uint64_t first = std::uint64_t{x} * spp;
      Put8(px, PackedSample(row, first + 2, 1) * 255, PackedSample(row, first + 1, 1) * 255,
           PackedSample(row, first, 1) * 255,
           spp == 4 ? PackedSample(row, first + 3, 1) * 255 : 255);
    } else if ((spp == 3 || spp == 4) && bits == 16) {
      const std::uint64_t first = std::uint64_t{x} * spp;
      Put8(px, To8(Sample16(row, first + 2)), To8(Sample16(row, first + 1)),
           To8(Sample16(row, first)), spp == 4 ? To8(Sample16(row, first + 3)) : 255);
    } else if (spp == 1 && bits == 16 && ph <= 2) {
      const std::uint32_t v = Sample16(row, x);
      const std::uint32_t grey = To8(ph == 0 ? 65535 - v : v);
      Put8(px, grey, grey, grey, 255);
    } else {
      return false;
    }
  }
  return true;
}

// One row into "Bgra"; false when the sample layout has no 16-bit conversion.
bool Row16(const DecodedImage& im, const std::uint8_t* row, std::uint8_t* out) {
  const std::uint32_t spp = im.samplesPerPixel;
  if (im.bitsPerSample <= 8) {
    // The 8-bit rule's bytes, each widened to the 16-bit range (alpha included).
    std::vector<std::uint8_t> narrow(std::size_t{im.width} * 4);
    if (!Row8(im, row, narrow.data())) return false;
    for (std::size_t i = 0; i < narrow.size(); ++i) {
      const std::uint16_t v = Widen8(narrow[i]);
      std::memcpy(out + 2 * i, &v, 2);
    }
    return true;
  }
  if (im.bitsPerSample != 16) return false;
  if (spp == 1 && im.photometric <= 2) {
    for (std::uint32_t x = 0; x < im.width; ++x) {
      const std::uint16_t v = Sample16(row, x);
      const std::uint16_t grey = To15(im.photometric == 0 ? 65535 - v : v);
      const std::uint16_t pixel[4] = {grey, grey, grey, 32768};
      std::memcpy(out + std::size_t{x} * 8, pixel, 8);
    }
    return true;
  }
  if (spp != 3 && spp != 4) return false;
  for (std::uint32_t x = 0; x < im.width; ++x) {
    const std::uint64_t first = std::uint64_t{x} * spp;
    const std::uint16_t r = To15(Sample16(row, first)), g = To15(Sample16(row, first + 1)),
                        b = To15(Sample16(row, first + 2));
    const std::uint16_t a = spp == 4 ? To15(Sample16(row, first + 3)) : 32768;
    const std::uint16_t pixel[4] = {b, g, r, a};
    std::memcpy(out + std::size_t{x} * 8, pixel, 8);
  }
  return true;
}

}  // namespace

std::uint32_t BytesPerPixel(std::uint32_t pixelFormat) {
  if (pixelFormat == kPixelFormatBgra8) return 4;
  if (pixelFormat == kPixelFormatBgra16) return 8;
  return 0;
}

std::vector<std::uint8_t> ConvertToFrame(const DecodedImage& image, std::uint32_t pixelFormat) {
  const std::size_t frameRowBytes = std::size_t{image.width} * BytesPerPixel(pixelFormat);
  // A frame is created cleared; a layout without a conversion leaves it so.
  std::vector<std::uint8_t> frame(frameRowBytes * image.height, 0);
  if (frameRowBytes == 0) return frame;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* row = image.samples.data() + std::size_t{y} * image.rowBytes;
    std::uint8_t* out = frame.data() + std::size_t{y} * frameRowBytes;
    const bool converted =
        pixelFormat == kPixelFormatBgra8 ? Row8(image, row, out) : Row16(image, row, out);
    if (!converted) break;
  }
  return frame;
}

Expectation ExpectedFrame(const std::string& path, std::uint32_t pixelFormat) {
  Expectation e;
  e.pixelFormat = pixelFormat;
  if (!DecodeWithLibtiff(path, &e.image, &e.error)) return e;
  e.ok = true;
  e.width = e.image.width;
  e.height = e.image.height;
  // The importer undoes predictor 2 on compressed strips of 8-bit samples only; on any other
  // compressed strip it gives up with "import failed". Uncompressed strips ignore the tag.
  if (e.image.predictor != 1 && e.image.compression != 1 &&
      !(e.image.predictor == 2 && e.image.bitsPerSample == 8)) {
    e.importResult = 1;
    return e;
  }
  e.pixels = ConvertToFrame(e.image, pixelFormat);
  return e;
}

}  // namespace corvelle::oracle
