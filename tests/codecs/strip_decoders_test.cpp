// ModifiedHuffmanStripDecoder and PackBitsStripDecoder fed in pieces: for any cutting of the input
// into pieces and of the rows into requests, the bytes and the final status equal one call over
// the whole input, which equals the reference decoder's bytes with the rows it did not reach
// cleared. Every piece lies in an allocation of its exact size that is freed as soon as the
// decoder asks for the next, so AddressSanitizer reports a read past a piece or a piece kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codec_streams.h"
#include "codecs/modified_huffman_decoder.h"
#include "codecs/packbits_decoder.h"
#include "guarded_buffers.h"
#include "reference_codecs.h"

namespace corvelle::codecs {
namespace {

using testing::Bytes;
using testing::GuardedOutput;

// What a decode of a whole strip gave: the strip's rows and the status it ended on.
struct Decoded {
  Bytes rows;
  StripStatus status = StripStatus::kNeedsInput;
  bool guardsIntact = true;
  bool operator==(const Decoded&) const = default;
};

std::string Name(StripStatus status) {
  switch (status) {
    case StripStatus::kNeedsInput:
      return "needs input";
    case StripStatus::kRowsDone:
      return "rows done";
    case StripStatus::kEnded:
      return "ended";
    case StripStatus::kFailed:
      return "failed";
  }
  return "?";
}

// How the input and the rows are cut: piece sizes and request sizes drawn from `seed` (1 to
// maxPiece bytes, 1 to maxRows rows); maxPiece 0 = one piece of the whole input.
struct Cutting {
  std::uint32_t seed;
  std::size_t maxPiece;
  std::uint32_t maxRows;
};

template <typename Decoder>
Decoded Decode(const Bytes& input, std::uint32_t rowBytes, std::uint32_t rows, std::uint32_t width,
               Cutting cutting) {
  std::mt19937 random(cutting.seed);
  Decoder decoder;
  decoder.Begin(rowBytes, rows, width);
  Decoded decoded;
  std::size_t at = 0;
  std::unique_ptr<std::uint8_t[]> piece;
  bool fedLast = false;
  std::uint32_t row = 0;
  while (row < rows) {
    const std::uint32_t ask = std::min<std::uint32_t>(
        rows - row,
        cutting.maxRows == 0 ? rows : 1 + static_cast<std::uint32_t>(random() % cutting.maxRows));
    // A fill that differs between requests: any byte the decoder leaves unwritten shows.
    GuardedOutput out(std::size_t{ask} * rowBytes, static_cast<std::uint8_t>(0x5A + row));
    StripStatus status;
    for (;;) {
      status = decoder.Decode(out.data(), ask);
      if (status != StripStatus::kNeedsInput) break;
      if (fedLast) {
        ADD_FAILURE() << "needs input after the last piece";
        return decoded;
      }
      const std::size_t size =
          std::min(input.size() - at,
                   cutting.maxPiece == 0 ? input.size() : 1 + random() % cutting.maxPiece);
      piece.reset(new std::uint8_t[size == 0 ? 1 : size]);
      std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(at), size, piece.get());
      at += size;
      fedLast = at == input.size();
      decoder.Feed(piece.get(), size, fedLast);
    }
    decoded.guardsIntact = decoded.guardsIntact && out.GuardsIntact();
    const Bytes contents = out.contents();
    decoded.rows.insert(decoded.rows.end(), contents.begin(), contents.end());
    row += ask;
    if (status != StripStatus::kRowsDone || row == rows) {
      decoded.status = status;
      // Once ended, every further call clears its rows and says the same.
      GuardedOutput after(std::size_t{rows - row} * rowBytes, 0x77);
      if (decoder.Decode(after.data(), rows - row) != status) ADD_FAILURE() << "status changed";
      decoded.guardsIntact = decoded.guardsIntact && after.GuardsIntact();
      const Bytes rest = after.contents();
      if (!std::all_of(rest.begin(), rest.end(), [](std::uint8_t b) { return b == 0; })) {
        ADD_FAILURE() << "rows after the end not cleared";
      }
      decoded.rows.insert(decoded.rows.end(), rest.begin(), rest.end());
      break;
    }
  }
  return decoded;
}

// Cuttings every strip is decoded with, after the whole input in one piece and one request.
std::vector<Cutting> Cuttings() {
  std::vector<Cutting> cuttings = {{1, 1, 0}, {2, 1, 1}, {3, 2, 3}, {4, 7, 1}, {5, 64, 2}};
  for (std::uint32_t seed = 10; seed < 22; ++seed) cuttings.push_back({seed, 1 + seed * 5, 4});
  return cuttings;
}

template <typename Decoder>
void ExpectEveryCuttingGives(const Bytes& input, std::uint32_t rowBytes, std::uint32_t rows,
                             std::uint32_t width, const Decoded& expected) {
  const Decoded whole = Decode<Decoder>(input, rowBytes, rows, width, {0, 0, 0});
  EXPECT_EQ(whole, expected) << "whole input: " << Name(whole.status);
  for (const Cutting cutting : Cuttings()) {
    SCOPED_TRACE("pieces up to " + std::to_string(cutting.maxPiece) + ", requests up to " +
                 std::to_string(cutting.maxRows) + " rows, seed " + std::to_string(cutting.seed));
    const Decoded cut = Decode<Decoder>(input, rowBytes, rows, width, cutting);
    ASSERT_EQ(cut, whole) << Name(cut.status) << " against " << Name(whole.status);
  }
}

// The reference PackBits decode of a strip of `total` bytes, the bytes it did not reach cleared.
Bytes ReferencePackBits(const Bytes& input, std::size_t total) {
  Bytes out(total, 0);
  if (total != 0) {
    reference::DecodePackBits(input.data(), static_cast<std::uint32_t>(input.size()), out.data(),
                              static_cast<std::int32_t>(total));
  }
  return out;
}

TEST(PackBitsStripDecoder, EveryCuttingGivesTheWholeStrip) {
  std::mt19937 random(5);
  const Bytes plain = testing::RandomByteRuns(random, 2400, 150);
  const Bytes stream = testing::EncodePackBits(plain);
  struct Case {
    const char* name;
    Bytes input;
    std::uint32_t rowBytes, rows;
  };
  const Case cases[] = {
      {"whole strip", stream, 48, 50},
      {"more rows than the data", stream, 48, 53},
      {"fewer rows than the data", stream, 40, 31},
      {"cut short", Bytes(stream.begin(), stream.begin() + stream.size() / 3), 48, 50},
      {"run without its byte", Bytes{0x02, 'a', 'b', 'c', 0xFD}, 3, 3},
      {"literal past the end", Bytes{0x05, 'a', 'b', 0x80}, 2, 4},
      {"no-ops only", Bytes{0x80, 0x80, 0x80}, 2, 2},
      {"empty", Bytes{}, 5, 2},
      {"rows of one byte", Bytes{0xFE, 'x', 0x01, 'y', 'z', 0x80, 0x00, 'w'}, 1, 9},
      {"random bytes", testing::RandomBytes(random, 700, 256), 33, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded expected{ReferencePackBits(c.input, std::size_t{c.rowBytes} * c.rows),
                           StripStatus::kEnded, true};
    ExpectEveryCuttingGives<PackBitsStripDecoder>(c.input, c.rowBytes, c.rows, 0, expected);
  }
}

// The rows of an image of `width` pixels, each row cleared, for the reference decoder.
Decoded ReferenceMh(const Bytes& input, std::uint32_t rows, std::uint32_t width) {
  const std::uint32_t rowBytes = (width + 7) / 8;
  Decoded expected{Bytes(std::size_t{rows} * rowBytes, 0), StripStatus::kEnded, true};
  const bool result = reference::DecodeModifiedHuffman(
      input.data(), expected.rows.data(), static_cast<std::uint32_t>(input.size()),
      static_cast<std::uint16_t>(rows), static_cast<std::uint16_t>(width));
  expected.status = result ? StripStatus::kEnded : StripStatus::kFailed;
  return expected;
}

TEST(ModifiedHuffmanStripDecoder, EveryCuttingGivesTheWholeStrip) {
  std::mt19937 random(9);
  struct Image {
    std::uint32_t rows, width;
    unsigned meanRun;
  };
  struct Case {
    std::string name;
    Bytes input;
    std::uint32_t rows, width;
  };
  std::vector<Case> cases;
  for (const Image image : {Image{30, 13, 3}, Image{12, 90, 6}, Image{6, 1728, 40},
                            Image{3, 6000, 900}, Image{20, 333, 1}}) {
    std::vector<std::vector<bool>> bits(image.rows, std::vector<bool>(image.width));
    for (auto& row : bits) {
      bool black = random() % 2 == 0;
      for (std::size_t x = 0; x < image.width; ++x) {
        if (random() % image.meanRun == 0) black = !black;
        row[x] = black;
      }
    }
    const Bytes strip = testing::EncodeModifiedHuffman(bits);
    const std::string name = "width " + std::to_string(image.width);
    cases.push_back({name, strip, image.rows, image.width});
    cases.push_back({name + ", fewer rows", strip, image.rows - 2, image.width});
    cases.push_back({name + ", more rows", strip, image.rows + 2, image.width});
    cases.push_back(
        {name + ", cut short",
         Bytes(strip.begin(), strip.begin() + static_cast<std::ptrdiff_t>(strip.size() * 2 / 3)),
         image.rows, image.width});
    Bytes damaged = strip;
    damaged[damaged.size() / 2] ^= 0x5A;
    cases.push_back({name + ", damaged", damaged, image.rows, image.width});
  }
  cases.push_back({"random bytes", testing::RandomBytes(random, 300, 256), 10, 200});
  cases.push_back({"empty", Bytes{}, 3, 20});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectEveryCuttingGives<ModifiedHuffmanStripDecoder>(
        c.input, (c.width + 7) / 8, c.rows, c.width, ReferenceMh(c.input, c.rows, c.width));
  }
}

// Width 0: every row is empty, the strip ends at once and asks for no input.
TEST(ModifiedHuffmanStripDecoder, RowsOfNoPixelsNeedNoInput) {
  ModifiedHuffmanStripDecoder decoder;
  decoder.Begin(0, 7, 0);
  std::uint8_t unused = 0x33;
  EXPECT_EQ(decoder.Decode(&unused, 7), StripStatus::kEnded);
  EXPECT_EQ(unused, 0x33);
}

}  // namespace
}  // namespace corvelle::codecs
