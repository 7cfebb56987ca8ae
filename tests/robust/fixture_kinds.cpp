// Crafted fixtures of every kind the importer reads.
#include "fixture_kinds.h"

#include "support/strip_encoders.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace corvelle::robust {

using testing::ApplyHorizontalDifferencing;
using testing::ByteOrder;
using testing::EncodeLzw;
using testing::EncodePackBits;
using testing::SimpleImageOptions;

namespace {

// A pattern with some repetition, so that LZW builds strings and PackBits finds runs.
std::vector<std::uint8_t> RawImageData(std::size_t byteCount) {
  std::vector<std::uint8_t> data(byteCount);
  for (std::size_t i = 0; i < byteCount; ++i) {
    // The first seven bytes of every 35 are 0x40; the others come from the index alone, so a given
    // length gives the same bytes on each call. Byte 7, for example, is 7 * 37 + 0 = 259, masked
    // to 3.
    data[i] = static_cast<std::uint8_t>((i / 7) % 5 == 0 ? 0x40 : (i * 37 + i / 13) & 0xFF);
  }
  return data;
}

// Modified Huffman rows of width 8, each a whole number of bytes (T.4 code words):
// white 3 "1000" + black 5 "0011"; white 8 "10011" padded; white 0 "00110101" + black 8
// "000101" padded.
const std::vector<std::vector<std::uint8_t>> kHuffmanRows8 = {{0x83}, {0x98}, {0x35, 0x14}};

}  // namespace

std::vector<std::uint8_t> EncodedImage(SimpleImageOptions o) {
  // Zero, or more rows than the image has, means one strip of the full height. A zero height
  // leaves this at zero too, but the loop below is then never entered.
  const std::uint32_t rowsPerStrip =
      o.rowsPerStrip == 0 || o.rowsPerStrip > o.height ? o.height : o.rowsPerStrip;
  const std::size_t rowBytes = testing::PackedRowBytes(o);
  o.strips.clear();
  // Counts rows over the whole image and is not reset per strip, so the cycle of code rows carries
  // on from one strip to the next.
  std::size_t rowIndex = 0;
  for (std::uint32_t row = 0; row < o.height; row += rowsPerStrip) {
    // The last strip holds what is left: 20 rows in strips of 6 give 6, 6, 6 and 2.
    const std::uint32_t rows = std::min(rowsPerStrip, o.height - row);
    std::vector<std::uint8_t> strip;
    if (o.compression == 2) {
      // Each code row describes exactly eight pixels, so at another width the data would not match
      // the directory.
      if (o.width != 8) throw std::invalid_argument("EncodedImage: Huffman rows are 8 wide");
      for (std::uint32_t r = 0; r < rows; ++r) {
        const auto& code = kHuffmanRows8[rowIndex++ % kHuffmanRows8.size()];
        strip.insert(strip.end(), code.begin(), code.end());
      }
    } else {
      std::vector<std::uint8_t> raw = RawImageData(rowBytes * rows);
      // RawImageData starts afresh for each strip; mixing in the strip's first row makes strips
      // differ. The first byte is 0x40 in the strip at row 0 and 0x46 in the one at row 6.
      for (std::size_t i = 0; i < raw.size(); ++i) raw[i] ^= static_cast<std::uint8_t>(row + i);
      // Differencing must come before compression, because a reader undoes it after decompressing.
      if (o.predictor == 2) raw = ApplyHorizontalDifferencing(raw, o.width, o.samplesPerPixel);
      if (o.compression == 5) {
        strip = EncodeLzw(raw);
      } else if (o.compression == 32773) {
        strip = EncodePackBits(raw);
      } else {
        // Any compression value not handled above is stored as raw samples.
        strip = std::move(raw);
      }
    }
    o.strips.push_back(std::move(strip));
  }
  return testing::SimpleImage(o);
}

// The four 16-bit arguments in a row convert silently if swapped, so keep their order: samples,
// bits, photometric, compression. A palette's colormap is left for the caller to add.
SimpleImageOptions ImageOptions(std::uint32_t width, std::uint32_t height, std::uint16_t samples,
                                std::uint16_t bits, std::uint16_t photometric,
                                std::uint16_t compression, std::uint32_t rowsPerStrip,
                                ByteOrder order, std::uint16_t predictor) {
  SimpleImageOptions o;
  o.width = width;
  o.height = height;
  o.samplesPerPixel = samples;
  o.bitsPerSample = bits;
  o.photometric = photometric;
  o.compression = compression;
  o.rowsPerStrip = rowsPerStrip;
  o.byteOrder = order;
  o.predictor = predictor;
  return o;
}

// The fault tests use a position in this list as their parameter and call this again to fetch the
// fixture, so order and content must not vary between calls. They also take "-none" in a name to
// mean uncompressed.
std::vector<NamedFixture> CraftedFixtures() {
  struct Kind {
    const char* name;
    SimpleImageOptions options;
  };
  const ByteOrder le = ByteOrder::kLittle;
  const ByteOrder be = ByteOrder::kBig;
  std::vector<Kind> kinds = {
      {"gray8-none-le-strips", ImageOptions(16, 20, 1, 8, 1, 1, 6, le)},
      {"gray8-none-white-is-zero-be", ImageOptions(9, 5, 1, 8, 0, 1, 0, be)},
      {"rgb8-none-be", ImageOptions(12, 9, 3, 8, 2, 1, 4, be)},
      {"rgba8-packbits-be", ImageOptions(10, 7, 4, 8, 2, 32773, 3, be)},
      {"rgb16-none-be", ImageOptions(5, 4, 3, 16, 2, 1, 0, be)},
      {"rgba16-none-le-strips", ImageOptions(7, 5, 4, 16, 2, 1, 2, le)},
      {"gray16-lzw-le", ImageOptions(6, 6, 1, 16, 1, 5, 0, le)},
      {"bilevel1-none-le", ImageOptions(10, 6, 1, 1, 0, 1, 4, le)},
      {"bilevel1-huffman-le-strips", ImageOptions(8, 7, 1, 1, 0, 2, 3, le)},
      {"bilevel1-huffman-be", ImageOptions(8, 3, 1, 1, 1, 2, 0, be)},
      {"gray8-packbits-le-strips", ImageOptions(20, 18, 1, 8, 1, 32773, 5, le)},
      {"rgb8-lzw-predictor-le-strips", ImageOptions(9, 17, 3, 8, 2, 5, 8, le, 2)},
      {"rgb8-lzw-be-rows40", ImageOptions(11, 45, 3, 8, 2, 5, 40, be)},
      {"gray8-lzw-predictor-be", ImageOptions(33, 3, 1, 8, 1, 5, 0, be, 2)},
      {"rgb1-none-le", ImageOptions(6, 3, 3, 1, 2, 1, 0, le)},
      {"gray4-none-le", ImageOptions(7, 3, 1, 4, 1, 1, 0, le)},
  };
  // Palette images: 4 bits with a 16-entry map (48 values), 8 bits with a full 768-value map of
  // 16-bit values (the importer keeps their high bytes).
  Kind palette4{"palette4-none-be", ImageOptions(5, 4, 1, 4, 3, 1, 0, be)};
  // TIFF stores all reds, then all greens, then all blues: entry 1 gets 5, 85 and 165.
  for (int i = 0; i < 48; ++i) {
    palette4.options.colormap.push_back(static_cast<std::uint16_t>(i * 5));
  }
  kinds.push_back(palette4);
  Kind palette8{"palette8-lzw-le", ImageOptions(13, 6, 1, 8, 3, 5, 0, le)};
  for (int i = 0; i < 768; ++i) {
    palette8.options.colormap.push_back(static_cast<std::uint16_t>(((i * 7) & 0xFF) << 8));
  }
  kinds.push_back(palette8);
  Kind palette8packbits{"palette8-packbits-be-strips", ImageOptions(4, 9, 1, 8, 3, 32773, 2, be)};
  for (int i = 0; i < 768; ++i) {
    palette8packbits.options.colormap.push_back(static_cast<std::uint16_t>(i & 0xFF));
  }
  kinds.push_back(palette8packbits);

  std::vector<NamedFixture> fixtures;
  // Encoding waits until here because the palette kinds gain their colormaps after their options
  // are made.
  for (const Kind& kind : kinds) fixtures.push_back({kind.name, EncodedImage(kind.options)});
  return fixtures;
}

}  // namespace corvelle::robust
