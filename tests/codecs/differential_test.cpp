// Randomized comparison of the fast decoders with the reference decoders: valid streams, valid
// streams with damage, and garbage; same result, same output bytes, same bytes left alone (the
// LZW strip decoder clears the bytes of its rows that it does not decode).
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codec_streams.h"
#include "codecs/codecs.h"
#include "guarded_buffers.h"
#include "lzw_whole.h"
#include "reference_codecs.h"

namespace corvelle::codecs {
namespace {

using testing::Bytes;
using testing::ExactInput;
using testing::GuardedOutput;

// An alphabet of 1 gives all zero bytes; 0 would divide by zero, so callers pass at least 1.
Bytes RandomBytes(std::mt19937& random, std::size_t size, unsigned alphabet) {
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random() % alphabet);
  return bytes;
}

// Flips a few bits, drops a tail, or leaves the stream alone.
void Damage(std::mt19937& random, Bytes& stream) {
  // Four equally likely outcomes, so about a quarter of the streams stay valid.
  switch (random() % 4) {
    case 0:
      break;
    case 1:
      // One to four flips, which may hit the same bit twice and cancel out. The emptiness check
      // keeps the modulo below from dividing by zero.
      for (int i = 0, n = 1 + static_cast<int>(random() % 4); i < n && !stream.empty(); ++i) {
        stream[random() % stream.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
      }
      break;
    case 2:
      // The new size runs from 0 to the full size, so the cut may remove everything or nothing;
      // the + 1 also keeps the modulo valid for an empty stream.
      stream.resize(random() % (stream.size() + 1));
      break;
    case 3:
      stream = RandomBytes(random, random() % 64, 256);
      break;
  }
}

TEST(Differential, Lzw) {
  std::mt19937 random(11);
  // One decoder serves all iterations, so state left over from a damaged stream would show up in
  // the next one.
  auto decoder = std::make_unique<LzwStripDecoder>();
  for (int iteration = 0; iteration < 1000; ++iteration) {
    // Now and then long enough to fill the table.
    const std::size_t size = random() % 8 == 0 ? 30000 : random() % 3000;
    const Bytes plain = RandomBytes(random, size, 1 + random() % 256);
    // In field order: a leading clear in 3 of 4 streams, a clear on a full table in half, an end
    // code in 3 of 4.
    const testing::LzwOptions options{random() % 4 != 0, random() % 2 == 0, random() % 4 != 0};
    Bytes stream = testing::WriteLzwCodes(testing::LzwCompress(plain, options));
    Damage(random, stream);
    // A third of the time the output is at most the plain size, which stops the decoder early;
    // otherwise it is 0 to 7 bytes longer, so even an intact stream can run out first.
    const auto expected = static_cast<std::uint32_t>(
        random() % 3 == 0 ? random() % (plain.size() + 1) : plain.size() + random() % 8);
    const std::uint8_t fill = static_cast<std::uint8_t>(random());
    ExactInput input(stream);
    // The reference is never given this fill, so a byte the decoder neither writes nor clears
    // shows up as a difference.
    GuardedOutput fast(expected, fill);
    const StripStatus status =
        testing::DecodeLzwWhole(*decoder, input.data(), input.size(), fast.data(), expected);
    const testing::ReferenceLzw ref =
        testing::DecodeReferenceLzw(input.data(), input.size(), expected);
    ASSERT_TRUE(testing::StatusFitsResult(status, ref.result)) << iteration;
    ASSERT_EQ(fast.contents(), ref.bytes) << iteration;
    ASSERT_TRUE(fast.GuardsIntact()) << iteration;
  }
}

TEST(Differential, ModifiedHuffman) {
  std::mt19937 random(12);
  for (int iteration = 0; iteration < 1500; ++iteration) {
    // Wide rows can need repeated 2560 codes: a white run of 6999 is written as 2560, 2560, 1856
    // and 23. Narrow ones, 0 to 69, straddle 64, where make-up codes begin.
    const auto width =
        static_cast<std::uint16_t>(random() % 3 == 0 ? random() % 7000 : random() % 70);
    const auto rows = static_cast<std::uint16_t>(random() % 12);
    // A value of 1 changes colour at every pixel, giving runs of one.
    const auto meanRun = static_cast<unsigned>(1 + random() % 300);
    std::vector<std::vector<bool>> image(rows, std::vector<bool>(width));
    for (auto& row : image) {
      // A row that starts black makes the encoder write a white run of 0 first.
      bool black = random() % 2 == 0;
      for (std::size_t x = 0; x < width; ++x) {
        if (random() % meanRun == 0) black = !black;
        row[x] = black;
      }
    }
    Bytes stream = testing::EncodeModifiedHuffman(image);
    Damage(random, stream);
    // Sometimes decode with another shape than the one encoded.
    const auto decodeWidth =
        random() % 5 == 0 ? static_cast<std::uint16_t>(width + random() % 9 - 4) : width;
    // The extra row asks for more than was encoded, so even an undamaged stream ends too soon.
    const auto decodeRows = random() % 5 == 0 ? static_cast<std::uint16_t>(rows + 1) : rows;
    const std::size_t size = std::size_t{decodeRows} * ((decodeWidth + 7u) / 8u);
    ExactInput input(stream);
    GuardedOutput fast(size, 0);
    GuardedOutput ref(size, 0);
    const bool fastResult = DecodeModifiedHuffmanStrip(input.data(), fast.data(), input.size(),
                                                       decodeRows, decodeWidth);
    const bool refResult = reference::DecodeModifiedHuffman(input.data(), ref.data(), input.size(),
                                                            decodeRows, decodeWidth);
    // Output is compared even when both decoders fail, so they must also agree on what they wrote
    // before giving up.
    ASSERT_EQ(fastResult, refResult) << iteration;
    ASSERT_EQ(fast.contents(), ref.contents()) << iteration;
    ASSERT_TRUE(fast.GuardsIntact()) << iteration;
  }
}

TEST(Differential, PackBits) {
  std::mt19937 random(13);
  for (int iteration = 0; iteration < 3000; ++iteration) {
    const Bytes plain = RandomBytes(random, random() % 2000, 1 + random() % 4);
    Bytes stream = testing::EncodePackBits(plain);
    Damage(random, stream);
    // Ranges from -8 to plain.size() + 31; the cast comes before the subtraction so that the
    // result can be negative.
    const auto expected = static_cast<std::int32_t>(random() % (plain.size() + 40)) - 8;
    // Zero or negative counts get an empty buffer, where any nearby write lands in the guards.
    const auto size = static_cast<std::size_t>(expected > 0 ? expected : 0);
    const std::uint8_t fill = static_cast<std::uint8_t>(random());
    ExactInput input(stream);
    // Both buffers start with the same fill, so bytes that one decoder writes and the other leaves
    // alone differ unless they happen to equal it.
    GuardedOutput fast(size, fill);
    GuardedOutput ref(size, fill);
    DecodePackBitsStrip(input.data(), input.size(), fast.data(), expected);
    reference::DecodePackBits(input.data(), input.size(), ref.data(), expected);
    ASSERT_EQ(fast.contents(), ref.contents()) << iteration;
    ASSERT_TRUE(fast.GuardsIntact()) << iteration;
  }
}

}  // namespace
}  // namespace corvelle::codecs
