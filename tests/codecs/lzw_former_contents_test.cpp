// LzwStripDecoder clears every byte of the rows asked for past the bytes it decoded, whatever
// stops it (an end code, an invalid code, the input running out) and wherever that happens. The
// decoder copies short strings in whole chunks that run past the string's end, so the buffer
// here starts out as random bytes and the decoder's is compared whole with the reference
// decoder's bytes, cleared past the bytes the reference wrote: a chunk's overspill left past
// the stopping point, or a byte decoded too many or too few, shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "codec_streams.h"
#include "codecs/lzw_strip_decoder.h"
#include "codecs/lzw_strip_kind.h"
#include "guarded_buffers.h"
#include "lzw_whole.h"
#include "reference_codecs.h"

namespace corvelle::codecs {
namespace {

using testing::Bytes;
using testing::ExactInput;
using testing::GuardedOutput;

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

// The chunk size the strip's build copies short strings with, or the long strings' loop's.
std::uint32_t ChunkBytes(std::size_t expected, std::size_t inputCount) {
  return lzw::HasShortStrings(expected, inputCount) ? lzw::ShortChunkBytes(expected, inputCount)
                                                    : lzw::kLongChunkBytes;
}

// The strip decoder over `before` (the buffer's former contents) and the reference decoder's
// bytes for the same strip: the same bytes, the status fitting the reference's result, and no
// byte written outside the buffer.
void CheckAgainstReference(LzwStripDecoder& decoder, const Bytes& stream, std::size_t inputCount,
                           const Bytes& before) {
  ExactInput input(stream, inputCount);
  GuardedOutput output(before);
  const auto expected = static_cast<std::uint32_t>(before.size());
  const StripStatus status =
      testing::DecodeLzwWhole(decoder, input.data(), input.size(), output.data(), expected);
  const testing::ReferenceLzw ref = testing::DecodeReferenceLzw(input.data(), input.size(), expected);
  ASSERT_TRUE(testing::StatusFitsResult(status, ref.result));
  ASSERT_EQ(output.contents(), ref.bytes);
  ASSERT_TRUE(output.GuardsIntact());
}

TEST(LzwFormerContents, EveryStopClearsTheBytesPastIt) {
  std::mt19937 random(21);
  struct Content {
    const char* name;
    Bytes plain;
  };
  const Content contents[] = {
      {"three byte values (short strings)", testing::RandomBytes(random, 9000, 3)},
      {"noise (strings of one or two bytes)", testing::RandomBytes(random, 9000, 256)},
      {"runs (long strings, codes equal to nextCode)", testing::RandomByteRuns(random, 9000, 40)},
  };
  auto decoder = std::make_unique<LzwStripDecoder>();
  // Every build meets the stops: short strings in chunks of 8 or 16 bytes, long in 64.
  std::set<std::uint32_t> chunkSizes;
  for (const Content& content : contents) {
    SCOPED_TRACE(content.name);
    const std::vector<std::uint32_t> codes = testing::LzwCompress(content.plain);
    const Bytes whole = testing::WriteLzwCodes(codes);
    // More than the data decodes to, so that only the stop ends the output; and less, so that
    // some stops come after the expected count was reached.
    for (const std::size_t expected : {content.plain.size() + 40, content.plain.size() / 2}) {
      const Bytes before = testing::RandomBytes(random, expected, 256);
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
          chunkSizes.insert(ChunkBytes(expected, count));
          CheckAgainstReference(*decoder, stream.bytes, count, before);
        }
      }
    }
  }
  EXPECT_EQ(chunkSizes, (std::set<std::uint32_t>{8, 16, lzw::kLongChunkBytes}));
}

// Strips of short strings take most codes in groups from one load, each copied as one chunk,
// and hand the rest to the per-code step. Every place where a group must end early or not
// start is met here: expected counts that end a string exactly at, just before and just past
// 512, 2048 and 4096 bytes and at the end of the data; clear codes at every position inside a group and at each code width (each part is
// compressed on its own, so its codes start with a clear); codes equal to nextCode and codes
// of the entries just added (runs among the noise); and the input ending in the last eight
// bytes, where codes are read byte by byte.
TEST(LzwFormerContents, ShortStringStripsAgreeWithTheReference) {
  std::mt19937 random(7);
  auto parts = [&](std::size_t size, std::size_t longest) {
    std::vector<std::uint32_t> codes;
    Bytes plain;
    while (plain.size() < size) {
      Bytes part = testing::RandomBytes(random, 1 + random() % longest, 256);
      if (random() % 4 == 0) part.insert(part.end(), 2 + random() % 6, part.back());
      std::vector<std::uint32_t> more = testing::LzwCompress(part, {.endCode = false});
      codes.insert(codes.end(), more.begin(), more.end());
      plain.insert(plain.end(), part.begin(), part.end());
    }
    codes.push_back(257);
    return std::pair{codes, plain};
  };
  struct Content {
    const char* name;
    std::vector<std::uint32_t> codes;
    Bytes plain;
  };
  std::vector<Content> contents;
  {
    const Bytes noise = testing::RandomBytes(random, 6000, 256);
    contents.push_back({"noise, widths 9 to 12", testing::LzwCompress(noise), noise});
    const Bytes photo = [&] {
      Bytes walk(6000);
      int value = 128;
      for (auto& b : walk)
        b = static_cast<std::uint8_t>(value = (value + random() % 7 + 253) & 255);
      return walk;
    }();
    contents.push_back(
        {"a random walk (strings of one to three bytes)", testing::LzwCompress(photo), photo});
    auto [shortCodes, shortPlain] = parts(3000, 40);
    contents.push_back({"clears every few codes, and runs", shortCodes, shortPlain});
    auto [longCodes, longPlain] = parts(6000, 900);
    contents.push_back({"clears at 9 and 10 bits, and runs", longCodes, longPlain});
  }
  auto decoder = std::make_unique<LzwStripDecoder>();
  for (const Content& content : contents) {
    SCOPED_TRACE(content.name);
    const Bytes stream = testing::WriteLzwCodes(content.codes);
    const std::size_t size = content.plain.size();
    std::vector<std::size_t> expectedCounts;
    for (const std::size_t edge : {std::size_t{512}, std::size_t{2048}, std::size_t{4096}, size}) {
      for (std::size_t e = edge - 24; e <= edge + 24; ++e) expectedCounts.push_back(e);
    }
    for (const std::size_t expected : expectedCounts) {
      for (const std::size_t cut : {stream.size(), stream.size() - 1 - random() % 8}) {
        SCOPED_TRACE("expected " + std::to_string(expected) + ", input " + std::to_string(cut));
        ASSERT_TRUE(lzw::HasShortStrings(expected, cut));
        const Bytes before = testing::RandomBytes(random, expected, 256);
        CheckAgainstReference(*decoder, stream, cut, before);
      }
    }
  }

  // Short strings, then after a clear a run of one byte whose codes equal nextCode build the
  // string of that byte L long, then that code over and over: whole groups of strings of
  // exactly L bytes, L a chunk or a little less. The expected count ends at every byte of a
  // stretch there, so the window's last edge (the expected count) meets those groups at every
  // offset: no chunk may land past it. And the data ends (end code) after each of those codes:
  // each stop must clear every byte past it, chunk overspill included.
  // Noise long enough to make the strip larger gives 16-byte chunks, 16 byte values 8-byte
  // ones.
  std::set<std::uint32_t> chunkSizes;
  struct Kind {
    unsigned alphabet;
    std::size_t start;
    std::uint32_t chunk;
  };
  for (const Kind kind : {Kind{256, 7000, 16}, Kind{16, 2000, 8}}) {
    for (std::uint32_t length = kind.chunk - 2; length <= kind.chunk; ++length) {
      SCOPED_TRACE("strings of " + std::to_string(length) + " after " + std::to_string(kind.start) +
                   " bytes of " + std::to_string(kind.alphabet) + " values");
      Bytes plain = testing::RandomBytes(random, kind.start, kind.alphabet);
      std::vector<std::uint32_t> codes = testing::LzwCompress(plain, {.endCode = false});
      codes.push_back(256);
      codes.push_back(0x5A);
      for (std::uint32_t code = 258; code < 258 + length - 1; ++code) codes.push_back(code);
      plain.insert(plain.end(), std::size_t{length} * (length + 1) / 2, 0x5A);
      const std::size_t repeatsFrom = codes.size();
      for (std::size_t i = 0; i < 2400 / length; ++i) codes.push_back(258 + length - 2);
      plain.insert(plain.end(), 2400 / length * length, 0x5A);

      auto check = [&](const std::vector<std::uint32_t>& used, std::size_t expected) {
        const Bytes stream = testing::WriteLzwCodes(used);
        ASSERT_TRUE(lzw::HasShortStrings(expected, stream.size()));
        chunkSizes.insert(lzw::ShortChunkBytes(expected, stream.size()));
        const Bytes before = testing::RandomBytes(random, expected, 256);
        CheckAgainstReference(*decoder, stream, stream.size(), before);
      };
      std::vector<std::uint32_t> whole = codes;
      whole.push_back(257);
      for (std::size_t expected = plain.size() - 200; expected < plain.size(); ++expected) {
        SCOPED_TRACE("expected " + std::to_string(expected));
        check(whole, expected);
      }
      for (std::size_t index = repeatsFrom; index <= codes.size(); index += 1 + index % 3) {
        SCOPED_TRACE("end code after code " + std::to_string(index));
        std::vector<std::uint32_t> ended(codes.begin(),
                                         codes.begin() + static_cast<std::ptrdiff_t>(index));
        ended.push_back(257);
        check(ended, plain.size() + 40);
      }
    }
  }
  EXPECT_EQ(chunkSizes, (std::set<std::uint32_t>{8, 16}));
}

}  // namespace
}  // namespace corvelle::codecs
