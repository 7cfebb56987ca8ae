// The decoders against libtiff: strips that libtiff writes (its own encoders for CCITT 1-D
// Modified Huffman, LZW with and without the horizontal predictor, and PackBits) are decoded
// raw by ours and compared with what libtiff decodes from them.
#include <gtest/gtest.h>
#include <tiffio.h>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "codec_streams.h"
#include "codecs/codecs.h"
#include "guarded_buffers.h"

namespace corvelle::codecs {
namespace {

using testing::Bytes;
using testing::ExactInput;
using testing::GuardedOutput;

struct Image {
  std::uint32_t width, height, rowsPerStrip;
  std::uint16_t bits, samples, compression, predictor;
  Bytes pixels;  // packed rows
  std::size_t RowBytes() const { return (std::size_t{width} * samples * bits + 7) / 8; }
};

// Runs of random length and value, so the compressors meet both long repeats and noise.
Bytes RandomRuns(std::mt19937& random, std::size_t size, unsigned meanRun) {
  Bytes bytes(size);
  std::uint8_t value = 0;
  for (auto& b : bytes) {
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
  std::vector<std::uint8_t> scratch(kLzwScratchBytes);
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
        EXPECT_TRUE(DecodeLzwStrip(input.data(), ours.data(), input.size(),
                                   static_cast<std::uint32_t>(size), scratch.data()));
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
  const TIFFErrorHandler warnings = TIFFSetWarningHandler(nullptr);
  const TIFFErrorHandler errors = TIFFSetErrorHandler(nullptr);
  std::mt19937 random(21);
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
    Image image{401, 60, 7, 8, 3, COMPRESSION_PACKBITS, PREDICTOR_NONE, {}};
    image.pixels = RandomRuns(random, image.RowBytes() * image.height, meanRun);
    CompareStrips(image, "packbits_" + std::to_string(meanRun));
  }
}

}  // namespace
}  // namespace corvelle::codecs
