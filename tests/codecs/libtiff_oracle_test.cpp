// The decoders against libtiff: strips that libtiff writes (its own encoders for CCITT 1-D
// Modified Huffman, LZW with and without the horizontal predictor, and PackBits) are decoded
// raw by ours and compared with what libtiff decodes from them. And the LZW strips of the
// corpus's files (valid and damaged), read raw with libtiff, fed to LzwStripDecoder in pieces
// against the reference decoder over the whole strip.
#include <gtest/gtest.h>
#include <tiffio.h>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codec_streams.h"
#include "codecs/codecs.h"
#include "codecs/lzw_strip_decoder.h"
#include "guarded_buffers.h"
#include "lzw_whole.h"

namespace corvelle::codecs {
namespace {

using testing::Bytes;
using testing::ExactInput;
using testing::GuardedOutput;

// One test picture and how to store it. The height need not be a multiple of rowsPerStrip, and
// predictor is written only for LZW.
struct Image {
  std::uint32_t width, height, rowsPerStrip;
  std::uint16_t bits, samples, compression, predictor;
  Bytes pixels;  // packed rows
  // Rounded up to whole bytes: 9 one-bit pixels take 2. Widening width first keeps the product out
  // of 32-bit arithmetic.
  std::size_t RowBytes() const { return (std::size_t{width} * samples * bits + 7) / 8; }
};

// Runs of random length and value, so the compressors meet both long repeats and noise.
Bytes RandomRuns(std::mt19937& random, std::size_t size, unsigned meanRun) {
  Bytes bytes(size);
  std::uint8_t value = 0;
  for (auto& b : bytes) {
    // A meanRun of 1 draws a new value for every byte, which is noise; 200 repeats a value about
    // 200 times.
    if (random() % meanRun == 0) value = static_cast<std::uint8_t>(random());
    b = value;
  }
  return bytes;
}

// The process's own name for a temporary file: CTest runs this program at several levels at
// once, and libtiff maps the file it reads, so a file another run rewrote meanwhile would be
// read wrong or fault.
std::filesystem::path TemporaryPath(const std::string& name) {
#ifdef _WIN32
  const long id = _getpid();
#else
  const long id = getpid();
#endif
  return std::filesystem::temp_directory_path() /
         ("corvelle_codecs_" + std::to_string(id) + "_" + name + ".tif");
}

std::filesystem::path WriteWithLibtiff(const Image& image, const std::string& name) {
  const auto path = TemporaryPath(name);
  TIFF* tiff = TIFFOpen(path.string().c_str(), "w");
  EXPECT_NE(tiff, nullptr);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, image.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, image.height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, image.bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, image.samples);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
               image.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE);
  if (image.samples == 4) {
    const std::uint16_t alpha = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &alpha);
  }
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, image.compression);
  if (image.compression == COMPRESSION_LZW) TIFFSetField(tiff, TIFFTAG_PREDICTOR, image.predictor);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, image.rowsPerStrip);
  Bytes row(image.RowBytes());
  for (std::uint32_t r = 0; r < image.height; ++r) {
    std::copy_n(image.pixels.begin() + static_cast<std::ptrdiff_t>(r * row.size()), row.size(),
                row.begin());
    EXPECT_EQ(TIFFWriteScanline(tiff, row.data(), r, 0), 1);
  }
  TIFFClose(tiff);
  return path;
}

// Decodes every strip of the file libtiff wrote with our decoders.
void CompareStrips(const Image& image, const std::string& name) {
  const auto path = WriteWithLibtiff(image, name);
  TIFF* tiff = TIFFOpen(path.string().c_str(), "r");
  ASSERT_NE(tiff, nullptr);
  const std::size_t rowBytes = image.RowBytes();
  auto lzw = std::make_unique<LzwStripDecoder>();
  for (tstrile_t strip = 0; strip < TIFFNumberOfStrips(tiff); ++strip) {
    SCOPED_TRACE(name + " strip " + std::to_string(strip));
    const std::uint32_t rows =
        std::min(image.rowsPerStrip, image.height - strip * image.rowsPerStrip);
    const std::size_t size = rows * rowBytes;
    Bytes raw(TIFFGetStrileByteCount(tiff, strip));
    ASSERT_EQ(TIFFReadRawStrip(tiff, strip, raw.data(), static_cast<tmsize_t>(raw.size())),
              static_cast<tmsize_t>(raw.size()));
    // Our output is compared with the pixels that were written. libtiff's own decoding must
    // agree for LZW and PackBits; its Modified Huffman decoder is no reference: it refuses
    // valid rows of one-pixel runs ("buffer overflow") and can lose the last row of a strip
    // ("line length mismatch"), so there libtiff serves as the encoder only.
    Bytes theirs(size);
    const bool libtiffDecoded =
        TIFFReadEncodedStrip(tiff, strip, theirs.data(), static_cast<tmsize_t>(size)) ==
        static_cast<tmsize_t>(size);

    ExactInput input(raw);
    GuardedOutput ours(size, 0);
    switch (image.compression) {
      case COMPRESSION_CCITTRLE:
        EXPECT_TRUE(DecodeModifiedHuffmanStrip(input.data(), ours.data(), input.size(),
                                               static_cast<std::uint16_t>(rows),
                                               static_cast<std::uint16_t>(image.width)));
        break;
      case COMPRESSION_LZW:
        EXPECT_NE(testing::DecodeLzwWhole(*lzw, input.data(), input.size(), ours.data(),
                                          static_cast<std::uint32_t>(size)),
                  StripStatus::kFailed);
        if (image.predictor == PREDICTOR_HORIZONTAL) {
          UndoHorizontalPredictor(ours.data(), rows, static_cast<std::uint16_t>(image.width),
                                  image.samples);
        }
        break;
      case COMPRESSION_PACKBITS:
        DecodePackBitsStrip(input.data(), input.size(), ours.data(),
                            static_cast<std::int32_t>(size));
        break;
    }
    const auto first =
        image.pixels.begin() +
        static_cast<std::ptrdiff_t>(std::size_t{strip} * image.rowsPerStrip * rowBytes);
    const Bytes original(first, first + static_cast<std::ptrdiff_t>(size));
    if (image.compression != COMPRESSION_CCITTRLE) {
      EXPECT_TRUE(libtiffDecoded);
      EXPECT_EQ(theirs, original);
    }
    ASSERT_EQ(ours.contents(), original);
    ASSERT_TRUE(ours.GuardsIntact());
  }
  TIFFClose(tiff);
  std::filesystem::remove(path);
}

TEST(LibtiffOracle, ModifiedHuffman) {
  // The handlers are global to the process, so the old ones are kept and put back for the tests
  // that follow.
  const TIFFErrorHandler warnings = TIFFSetWarningHandler(nullptr);
  const TIFFErrorHandler errors = TIFFSetErrorHandler(nullptr);
  std::mt19937 random(21);
  // Widths on either side of a byte edge, and 2561, one pixel more than the longest make-up code
  // covers, so a one-colour row needs 2560 + 1.
  for (std::uint32_t width : {1u, 7u, 8u, 9u, 100u, 1728u, 2561u, 5120u, 9000u}) {
    for (unsigned meanRun : {1u, 5u, 60u, 3000u}) {
      Image image{width, 37, 10, 1, 1, COMPRESSION_CCITTRLE, PREDICTOR_NONE, {}};
      // Random bits with runs: flip the colour with probability 1/meanRun per pixel.
      image.pixels.assign(image.RowBytes() * image.height, 0);
      for (std::uint32_t r = 0; r < image.height; ++r) {
        bool black = random() % 2 == 0;
        for (std::uint32_t x = 0; x < width; ++x) {
          if (random() % meanRun == 0) black = !black;
          if (black) {
            // The leftmost pixel is the high bit: x = 9 sets 0x40 in byte 1.
            image.pixels[r * image.RowBytes() + x / 8] |=
                static_cast<std::uint8_t>(0x80u >> (x % 8));
          }
        }
      }
      CompareStrips(image, "mh_" + std::to_string(width) + "_" + std::to_string(meanRun));
    }
  }
  TIFFSetWarningHandler(warnings);
  TIFFSetErrorHandler(errors);
}

TEST(LibtiffOracle, Lzw) {
  std::mt19937 random(22);
  struct Shape {
    std::uint32_t width, height, rowsPerStrip;
    std::uint16_t bits, samples, predictor;
  };
  // Strip heights cover one strip for the whole image and a short last one: 200 rows by 64 leave
  // 8. The predictor is used with 8-bit samples only.
  const Shape shapes[] = {
      {1, 5, 5, 8, 1, PREDICTOR_NONE},
      {640, 200, 64, 8, 1, PREDICTOR_NONE},
      {640, 200, 200, 8, 3, PREDICTOR_NONE},
      {333, 90, 17, 8, 3, PREDICTOR_HORIZONTAL},
      {512, 128, 40, 8, 4, PREDICTOR_HORIZONTAL},
      {512, 128, 128, 8, 1, PREDICTOR_HORIZONTAL},
      {300, 100, 33, 16, 1, PREDICTOR_NONE},
      {1000, 50, 50, 1, 1, PREDICTOR_NONE},
  };
  for (const Shape& shape : shapes) {
    for (unsigned meanRun : {1u, 4u, 50u}) {
      Image image{shape.width,   shape.height,    shape.rowsPerStrip, shape.bits,
                  shape.samples, COMPRESSION_LZW, shape.predictor,    {}};
      image.pixels = RandomRuns(random, image.RowBytes() * image.height, meanRun);
      CompareStrips(image, "lzw_" + std::to_string(shape.width) + "x" +
                               std::to_string(shape.samples) + "_" + std::to_string(meanRun));
    }
  }
}

TEST(LibtiffOracle, PackBits) {
  std::mt19937 random(23);
  for (unsigned meanRun : {1u, 3u, 200u}) {
    // 60 rows by 7 leave a last strip of 4. The mean run of 200 exceeds 128 bytes, the most one
    // PackBits run can hold, so long repeats need several.
    Image image{401, 60, 7, 8, 3, COMPRESSION_PACKBITS, PREDICTOR_NONE, {}};
    image.pixels = RandomRuns(random, image.RowBytes() * image.height, meanRun);
    CompareStrips(image, "packbits_" + std::to_string(meanRun));
  }
}

// Every LZW strip of the corpus's files: whole, in one-byte pieces (strips up to 64 KiB) and in
// random pieces, its rows asked for 16 at a time, copied out or taken in place by turns; the
// bytes equal the reference decoder's over the whole strip, the rest of the strip cleared.
TEST(LibtiffOracle, CorpusLzwStripsInPieces) {
  namespace fs = std::filesystem;
  const fs::path root = CORVELLE_CORPUS_DIR;
  if (!fs::is_directory(root)) GTEST_SKIP() << "corpus not found at " << root;
  const TIFFErrorHandler warnings = TIFFSetWarningHandler(nullptr);
  const TIFFErrorHandler errors = TIFFSetErrorHandler(nullptr);
  auto decoder = std::make_unique<LzwStripDecoder>();
  std::mt19937 random(5);
  std::vector<fs::path> paths;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string extension = entry.path().extension().string();
    if (entry.is_regular_file() && (extension == ".tif" || extension == ".tiff")) {
      paths.push_back(entry.path());
    }
  }
  std::sort(paths.begin(), paths.end());
  std::size_t strips = 0;
  for (const fs::path& path : paths) {
    TIFF* tiff = TIFFOpen(path.string().c_str(), "rm");
    if (tiff == nullptr) continue;
    std::uint16_t compression = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    const tmsize_t scanline = TIFFScanlineSize(tiff);
    if (compression != COMPRESSION_LZW || TIFFIsTiled(tiff) || scanline <= 0 ||
        scanline > (1 << 20)) {
      TIFFClose(tiff);
      continue;
    }
    const auto rowBytes = static_cast<std::uint32_t>(scanline);
    std::uint32_t height = 0, rowsPerStrip = 0;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    rowsPerStrip = std::min(std::max(rowsPerStrip, 1u), std::max(height, 1u));
    const std::uint32_t stripsPerPlane = (height + rowsPerStrip - 1) / rowsPerStrip;
    for (tstrip_t strip = 0; strip < TIFFNumberOfStrips(tiff) && strip < 64; ++strip) {
      const std::uint64_t count = TIFFGetStrileByteCount(tiff, strip);
      const std::uint32_t first = (strip % std::max(stripsPerPlane, 1u)) * rowsPerStrip;
      const std::uint32_t rows = first < height ? std::min(rowsPerStrip, height - first) : 0;
      if (count == 0 || count > (16u << 20) || rows == 0 ||
          std::uint64_t{rowBytes} * rows > (64u << 20)) {
        continue;
      }
      Bytes raw(count);
      if (TIFFReadRawStrip(tiff, strip, raw.data(), static_cast<tmsize_t>(raw.size())) !=
          static_cast<tmsize_t>(raw.size())) {
        continue;
      }
      const std::uint32_t expected = rowBytes * rows;
      SCOPED_TRACE(path.filename().string() + " strip " + std::to_string(strip));
      ++strips;
      ExactInput input(raw);
      const Bytes whole = testing::DecodeReferenceLzw(input.data(), input.size(), expected).bytes;
      for (const int cut : {0, 1, 2}) {
        if (cut == 1 && raw.size() > (64u << 10)) continue;
        decoder->Begin(rowBytes, rows, rowBytes, raw.size());
        std::size_t fed = 0;
        std::unique_ptr<std::uint8_t[]> piece;
        auto feed = [&] {
          std::size_t n = raw.size() - fed;
          if (cut == 1) n = std::min<std::size_t>(n, 1);
          if (cut == 2) n = std::min<std::size_t>(n, random() % 5000);
          piece.reset(new std::uint8_t[std::max<std::size_t>(n, 1)]);
          std::copy_n(raw.begin() + static_cast<std::ptrdiff_t>(fed), n, piece.get());
          fed += n;
          decoder->Feed(piece.get(), n, fed == raw.size());
        };
        feed();
        Bytes ours;
        for (std::uint32_t r = 0, call = 0; r < rows; r += 16, ++call) {
          const std::uint32_t n = std::min(16u, rows - r);
          GuardedOutput band(std::size_t{n} * rowBytes, 0x6B);
          const bool here = call % 2 == 1 &&
                            std::size_t{n} * rowBytes <= LzwStripDecoder::kMaxInPlaceBytes;
          const std::uint8_t* view = nullptr;
          auto decode = [&] {
            return here ? decoder->DecodeInPlace(n, &view) : decoder->Decode(band.data(), n);
          };
          while (decode() == StripStatus::kNeedsInput) feed();
          if (here) std::copy_n(view, std::size_t{n} * rowBytes, band.data());
          ASSERT_TRUE(band.GuardsIntact());
          const Bytes got = band.contents();
          ours.insert(ours.end(), got.begin(), got.end());
        }
        ASSERT_EQ(ours, whole) << "cut " << cut;
      }
    }
    TIFFClose(tiff);
  }
  TIFFSetWarningHandler(warnings);
  TIFFSetErrorHandler(errors);
  EXPECT_GT(strips, 0u) << "no LZW strip in the corpus";
}

}  // namespace
}  // namespace corvelle::codecs
