// Decoding a file's first directory with libtiff: the samples the oracle converts.
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "libtiff_messages.h"
#include "tiff_oracle.h"

namespace corvelle::oracle {
namespace {

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// Whether the file's first directory holds an entry for `tag`. libtiff fills in a guessed
// PhotometricInterpretation when the tag is missing, while the importer then keeps its
// default 1, so the oracle has to look at the directory itself for that one tag.
bool FirstDirectoryHasTag(const std::string& path, std::uint16_t tag) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                       std::fclose);
  if (!file) return false;
  unsigned char header[8];
  if (std::fread(header, 1, 8, file.get()) != 8) return false;
  const bool big = header[0] == 'M';
  auto u16 = [big](const unsigned char* p) {
    return static_cast<std::uint16_t>(big ? p[0] << 8 | p[1] : p[1] << 8 | p[0]);
  };
  auto u32 = [big](const unsigned char* p) {
    return big ? std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3]
               : std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
  };
  if (std::fseek(file.get(), static_cast<long>(u32(header + 4)), SEEK_SET) != 0) return false;
  unsigned char count[2];
  if (std::fread(count, 1, 2, file.get()) != 2) return false;
  for (std::uint16_t i = 0, n = u16(count); i < n; ++i) {
    unsigned char entry[12];
    if (std::fread(entry, 1, 12, file.get()) != 12) return false;
    if (u16(entry) == tag) return true;
  }
  return false;
}

// The Predictor value. LZW registers the tag with libtiff; for the other schemes libtiff keeps
// a Predictor entry as an unknown ("anonymous") field holding an array, while the importer
// still applies it to every compressed strip.
std::uint16_t ReadPredictor(TIFF* t) {
  const TIFFField* field = TIFFFindField(t, TIFFTAG_PREDICTOR, TIFF_ANY);
  if (field == nullptr) return 1;
  if (!TIFFFieldPassCount(field)) {
    std::uint16_t value = 1;
    return TIFFGetField(t, TIFFTAG_PREDICTOR, &value) ? value : 1;
  }
  std::uint32_t count = 0;
  void* data = nullptr;
  if (TIFFFieldReadCount(field) == TIFF_VARIABLE2) {
    if (!TIFFGetField(t, TIFFTAG_PREDICTOR, &count, &data)) return 1;
  } else {
    std::uint16_t count16 = 0;
    if (!TIFFGetField(t, TIFFTAG_PREDICTOR, &count16, &data)) return 1;
    count = count16;
  }
  if (count == 0 || data == nullptr) return 1;
  if (TIFFFieldDataType(field) == TIFF_LONG) {
    return static_cast<std::uint16_t>(*static_cast<const std::uint32_t*>(data));
  }
  return *static_cast<const std::uint16_t*>(data);
}

// TIFF 6.0 horizontal differencing undone row by row for 8-bit chunky samples.
void UndoPredictor8(DecodedImage& image) {
  const std::uint32_t channels = image.samplesPerPixel;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    std::uint8_t* row = image.samples.data() + std::size_t{y} * image.rowBytes;
    for (std::uint32_t i = channels; i < std::size_t{image.width} * channels; ++i) {
      row[i] = static_cast<std::uint8_t>(row[i] + row[i - channels]);
    }
  }
}

void ReducePalette(TIFF* t, DecodedImage& image) {
  std::uint16_t* planes[3] = {nullptr, nullptr, nullptr};
  if (!TIFFGetField(t, TIFFTAG_COLORMAP, &planes[0], &planes[1], &planes[2])) return;
  const std::uint32_t entries = image.bitsPerSample >= 8 ? 256u : 1u << image.bitsPerSample;
  bool anyLowByte = false;
  for (const std::uint16_t* plane : planes) {
    for (std::uint32_t i = 0; i < entries; ++i) anyLowByte |= (plane[i] & 0xFF) != 0;
  }
  for (std::uint32_t p = 0; p < 3; ++p) {
    for (std::uint32_t i = 0; i < entries; ++i) {
      const std::uint16_t v = planes[p][i];
      image.palette[p * 256 + i] = static_cast<std::uint8_t>(anyLowByte ? v & 0xFF : v >> 8);
    }
  }
}


// libtiff's CCITT 1-D decoder reads ahead of the code it is decoding, and when a strip's data
// ends right after the last row's final code it takes the end of the data as a premature end of
// file: the last row comes back white, with only a warning. (The importer reads the same bytes
// without running past them.) So each Modified Huffman strip is decoded from a copy with four
// zero bytes appended, written as a one-strip file beside the original: the look-ahead finds
// data, and a row that is complete never reaches the padding.
bool DecodeModifiedHuffmanStripPadded(TIFF* t, const std::string& path, std::uint32_t strip,
                                      std::uint32_t width, std::uint32_t rows,
                                      std::uint16_t photometric, std::uint8_t* out,
                                      tmsize_t want) {
  const tmsize_t size = TIFFRawStripSize(t, strip);
  if (size < 0) return false;
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(size) + 4, 0);
  if (size > 0 && TIFFReadRawStrip(t, strip, raw.data(), size) != size) return false;
  const std::string copy = path + ".strip" + std::to_string(strip) + ".tif";
  bool ok = false;
  if (TiffPtr w{TIFFOpen(copy.c_str(), "wl")}) {
    ok = TIFFSetField(w.get(), TIFFTAG_IMAGEWIDTH, width) &&
         TIFFSetField(w.get(), TIFFTAG_IMAGELENGTH, rows) &&
         TIFFSetField(w.get(), TIFFTAG_BITSPERSAMPLE, 1) &&
         TIFFSetField(w.get(), TIFFTAG_SAMPLESPERPIXEL, 1) &&
         TIFFSetField(w.get(), TIFFTAG_PHOTOMETRIC, photometric) &&
         TIFFSetField(w.get(), TIFFTAG_COMPRESSION, COMPRESSION_CCITTRLE) &&
         TIFFSetField(w.get(), TIFFTAG_ROWSPERSTRIP, rows) &&
         TIFFWriteRawStrip(w.get(), 0, raw.data(), static_cast<tmsize_t>(raw.size())) >= 0;
  }
  if (ok) {
    TiffPtr r(TIFFOpen(copy.c_str(), "r"));
    ok = r && TIFFReadEncodedStrip(r.get(), 0, out, want) == want;
  }
  std::remove(copy.c_str());
  return ok;
}

}  // namespace

bool DecodeWithLibtiff(const std::string& path, DecodedImage* image, std::string* error) {
  ResetLibtiffMessages();
  auto fail = [&](const std::string& what) {
    if (error != nullptr) *error = what + (LibtiffErrors().empty() ? "" : ": " + LibtiffErrors());
    return false;
  };
  TiffPtr tif(TIFFOpen(path.c_str(), "r"));
  if (!tif) return fail("libtiff cannot open " + path);
  DecodedImage out;
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_FILLORDER, &out.fillOrder);
  if (out.fillOrder == FILLORDER_LSB2MSB) {
    // Opened with the file's own bit order ("L"), libtiff leaves the stored bytes unreversed:
    // the samples as stored, which is what the importer reads.
    tif.reset(TIFFOpen(path.c_str(), "rL"));
    if (!tif) return fail("libtiff cannot reopen " + path);
  }
  TIFF* t = tif.get();
  if (TIFFIsTiled(t)) return fail("tiled file");
  std::uint16_t planar = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
  if (planar != PLANARCONFIG_CONTIG) return fail("planar configuration " + std::to_string(planar));
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &out.width);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &out.height);
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &out.bitsPerSample);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &out.samplesPerPixel);
  TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &out.compression);
  out.photometric = 1;
  if (FirstDirectoryHasTag(path, TIFFTAG_PHOTOMETRIC)) {
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &out.photometric);
  }
  out.predictor = ReadPredictor(t);
  out.rowBytes = static_cast<std::uint32_t>(
      (std::uint64_t{out.samplesPerPixel} * out.bitsPerSample * out.width + 7) / 8);
  if (out.photometric == PHOTOMETRIC_PALETTE) ReducePalette(t, out);

  std::uint32_t rowsPerStrip = out.height;
  TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  rowsPerStrip = std::max<std::uint32_t>(rowsPerStrip, 1);
  out.samples.assign(std::size_t{out.rowBytes} * out.height, 0);
  const std::uint32_t strips = TIFFNumberOfStrips(t);
  std::uint32_t first = 0;
  for (std::uint32_t strip = 0; strip < strips && first < out.height; ++strip) {
    const std::uint32_t rows = std::min(rowsPerStrip, out.height - first);
    const auto want = static_cast<tmsize_t>(std::size_t{rows} * out.rowBytes);
    std::uint8_t* at = out.samples.data() + std::size_t{first} * out.rowBytes;
    const bool decoded =
        out.compression == COMPRESSION_CCITTRLE
            ? DecodeModifiedHuffmanStripPadded(t, path, strip, out.width, rows, out.photometric,
                                               at, want)
            : TIFFReadEncodedStrip(t, strip, at, want) == want;
    if (!decoded) {
      return fail("libtiff failed to decode strip " + std::to_string(strip));
    }
    first += rows;
  }
  if (first < out.height) return fail("the strips hold fewer rows than the image");
  // libtiff undoes the predictor of LZW strips itself; the importer undoes it on every
  // compressed strip of 8-bit samples, so PackBits (and any other scheme) is done here.
  if (out.predictor == 2 && out.bitsPerSample == 8 && out.compression != COMPRESSION_NONE &&
      out.compression != COMPRESSION_LZW) {
    UndoPredictor8(out);
  }
  *image = std::move(out);
  return true;
}

}  // namespace corvelle::oracle
