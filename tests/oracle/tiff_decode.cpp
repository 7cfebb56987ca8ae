// Decoding a file's first directory with libtiff: the samples the oracle converts.
#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "libtiff_messages.h"
#include "tiff_oracle.h"

namespace corvelle::oracle {
namespace {

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// A SHORT or LONG entry of the file's first directory with a single value, read straight from
// the directory (the last entry with the tag, as the importer lets a later entry win). Two
// fields need it: libtiff fills in a guessed PhotometricInterpretation when the tag is missing,
// while the importer keeps its default 1; and libtiff ignores Predictor with schemes that have
// no predictor (PackBits), while the importer applies it to every compressed strip.
std::optional<std::uint32_t> FirstDirectoryValue(const std::string& path, std::uint16_t tag) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return std::nullopt;
  unsigned char header[8];
  if (std::fread(header, 1, 8, file.get()) != 8) return std::nullopt;
  const bool big = header[0] == 'M';
  // A number of `size` bytes in the file's byte order.
  auto number = [big](const unsigned char* p, int size) {
    std::uint32_t v = 0;
    for (int i = 0; i < size; ++i) v = v << 8 | p[big ? i : size - 1 - i];
    return v;
  };
  auto u16 = [&](const unsigned char* p) { return static_cast<std::uint16_t>(number(p, 2)); };
  auto u32 = [&](const unsigned char* p) { return number(p, 4); };
  if (std::fseek(file.get(), static_cast<long>(u32(header + 4)), SEEK_SET) != 0)
    return std::nullopt;
  unsigned char count[2];
  if (std::fread(count, 1, 2, file.get()) != 2) return std::nullopt;
  std::optional<std::uint32_t> value;
  for (std::uint16_t i = 0, n = u16(count); i < n; ++i) {
    unsigned char entry[12];
    if (std::fread(entry, 1, 12, file.get()) != 12) break;
    if (u16(entry) != tag || u32(entry + 4) != 1) continue;
    if (u16(entry + 2) == 3) value = u16(entry + 8);
    if (u16(entry + 2) == 4) value = u32(entry + 8);
  }
  return value;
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
  // libtiff's own test (TIFFReadRGBAImage): a map with any value above 255 holds 16-bit
  // intensities and gives its high bytes; otherwise the values are 8-bit and kept.
  bool sixteenBit = false;
  for (const std::uint16_t* plane : planes) {
    for (std::uint32_t i = 0; i < entries; ++i) sixteenBit |= plane[i] > 255;
  }
  for (std::uint32_t p = 0; p < 3; ++p) {
    for (std::uint32_t i = 0; i < entries; ++i) {
      const std::uint16_t v = planes[p][i];
      image.palette[p * 256 + i] = static_cast<std::uint8_t>(sixteenBit ? v >> 8 : v);
    }
  }
}

// libtiff's CCITT 1-D decoder reads ahead of the code it is decoding, and when a strip's data
// ends right after the last row's final code it takes the end of the data as a premature end of
// file: the last row comes back white, with only a warning. (The importer reads the same bytes
// without running past them.) So each Modified Huffman strip is decoded from a copy with four
// zero bytes appended, written as a one-strip file in the temporary folder: the look-ahead finds
// data, and a row that is complete never reaches the padding. (Never beside the original: the
// corpus folder is shared, and another test process may be listing it.)
std::string PaddedStripPath() {
  static const std::string tag = std::to_string(std::random_device{}());
  static std::atomic<unsigned> count{0};
  const std::string name = "corvelle-oracle-" + tag + "-" + std::to_string(count++) + ".tif";
  return (std::filesystem::temp_directory_path() / name).string();
}

bool DecodeModifiedHuffmanStripPadded(TIFF* t, std::uint32_t strip, std::uint32_t width,
                                      std::uint32_t rows, std::uint16_t photometric,
                                      std::uint8_t* out, tmsize_t want) {
  const tmsize_t size = TIFFRawStripSize(t, strip);
  if (size < 0) return false;
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(size) + 4, 0);
  if (size > 0 && TIFFReadRawStrip(t, strip, raw.data(), size) != size) return false;
  const std::string copy = PaddedStripPath();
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
  out.photometric =
      static_cast<std::uint16_t>(FirstDirectoryValue(path, TIFFTAG_PHOTOMETRIC).value_or(1));
  out.predictor =
      static_cast<std::uint16_t>(FirstDirectoryValue(path, TIFFTAG_PREDICTOR).value_or(1));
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
    const bool decoded = out.compression == COMPRESSION_CCITTRLE
                             ? DecodeModifiedHuffmanStripPadded(t, strip, out.width, rows,
                                                                out.photometric, at, want)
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
