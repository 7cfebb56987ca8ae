// The libtiff strip importer: TIFFReadEncodedStrip into one buffer, rows converted straight
// into the host frame.
#include <tiffio.h>

#include <cstdlib>
#include <memory>

#include "peers.h"
#include "pictura/pictura.h"
#include "strip_convert.h"

namespace corvelle::bench {

namespace {

// Decodes a TIFF strip by strip into one reused buffer and writes each row, converted, into a
// newly created frame. ChooseConversion reads the layout tags once and settles both the row
// function and its pixel table before the frame or strip buffer is allocated, so an unreadable
// layout costs only the open. The strip loop then depends on that function pointer alone. The
// three deleters let unique_ptr release handle, frame and buffer on every early return.
struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
struct FrameDisposer {
  void operator()(VexlFrame* frame) const { vexlDispose(frame); }
};
struct FreeDeleter {
  void operator()(void* block) const { _TIFFfree(block); }
};

// The conversion for the file's layout and the host format, and its table; false when this
// importer does not read the layout (nothing the benchmark writes).
bool ChooseConversion(TIFF* tif, std::uint32_t pixelFormat, RowConversion* conversion,
                      std::uint32_t* table, std::string* error) {
  // The photometric tag has no library default, so a file lacking it keeps the 0 set here, which
  // equals PHOTOMETRIC_MINISWHITE.
  std::uint16_t samples = 1, bits = 1, photometric = 0, planar = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  const bool wide = pixelFormat == VEXL_PIXEL_FORMAT_BGRA16;
  *conversion = nullptr;
  // Sample depth must match frame depth: a 16-bit file with an 8-bit frame, or the reverse, leaves
  // the conversion null and is refused below.
  if (planar == PLANARCONFIG_CONTIG && wide == (bits == 16)) {
    if (bits == 8 && samples == 3) *conversion = ConversionFor(StripLayout::kRGB8);
    if (bits == 8 && samples == 4) *conversion = ConversionFor(StripLayout::kRGBA8);
    if (bits == 16 && samples == 3) *conversion = ConversionFor(StripLayout::kRGB16);
    if (bits == 8 && samples == 1 && photometric == PHOTOMETRIC_PALETTE) {
      std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
      if (TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) == 0) {
        *error = "no colour map";
        return false;
      }
      // Colour map entries are 16 bits wide and only the high byte is kept: a red of 0x80FF
      // becomes 0x80 in bits 16 to 23. Eight bits a sample guarantee 256 entries.
      for (unsigned i = 0; i < 256; ++i) {
        table[i] = 0xFF000000u | std::uint32_t{red[i]} >> 8 << 16 |
                   std::uint32_t{green[i]} >> 8 << 8 | std::uint32_t{blue[i]} >> 8;
      }
      *conversion = ConversionFor(StripLayout::kTable8);
    }
    if (bits == 8 && samples == 1 &&
        (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE)) {
      for (std::uint32_t i = 0; i < 256; ++i) {
        const std::uint32_t v = photometric == PHOTOMETRIC_MINISWHITE ? 255 - i : i;
        // The multiplication copies the grey into all three colour bytes: with min-is-white, index
        // 0x40 gives v = 0xBF and the entry 0xFFBFBFBF.
        table[i] = 0xFF000000u | v * 0x010101u;
      }
      *conversion = ConversionFor(StripLayout::kTable8);
    }
    if (bits == 1 && samples == 1) {
      *conversion = ConversionFor(photometric == PHOTOMETRIC_MINISWHITE ? StripLayout::kBilevel0
                                                                        : StripLayout::kBilevel1);
    }
  }
  if (*conversion == nullptr) {
    *error = "layout not read by the strip importer";
    return false;
  }
  return true;
}

}  // namespace

bool LibtiffStripCycle(const std::string& path, std::uint32_t pixelFormat, std::string* error,
                       Picture* picture, std::vector<std::uint8_t>* frameBytes) {
  std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(path.c_str(), "r"));
  if (tif == nullptr) {
    *error = "TIFFOpen failed";
    return false;
  }
  std::uint32_t width = 0, height = 0, rowsPerStrip = 0;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  // Without the tag the default is the largest 32-bit number, meaning one strip for the whole
  // image. A zero would make every strip start at row 0 and hold no rows.
  if (rowsPerStrip == 0 || rowsPerStrip > height) rowsPerStrip = height;
  RowConversion convert = nullptr;
  // Filled only for palette and grey files; the other conversions ignore the pointer.
  std::uint32_t table[256];
  if (!ChooseConversion(tif.get(), pixelFormat, &convert, table, error)) return false;

  std::unique_ptr<VexlFrame, FrameDisposer> frame(vexlCreateFrame(
      static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), pixelFormat));
  const tmsize_t stripSize = TIFFStripSize(tif.get());
  // Asking for at least one byte keeps a null result meaning that memory ran out.
  std::unique_ptr<void, FreeDeleter> strip(_TIFFmalloc(stripSize > 0 ? stripSize : 1));
  if (frame == nullptr || strip == nullptr) {
    *error = "no memory";
    return false;
  }
  const tmsize_t scanline = TIFFScanlineSize(tif.get());
  auto* pixels = static_cast<std::uint8_t*>(vexlGetPixels(frame.get()));
  const std::ptrdiff_t rowBytes = vexlGetRowbytes(frame.get());
  const auto* rows = static_cast<const std::uint8_t*>(strip.get());
  const std::uint32_t strips = TIFFNumberOfStrips(tif.get());
  for (std::uint32_t s = 0; s < strips; ++s) {
    const std::uint32_t top = s * rowsPerStrip;
    if (top >= height) break;
    if (TIFFReadEncodedStrip(tif.get(), s, strip.get(), static_cast<tmsize_t>(-1)) < 0) {
      *error = "TIFFReadEncodedStrip failed on strip " + std::to_string(s);
      return false;
    }
    // The last strip may be short: with height 100 and 32 rows a strip, strip 3 has top 96 and
    // count 4, and fills memory rows 3 down to 0.
    const std::uint32_t count = std::min(rowsPerStrip, height - top);
    for (std::uint32_t r = 0; r < count; ++r) {
      // Frame rows lie bottom-up: image row y is memory row height - 1 - y.
      convert(rows + static_cast<std::ptrdiff_t>(r) * scanline,
              pixels + static_cast<std::ptrdiff_t>(height - 1 - top - r) * rowBytes, width, table);
    }
  }
  // Both copies must be taken before returning, since the frame is disposed of when its owner goes
  // out of scope.
  if (picture != nullptr) ReadFrame(frame.get(), picture);
  if (frameBytes != nullptr) CopyFrameBytes(frame.get(), frameBytes);
  return true;
}

}  // namespace corvelle::bench
