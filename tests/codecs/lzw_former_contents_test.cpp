// DecodeLzwStrip leaves every output byte it did not decode as the caller had it, whatever
// stops it (an end code, an invalid code, the input running out) and wherever that happens.
// The decoder copies short strings in whole chunks that run past the string's end and puts the
// bytes past its stopping point back, so the buffer here starts out as random bytes: a byte put
// back from the wrong place, or not at all, differs from the reference decoder's buffer. The
// count of bytes decoded that the decoder reports is checked too: the reference decodes the
// same stream over the buffer's complement, and the bytes decoded are those on which both agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "codec_streams.h"
#include "codecs/codecs.h"
#include "codecs/lzw_chunk.h"
#include "guarded_buffers.h"
#include "reference_codecs.h"

namespace corvelle::codecs {
namespace {

using testing::Bytes;
using testing::ExactInput;
using testing::GuardedOutput;

Bytes Random(std::mt19937& random, std::size_t size, unsigned alphabet) {
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random() % alphabet);
  return bytes;
}

// Runs of one byte, of random lengths: long strings and codes equal to nextCode.
Bytes Runs(std::mt19937& random, std::size_t size) {
  Bytes bytes;
  while (bytes.size() < size) {
    bytes.insert(bytes.end(), 1 + random() % 40, static_cast<std::uint8_t>(random()));
  }
  bytes.resize(size);
  return bytes;
}

// A code above nextCode at code index `index` of `codes`: 258 as the first code after a clear,
// else nextCode + 1 (the packing gives it the width a valid code there has). 0 when every code
// is valid there (the table is full).
std::uint32_t BadCodeAt(const std::vector<std::uint32_t>& codes, std::size_t index) {
  std::uint32_t position = 0;  // as WriteLzwCodes counts: codes since the last clear
  for (std::size_t i = 0; i < index; ++i) position = codes[i] == 256 ? 0 : position + 1;
  ++position;
  if (position == 1) return 258;
  const std::uint32_t nextCode = 256 + position;
  return nextCode < 4095 ? nextCode + 1 : 0;
}

struct Outcome {
  bool result;
  Bytes output;
  bool guardsIntact;
  std::uint32_t written;  // the count the decoder reports (ours only)
};

Outcome Decode(bool reference, const Bytes& stream, std::size_t inputCount, const Bytes& before,
               std::vector<std::uint8_t>& scratch) {
  ExactInput input(stream, inputCount);
  GuardedOutput output(before);
  const auto expected = static_cast<std::uint32_t>(before.size());
  std::uint32_t written = 0;
  const bool result =
      reference ? reference::DecodeLzw(input.data(), output.data(), input.size(), expected)
                : DecodeLzwStrip(input.data(), output.data(), input.size(), expected,
                                 scratch.data(), &written);
  return {result, output.contents(), output.GuardsIntact(), written};
}

TEST(LzwFormerContents, EveryStopKeepsTheBytesNotDecoded) {
  std::mt19937 random(21);
  struct Content {
    const char* name;
    Bytes plain;
  };
  const Content contents[] = {
      {"three byte values (short strings)", Random(random, 9000, 3)},
      {"noise (strings of one or two bytes)", Random(random, 9000, 256)},
      {"runs (long strings, codes equal to nextCode)", Runs(random, 9000)},
  };
  std::vector<std::uint8_t> scratch(kLzwScratchBytes);
  std::set<std::uint32_t> chunkSizes;  // the decoder copies with chunks of 8 or 16 bytes
  for (const Content& content : contents) {
    SCOPED_TRACE(content.name);
    const std::vector<std::uint32_t> codes = testing::LzwCompress(content.plain);
    const Bytes whole = testing::WriteLzwCodes(codes);
    // More than the data decodes to, so that only the stop ends the output; and less, so that
    // some stops come after the expected count was reached.
    for (const std::size_t expected : {content.plain.size() + 40, content.plain.size() / 2}) {
      const Bytes before = Random(random, expected, 256);
      Bytes complement(before);
      for (auto& b : complement) b = static_cast<std::uint8_t>(~b);
      for (std::size_t index = 1; index < codes.size(); index += 1 + random() % 60) {
        SCOPED_TRACE("stop at code " + std::to_string(index) + ", expected " +
                     std::to_string(expected));
        std::vector<std::uint32_t> ended(codes.begin(),
                                         codes.begin() + static_cast<std::ptrdiff_t>(index));
        ended.push_back(257);
        std::vector<std::uint32_t> broken(ended);
        broken.back() = BadCodeAt(codes, index);
        const Bytes cutEarly = testing::WriteLzwCodes(std::vector<std::uint32_t>(
            codes.begin(), codes.begin() + static_cast<std::ptrdiff_t>(index)));

        struct Stream {
          const char* how;
          Bytes bytes;
          std::size_t inputCount;  // 0: all of `bytes`
        };
        std::vector<Stream> streams = {
            {"end code", testing::WriteLzwCodes(ended), 0},
            {"input ends", whole, std::min(cutEarly.size(), whole.size())},
        };
        if (broken.back() != 0)
          streams.push_back({"invalid code", testing::WriteLzwCodes(broken), 0});
        for (Stream& stream : streams) {
          SCOPED_TRACE(stream.how);
          const std::size_t count =
              stream.inputCount != 0 ? stream.inputCount : stream.bytes.size();
          chunkSizes.insert(LzwChunkBytes(static_cast<std::uint32_t>(expected),
                                          static_cast<std::uint32_t>(count)));
          const Outcome fast = Decode(false, stream.bytes, count, before, scratch);
          const Outcome ref = Decode(true, stream.bytes, count, before, scratch);
          ASSERT_EQ(fast.result, ref.result);
          ASSERT_EQ(fast.output, ref.output);
          ASSERT_TRUE(fast.guardsIntact);
          const Outcome over = Decode(true, stream.bytes, count, complement, scratch);
          const auto decoded =
              std::mismatch(ref.output.begin(), ref.output.end(), over.output.begin()).first -
              ref.output.begin();
          ASSERT_EQ(fast.written, decoded);
        }
      }
    }
  }
  EXPECT_EQ(chunkSizes, (std::set<std::uint32_t>{8, 16}));
}

}  // namespace
}  // namespace corvelle::codecs
