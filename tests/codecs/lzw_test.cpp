// DecodeLzwStrip: code tables, the early-change widths, a full table, stopping points, and
// agreement with the plain reference decoder on every prefix of a stream.
#include <gtest/gtest.h>

#include <random>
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

constexpr std::uint8_t kFill = 0xEE;

struct LzwRun {
  bool result;
  Bytes output;  // the whole output buffer after the call
  bool guardsIntact;
};

LzwRun RunLzw(const Bytes& input, std::uint32_t expected, std::size_t inputCount) {
  ExactInput exact(input, inputCount);
  GuardedOutput output(expected, kFill);
  std::vector<std::uint8_t> scratch(kLzwScratchBytes, 0xCD);
  std::uint32_t written = 0;
  const bool result =
      DecodeLzwStrip(exact.data(), output.data(), exact.size(), expected, scratch.data(), &written);
  // The bytes past those decoded that may hold anything are compared as they were.
  output.PutBack(written, kLzwTailBytes);
  return {result, output.contents(), output.GuardsIntact()};
}
LzwRun RunLzw(const Bytes& input, std::uint32_t expected) {
  return RunLzw(input, expected, input.size());
}

LzwRun RunReference(const Bytes& input, std::uint32_t expected, std::size_t inputCount) {
  ExactInput exact(input, inputCount);
  GuardedOutput output(expected, kFill);
  const bool result = reference::DecodeLzw(exact.data(), output.data(), exact.size(), expected);
  return {result, output.contents(), output.GuardsIntact()};
}

// The buffer as it must look: `written` bytes at the start, the fill after them.
Bytes Expect(const Bytes& written, std::size_t expected) {
  Bytes all(expected, kFill);
  std::copy(written.begin(), written.end(), all.begin());
  return all;
}

Bytes FromString(const std::string& text) { return Bytes(text.begin(), text.end()); }

struct CodeCase {
  const char* name;
  std::vector<std::uint32_t> codes;
  std::uint32_t expected;
  bool result;
  std::string written;
};

TEST(LzwDecoder, CodeSequences) {
  const CodeCase cases[] = {
      {"code equal to nextCode repeats the previous string",
       {256, 7, 258, 8, 257},
       10,
       true,
       "\x07\x07\x07\x08"},
      {"clear codes in a row", {256, 256, 256, 65, 257}, 4, true, "A"},
      {"no leading clear", {65, 66, 257}, 4, true, "AB"},
      {"first code is the end code", {256, 257}, 4, true, ""},
      {"end code as the very first code", {257}, 4, true, ""},
      {"first code 258 after a clear", {256, 258}, 4, false, ""},
      {"first code 258 after a clear mid-stream", {256, 65, 256, 258}, 4, false, "A"},
      {"first code above 258 at the start", {300, 257}, 4, false, ""},
      {"code nextCode + 1", {256, 65, 259}, 4, false, "A"},
      {"code far above nextCode", {256, 65, 66, 511}, 8, false, "AB"},
      {"strings from entries 258 and 260", {256, 65, 66, 258, 260, 257}, 10, true, "ABABABA"},
      {"expected ends inside a table string", {256, 65, 66, 258, 260, 257}, 4, true, "ABAB"},
      {"expected ends inside a nextCode string", {256, 65, 66, 258, 260, 257}, 6, true, "ABABAB"},
      {"expected ends on a string's last byte", {256, 65, 66, 258, 260, 257}, 7, true, "ABABABA"},
      {"expected one byte", {256, 65, 66, 257}, 1, true, "A"},
      {"clear resets the table", {256, 65, 66, 258, 256, 67, 68, 258, 257}, 16, true, "ABABCDCD"},
      {"entry undefined after a clear", {256, 65, 66, 258, 256, 67, 259}, 16, false, "ABABC"},
      {"no end code", {256, 65, 66}, 8, false, "AB"},
      {"data runs on past expected", {256, 65, 66, 67, 68, 69}, 3, true, "ABC"},
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes stream = testing::WriteLzwCodes(c.codes);
    const LzwRun run = RunLzw(stream, c.expected);
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(run.output, Expect(FromString(c.written), c.expected));
    EXPECT_TRUE(run.guardsIntact);
    const LzwRun ref = RunReference(stream, c.expected, stream.size());
    EXPECT_EQ(ref.result, c.result);
    EXPECT_EQ(ref.output, run.output);
  }
}

TEST(LzwDecoder, ExpectedZeroReadsAndWritesNothing) {
  std::uint8_t scratch[1];  // too small to be touched safely: nothing may use it
  EXPECT_TRUE(DecodeLzwStrip(nullptr, nullptr, 100, 0, scratch));
}

TEST(LzwDecoder, InputTooShortForOneCode) {
  for (const Bytes& input : {Bytes{}, Bytes{0x80}}) {
    const LzwRun run = RunLzw(input, 4);
    EXPECT_FALSE(run.result);
    EXPECT_EQ(run.output, Expect({}, 4));
  }
}

// The 9-bit codes 256, 65, 257 take 27 bits: the end code's last bit is in byte 3, so four bytes
// are enough and three are not, whatever the padding bits hold.
TEST(LzwDecoder, CodeReadableExactlyWhenItsLastByteIsPresent) {
  Bytes stream = testing::WriteLzwCodes({256, 65, 257});
  ASSERT_EQ(stream.size(), 4u);
  stream[3] |= 0x1F;  // padding after the end code
  EXPECT_TRUE(RunLzw(stream, 4, 4).result);
  const LzwRun cut = RunLzw(stream, 4, 3);
  EXPECT_FALSE(cut.result);
  EXPECT_EQ(cut.output, Expect(FromString("A"), 4));
}

// After a clear, code k (k >= 2) is read while nextCode is 256 + k. Streams of n single bytes
// followed by code 258 (the first two bytes) put that code on either side of each width change:
// read with the wrong width it would decode as something else.
TEST(LzwDecoder, WidthGrowsOneCodeEarly) {
  for (std::uint32_t boundary : {511u, 1023u, 2047u}) {
    for (std::uint32_t position = boundary - 258; position <= boundary - 254; ++position) {
      SCOPED_TRACE("code 258 at position " + std::to_string(position));
      std::vector<std::uint32_t> codes{256};
      Bytes plain;
      for (std::uint32_t i = 1; i < position; ++i) {
        codes.push_back(i * 7 % 256);
        plain.push_back(static_cast<std::uint8_t>(i * 7 % 256));
      }
      codes.push_back(258);
      plain.push_back(plain[0]);
      plain.push_back(plain[1]);
      codes.push_back(257);
      const Bytes stream = testing::WriteLzwCodes(codes);
      const auto size = static_cast<std::uint32_t>(plain.size() + 5);
      const LzwRun run = RunLzw(stream, size);
      EXPECT_TRUE(run.result);
      EXPECT_EQ(run.output, Expect(plain, size));
    }
  }
}

Bytes RandomBytes(std::size_t size, unsigned alphabet, std::uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random() % alphabet);
  return bytes;
}

// Without a clear the table fills at entry 4095 and stays full: later 12-bit codes decode from
// it and add nothing. A clear then brings back 9-bit codes and entries from 258.
TEST(LzwDecoder, FullTableThenClear) {
  const Bytes first = RandomBytes(40000, 256, 1);
  const Bytes second = RandomBytes(3000, 4, 2);
  std::vector<std::uint32_t> codes =
      testing::LzwCompress(first, {.clearFirst = true, .clearWhenFull = false, .endCode = false});
  ASSERT_GT(codes.size(), 4000u + 3838u);  // thousands of codes after the table filled
  const std::vector<std::uint32_t> more = testing::LzwCompress(second);
  codes.insert(codes.end(), more.begin(), more.end());
  Bytes plain = first;
  plain.insert(plain.end(), second.begin(), second.end());

  const Bytes stream = testing::WriteLzwCodes(codes);
  const auto size = static_cast<std::uint32_t>(plain.size());
  const LzwRun run = RunLzw(stream, size);
  EXPECT_TRUE(run.result);
  EXPECT_EQ(run.output, plain);
  EXPECT_TRUE(run.guardsIntact);
}

TEST(LzwDecoder, RoundTripsWithClearsWhenFull) {
  for (unsigned alphabet : {1u, 2u, 16u, 256u}) {
    SCOPED_TRACE("alphabet " + std::to_string(alphabet));
    const Bytes plain = RandomBytes(60000, alphabet, alphabet);
    const Bytes stream = testing::WriteLzwCodes(testing::LzwCompress(plain));
    const LzwRun run = RunLzw(stream, static_cast<std::uint32_t>(plain.size()));
    EXPECT_TRUE(run.result);
    EXPECT_EQ(run.output, plain);
  }
}

// A strip of 16-byte chunks with more input than the cache holds (a one-strip image's) takes the
// build of the loops that asks for the input ahead: it decodes as the reference decoder does, whole, cut
// short and stopped by the expected count, and in pieces of a band's size as in one call.
TEST(LzwDecoder, StripsTooLargeForTheCache) {
  const Bytes plain = RandomBytes(4'400'000, 256, 31);  // noise, which LZW makes larger
  const Bytes stream = testing::WriteLzwCodes(testing::LzwCompress(plain));
  const auto size = static_cast<std::uint32_t>(plain.size());
  ASSERT_TRUE(LzwPrefetchesInput(static_cast<std::uint32_t>(stream.size())));
  ASSERT_EQ(LzwChunkBytes(size, static_cast<std::uint32_t>(stream.size())), 16u);
  ASSERT_TRUE(LzwShortStrings(size, static_cast<std::uint32_t>(stream.size())));
  for (const std::size_t cut : {stream.size(), stream.size() - 70001}) {
    for (const std::uint32_t expected : {size, size / 2 + 7}) {
      SCOPED_TRACE("input " + std::to_string(cut) + ", expected " + std::to_string(expected));
      const LzwRun run = RunLzw(stream, expected, cut);
      const LzwRun ref = RunReference(stream, expected, cut);
      ASSERT_EQ(run.result, ref.result);
      ASSERT_EQ(run.output, ref.output);
      ASSERT_TRUE(run.guardsIntact);
    }
  }
  ExactInput exact(stream);
  std::vector<std::uint8_t> scratch(kLzwScratchBytes);
  Bytes pieces(size);
  constexpr std::uint32_t kBandBytes = 16 * 3840 * 3;  // a band of a 4K RGB8 image
  LzwCursor cursor;
  while (cursor.progress == LzwProgress::kGoesOn) {
    DecodeLzwPiece(exact.data(), pieces.data(), exact.size(), size, scratch.data(), cursor,
                   cursor.written + kBandBytes);
  }
  EXPECT_EQ(cursor.progress, LzwProgress::kDone);
  EXPECT_EQ(pieces, plain);
}

// Cut after every byte, a stream stops cleanly, reads nothing past the cut (the input ends its
// allocation) and writes what the reference decoder writes: a prefix of the full result. The
// result is false unless the cut stream still reaches the expected count (it may lack only its
// end code).
TEST(LzwDecoder, EveryPrefixOfAStream) {
  Bytes plain = RandomBytes(3000, 3, 5);
  const Bytes stream = testing::WriteLzwCodes(testing::LzwCompress(plain));
  const auto size = static_cast<std::uint32_t>(plain.size());
  std::size_t lastWritten = 0;
  for (std::size_t cut = 0; cut < stream.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const LzwRun run = RunLzw(stream, size, cut);
    const LzwRun ref = RunReference(stream, size, cut);
    ASSERT_EQ(run.result, ref.result);
    ASSERT_EQ(run.output, ref.output);
    ASSERT_TRUE(run.guardsIntact);
    // The plain bytes are 0 to 2, never the fill, so the first fill byte ends what was written.
    const auto firstFill = std::find(run.output.begin(), run.output.end(), kFill);
    const auto written = static_cast<std::size_t>(firstFill - run.output.begin());
    ASSERT_TRUE(std::equal(run.output.begin(), firstFill, plain.begin()));
    ASSERT_TRUE(
        std::all_of(firstFill, run.output.end(), [](std::uint8_t b) { return b == kFill; }));
    ASSERT_EQ(run.result, written == size);
    ASSERT_GE(written, lastWritten);
    lastWritten = written;
  }
  EXPECT_TRUE(RunLzw(stream, size).result);
}

// A strip of more than 2^31 bits (256 MiB): a bit position kept in 32 signed bits would
// overflow before the last codes. Eight clear codes fill nine bytes exactly, so the strip is
// clear codes up to past that mark, then 65 and the end code.
TEST(LzwDecoder, StripLongerThanTwoToThe31Bits) {
  const Bytes clears = testing::WriteLzwCodes(std::vector<std::uint32_t>(8, 256));
  ASSERT_EQ(clears.size(), 9u);
  const std::size_t groups = (std::size_t{1} << 31) / 72 + 1000;
  Bytes stream(groups * 9);
  std::copy(clears.begin(), clears.end(), stream.begin());
  for (std::size_t filled = 9; filled < stream.size(); filled *= 2) {
    std::copy_n(stream.begin(), std::min(filled, stream.size() - filled),
                stream.begin() + static_cast<std::ptrdiff_t>(filled));
  }
  const Bytes tail = testing::WriteLzwCodes({65, 66, 257});
  stream.insert(stream.end(), tail.begin(), tail.end());
  ASSERT_GT(stream.size() * 8, std::size_t{1} << 31);

  std::vector<std::uint8_t> scratch(kLzwScratchBytes);
  Bytes output(4, kFill);
  EXPECT_TRUE(DecodeLzwStrip(stream.data(), output.data(),
                             static_cast<std::uint32_t>(stream.size()), 4, scratch.data()));
  EXPECT_EQ(output, Expect(FromString("AB"), 4));
}

// One repeated byte makes strings of length 1, 2, 3, ...: every expected count from 1 on ends
// inside or at the end of a string of another length, and exactly that many bytes are written.
TEST(LzwDecoder, ExpectedEndsInStringsOfEveryLength) {
  const Bytes plain(5000, 0x33);
  const Bytes stream = testing::WriteLzwCodes(testing::LzwCompress(plain));
  for (std::uint32_t expected = 1; expected <= 300; ++expected) {
    SCOPED_TRACE("expected " + std::to_string(expected));
    const LzwRun run = RunLzw(stream, expected);
    ASSERT_TRUE(run.result);
    ASSERT_EQ(run.output, Bytes(expected, 0x33));
    ASSERT_TRUE(run.guardsIntact);
  }
  const LzwRun whole = RunLzw(stream, 5000 + 7);
  EXPECT_TRUE(whole.result);
  EXPECT_EQ(whole.output, Expect(plain, 5000 + 7));
}

// A code from nextCode on, in the middle of a long run of single bytes at each width, after a
// table whose entries up to 4095 were all two-byte strings: left there by an earlier table of the
// same strip (before a clear) or by an earlier call through the same scratch. Only nextCode
// itself is a string (the previous one and its first byte); a code past it is bad however the
// scratch looks, and the output stops where the reference decoder's does.
TEST(LzwDecoder, CodesFromNextCodeOnWithAFullTableBefore) {
  std::vector<std::uint32_t> fullTable{256};  // single bytes until entry 4095 is defined
  for (std::uint32_t i = 0; i < 3839; ++i) fullTable.push_back(i * 11 % 256);
  // 514: among the first 10-bit codes, which the 9-bit ones leave to the reset.
  for (const std::uint32_t nextCode : {400u, 514u, 800u, 1500u, 3000u}) {
    const unsigned width = testing::LzwWidthFor(nextCode);
    for (const std::uint32_t code : {nextCode, nextCode + 1, (1u << width) - 1}) {
      for (const bool sameStrip : {true, false}) {
        SCOPED_TRACE("code " + std::to_string(code) + " at nextCode " + std::to_string(nextCode) +
                     (sameStrip ? ", earlier table before a clear" : ", earlier call"));
        std::vector<std::uint32_t> codes = sameStrip ? fullTable : std::vector<std::uint32_t>{};
        codes.push_back(256);
        // Codes at positions 1 to nextCode - 257 after the clear, then `code`.
        for (std::uint32_t i = 1; i <= nextCode - 257; ++i) codes.push_back(i * 13 % 256);
        codes.push_back(code);
        for (std::uint32_t i = 0; i < 200; ++i) codes.push_back(i * 17 % 256);
        codes.push_back(257);
        const Bytes stream = testing::WriteLzwCodes(codes);
        const auto size = static_cast<std::uint32_t>(codes.size() + 1);

        std::vector<std::uint8_t> scratch(kLzwScratchBytes, 0xCD);
        if (!sameStrip) {
          std::vector<std::uint32_t> earlier = fullTable;
          earlier.push_back(257);
          const Bytes earlierStream = testing::WriteLzwCodes(earlier);
          Bytes earlierOutput(earlier.size());
          ASSERT_TRUE(DecodeLzwStrip(earlierStream.data(), earlierOutput.data(),
                                     static_cast<std::uint32_t>(earlierStream.size()),
                                     static_cast<std::uint32_t>(earlierOutput.size()),
                                     scratch.data()));
        }
        ExactInput exact(stream);
        GuardedOutput output(size, kFill);
        std::uint32_t written = 0;
        const bool result = DecodeLzwStrip(exact.data(), output.data(), exact.size(), size,
                                           scratch.data(), &written);
        output.PutBack(written, kLzwTailBytes);
        const LzwRun ref = RunReference(stream, size, stream.size());
        EXPECT_EQ(result, code == nextCode);
        EXPECT_EQ(result, ref.result);
        EXPECT_EQ(output.contents(), ref.output);
        EXPECT_TRUE(output.GuardsIntact());
      }
    }
  }
}

// The scratch is the caller's: a decoder may not depend on what an earlier call left there.
TEST(LzwDecoder, IndependentOfScratchContents) {
  const Bytes plain = RandomBytes(20000, 8, 9);
  const Bytes stream = testing::WriteLzwCodes(testing::LzwCompress(plain));
  for (const std::uint8_t fill : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0x5A}}) {
    std::vector<std::uint8_t> scratch(kLzwScratchBytes, fill);
    Bytes output(plain.size());
    EXPECT_TRUE(DecodeLzwStrip(stream.data(), output.data(),
                               static_cast<std::uint32_t>(stream.size()),
                               static_cast<std::uint32_t>(output.size()), scratch.data()));
    EXPECT_EQ(output, plain);
  }
}

}  // namespace
}  // namespace corvelle::codecs
