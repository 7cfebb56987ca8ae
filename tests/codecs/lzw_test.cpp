// LzwStripDecoder over whole strips: code tables, the early-change widths, a full table,
// stopping points, and agreement with the plain reference decoder on every prefix of a stream.
#include <gtest/gtest.h>

#include <memory>
#include <random>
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

// The output buffer starts out as this; the decoder writes or clears every byte of it.
constexpr std::uint8_t kFill = 0xEE;

struct LzwRun {
  StripStatus status;
  Bytes output;  // the whole output buffer after the call
  bool guardsIntact;
};

LzwRun RunLzw(LzwStripDecoder& decoder, const Bytes& input, std::uint32_t expected,
              std::size_t inputCount) {
  ExactInput exact(input, inputCount);
  GuardedOutput output(expected, kFill);
  const StripStatus status =
      testing::DecodeLzwWhole(decoder, exact.data(), exact.size(), output.data(), expected);
  return {status, output.contents(), output.GuardsIntact()};
}
LzwRun RunLzw(const Bytes& input, std::uint32_t expected, std::size_t inputCount) {
  auto decoder = std::make_unique<LzwStripDecoder>();
  return RunLzw(*decoder, input, expected, inputCount);
}
LzwRun RunLzw(const Bytes& input, std::uint32_t expected) {
  return RunLzw(input, expected, input.size());
}

testing::ReferenceLzw RunReference(const Bytes& input, std::uint32_t expected,
                                   std::size_t inputCount) {
  ExactInput exact(input, inputCount);
  return testing::DecodeReferenceLzw(exact.data(), exact.size(), expected);
}

// The buffer as it must look: `written` bytes at the start, cleared bytes after them.
Bytes Expect(const Bytes& written, std::size_t expected) {
  Bytes all(expected, 0);
  std::copy(written.begin(), written.end(), all.begin());
  return all;
}

Bytes FromString(const std::string& text) { return Bytes(text.begin(), text.end()); }

struct CodeCase {
  const char* name;
  std::vector<std::uint32_t> codes;
  std::uint32_t expected;
  bool result;          // the reference decoder's
  StripStatus status;   // the strip decoder's
  std::string written;
};

TEST(LzwDecoder, CodeSequences) {
  constexpr StripStatus kEnded = StripStatus::kEnded;
  constexpr StripStatus kRows = StripStatus::kRowsDone;
  constexpr StripStatus kFailed = StripStatus::kFailed;
  const CodeCase cases[] = {
      {"code equal to nextCode repeats the previous string",
       {256, 7, 258, 8, 257},
       10,
       true,
       kEnded,
       "\x07\x07\x07\x08"},
      {"clear codes in a row", {256, 256, 256, 65, 257}, 4, true, kEnded, "A"},
      {"no leading clear", {65, 66, 257}, 4, true, kEnded, "AB"},
      {"first code is the end code", {256, 257}, 4, true, kEnded, ""},
      {"end code as the very first code", {257}, 4, true, kEnded, ""},
      {"first code 258 after a clear", {256, 258}, 4, false, kFailed, ""},
      {"first code 258 after a clear mid-stream", {256, 65, 256, 258}, 4, false, kFailed, "A"},
      {"first code above 258 at the start", {300, 257}, 4, false, kFailed, ""},
      {"code nextCode + 1", {256, 65, 259}, 4, false, kFailed, "A"},
      {"code far above nextCode", {256, 65, 66, 511}, 8, false, kFailed, "AB"},
      {"strings from entries 258 and 260", {256, 65, 66, 258, 260, 257}, 10, true, kEnded,
       "ABABABA"},
      {"expected ends inside a table string", {256, 65, 66, 258, 260, 257}, 4, true, kRows,
       "ABAB"},
      {"expected ends inside a nextCode string", {256, 65, 66, 258, 260, 257}, 6, true, kRows,
       "ABABAB"},
      {"expected ends on a string's last byte", {256, 65, 66, 258, 260, 257}, 7, true, kRows,
       "ABABABA"},
      {"expected one byte", {256, 65, 66, 257}, 1, true, kRows, "A"},
      {"clear resets the table", {256, 65, 66, 258, 256, 67, 68, 258, 257}, 16, true, kEnded,
       "ABABCDCD"},
      {"entry undefined after a clear", {256, 65, 66, 258, 256, 67, 259}, 16, false, kFailed,
       "ABABC"},
      {"no end code", {256, 65, 66}, 8, false, kEnded, "AB"},
      {"data runs on past expected", {256, 65, 66, 67, 68, 69}, 3, true, kRows, "ABC"},
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes stream = testing::WriteLzwCodes(c.codes);
    const LzwRun run = RunLzw(stream, c.expected);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.output, Expect(FromString(c.written), c.expected));
    EXPECT_TRUE(run.guardsIntact);
    const testing::ReferenceLzw ref = RunReference(stream, c.expected, stream.size());
    EXPECT_EQ(ref.result, c.result);
    EXPECT_EQ(ref.bytes, run.output);
  }
}

// A strip of no rows reads nothing of what it is fed, and writes nothing.
TEST(LzwDecoder, NoRowsReadsAndWritesNothing) {
  auto decoder = std::make_unique<LzwStripDecoder>();
  decoder->Begin(1, 0, 1);
  decoder->Feed(nullptr, 100, true);
  EXPECT_NE(decoder->Decode(nullptr, 0), StripStatus::kFailed);
}

TEST(LzwDecoder, InputTooShortForOneCode) {
  for (const Bytes& input : {Bytes{}, Bytes{0x80}}) {
    const LzwRun run = RunLzw(input, 4);
    EXPECT_EQ(run.status, StripStatus::kEnded);
    EXPECT_EQ(run.output, Expect({}, 4));
  }
}

// The 9-bit codes 256, 65, 66 take 27 bits: the last code's last bit is in byte 3, so four
// bytes are enough to give both rows and three are not, whatever the padding bits hold.
TEST(LzwDecoder, CodeReadableExactlyWhenItsLastByteIsPresent) {
  Bytes stream = testing::WriteLzwCodes({256, 65, 66});
  ASSERT_EQ(stream.size(), 4u);
  stream[3] |= 0x1F;  // padding after the last code
  const LzwRun whole = RunLzw(stream, 2, 4);
  EXPECT_EQ(whole.status, StripStatus::kRowsDone);
  EXPECT_EQ(whole.output, FromString("AB"));
  const LzwRun cut = RunLzw(stream, 2, 3);
  EXPECT_EQ(cut.status, StripStatus::kEnded);
  EXPECT_EQ(cut.output, Expect(FromString("A"), 2));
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
      EXPECT_EQ(run.status, StripStatus::kEnded);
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
  EXPECT_EQ(run.status, StripStatus::kRowsDone);
  EXPECT_EQ(run.output, plain);
  EXPECT_TRUE(run.guardsIntact);
}

TEST(LzwDecoder, RoundTripsWithClearsWhenFull) {
  for (unsigned alphabet : {1u, 2u, 16u, 256u}) {
    SCOPED_TRACE("alphabet " + std::to_string(alphabet));
    const Bytes plain = RandomBytes(60000, alphabet, alphabet);
    const Bytes stream = testing::WriteLzwCodes(testing::LzwCompress(plain));
    const LzwRun run = RunLzw(stream, static_cast<std::uint32_t>(plain.size()));
    EXPECT_EQ(run.status, StripStatus::kRowsDone);
    EXPECT_EQ(run.output, plain);
  }
}

// A strip of short strings that LZW made larger than its bytes (noise), as large as a one-strip
// image's: it decodes as the reference decoder does, whole, cut short and stopped by the
// expected count, and fed in the import's pieces and asked for bands of a 4K RGB8 image as in
// one call.
TEST(LzwDecoder, StripsTooLargeForTheCache) {
  const Bytes plain = RandomBytes(4'400'000, 256, 31);  // noise, which LZW makes larger
  const Bytes stream = testing::WriteLzwCodes(testing::LzwCompress(plain));
  const auto size = static_cast<std::uint32_t>(plain.size());
  ASSERT_TRUE(lzw::HasShortStrings(size, stream.size()));
  ASSERT_EQ(lzw::ShortChunkBytes(size, stream.size()), 16u);
  auto decoder = std::make_unique<LzwStripDecoder>();
  for (const std::size_t cut : {stream.size(), stream.size() - 70001}) {
    for (const std::uint32_t expected : {size, size / 2 + 7}) {
      SCOPED_TRACE("input " + std::to_string(cut) + ", expected " + std::to_string(expected));
      const LzwRun run = RunLzw(*decoder, stream, expected, cut);
      const testing::ReferenceLzw ref = RunReference(stream, expected, cut);
      ASSERT_TRUE(testing::StatusFitsResult(run.status, ref.result));
      ASSERT_EQ(run.output, ref.bytes);
      ASSERT_TRUE(run.guardsIntact);
    }
  }
  constexpr std::uint32_t kRowBytes = 3840 * 3;  // a row of a 4K RGB8 image
  constexpr std::size_t kPieceBytes = 256 << 10;
  const std::uint32_t rows = (size + kRowBytes - 1) / kRowBytes;
  Bytes pieces(std::size_t{rows} * kRowBytes, 0x77);
  decoder->Begin(kRowBytes, rows, kRowBytes, stream.size());
  std::size_t fed = 0;
  StripStatus status = StripStatus::kRowsDone;
  for (std::uint32_t row = 0; row < rows; row += 16) {
    const std::uint32_t band = std::min<std::uint32_t>(16, rows - row);
    while ((status = decoder->Decode(pieces.data() + std::size_t{row} * kRowBytes, band)) ==
           StripStatus::kNeedsInput) {
      const std::size_t count = std::min(kPieceBytes, stream.size() - fed);
      decoder->Feed(stream.data() + fed, count, fed + count == stream.size());
      fed += count;
    }
    ASSERT_NE(status, StripStatus::kFailed);
  }
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), pieces.begin()));
  EXPECT_TRUE(std::all_of(pieces.begin() + size, pieces.end(), [](std::uint8_t b) { return b == 0; }));
}

// Cut after every byte, a stream stops cleanly, reads nothing past the cut (the input ends its
// allocation) and writes what the reference decoder writes: a prefix of the full result, the
// rest cleared. It gives all its rows only when the cut stream still reaches the expected count
// (it may lack only its end code), and otherwise ends with the input used up.
TEST(LzwDecoder, EveryPrefixOfAStream) {
  Bytes plain = RandomBytes(3000, 3, 5);
  const Bytes stream = testing::WriteLzwCodes(testing::LzwCompress(plain));
  const auto size = static_cast<std::uint32_t>(plain.size());
  auto decoder = std::make_unique<LzwStripDecoder>();
  std::size_t lastWritten = 0;
  for (std::size_t cut = 0; cut < stream.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const LzwRun run = RunLzw(*decoder, stream, size, cut);
    const testing::ReferenceLzw ref = RunReference(stream, size, cut);
    ASSERT_EQ(run.output, ref.bytes);
    ASSERT_TRUE(run.guardsIntact);
    const std::size_t written = ref.written;
    ASSERT_TRUE(std::equal(run.output.begin(), run.output.begin() + static_cast<std::ptrdiff_t>(written), plain.begin()));
    ASSERT_EQ(run.status, written == size ? StripStatus::kRowsDone : StripStatus::kEnded);
    ASSERT_EQ(ref.result, written == size);
    ASSERT_GE(written, lastWritten);
    lastWritten = written;
  }
  EXPECT_EQ(RunLzw(stream, size).status, StripStatus::kRowsDone);
  EXPECT_EQ(RunLzw(stream, size + 1).status, StripStatus::kEnded);  // at the end code
}

// A strip of more than 2^31 bits (256 MiB): a bit position kept in 32 signed bits would
// overflow before the last codes. Eight clear codes fill nine bytes exactly, so the strip is
// clear codes up to past that mark, then 65, 66 and the end code.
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

  auto decoder = std::make_unique<LzwStripDecoder>();
  Bytes output(4, kFill);
  EXPECT_EQ(testing::DecodeLzwWhole(*decoder, stream.data(), stream.size(), output.data(), 4),
            StripStatus::kEnded);
  EXPECT_EQ(output, Expect(FromString("AB"), 4));
}

// One repeated byte makes strings of length 1, 2, 3, ...: every expected count from 1 on ends
// inside or at the end of a string of another length, and exactly that many bytes are written.
TEST(LzwDecoder, ExpectedEndsInStringsOfEveryLength) {
  const Bytes plain(5000, 0x33);
  const Bytes stream = testing::WriteLzwCodes(testing::LzwCompress(plain));
  auto decoder = std::make_unique<LzwStripDecoder>();
  for (std::uint32_t expected = 1; expected <= 300; ++expected) {
    SCOPED_TRACE("expected " + std::to_string(expected));
    const LzwRun run = RunLzw(*decoder, stream, expected, stream.size());
    ASSERT_EQ(run.status, StripStatus::kRowsDone);
    ASSERT_EQ(run.output, Bytes(expected, 0x33));
    ASSERT_TRUE(run.guardsIntact);
  }
  const LzwRun whole = RunLzw(stream, 5000 + 7);
  EXPECT_EQ(whole.status, StripStatus::kEnded);
  EXPECT_EQ(whole.output, Expect(plain, 5000 + 7));
}

// A code from nextCode on, in the middle of a long run of single bytes at each width, after a
// table whose entries up to 4095 were all two-byte strings: left there by an earlier table of the
// same strip (before a clear) or by an earlier strip through the same decoder. Only nextCode
// itself is a string (the previous one and its first byte); a code past it is bad however the
// table looks, and the output stops where the reference decoder's does.
TEST(LzwDecoder, CodesFromNextCodeOnWithAFullTableBefore) {
  std::vector<std::uint32_t> fullTable{256};  // single bytes until entry 4095 is defined
  for (std::uint32_t i = 0; i < 3839; ++i) fullTable.push_back(i * 11 % 256);
  auto decoder = std::make_unique<LzwStripDecoder>();
  // 514: among the first 10-bit codes, which the 9-bit ones leave to the reset.
  for (const std::uint32_t nextCode : {400u, 514u, 800u, 1500u, 3000u}) {
    const unsigned width = testing::LzwWidthFor(nextCode);
    for (const std::uint32_t code : {nextCode, nextCode + 1, (1u << width) - 1}) {
      for (const bool sameStrip : {true, false}) {
        SCOPED_TRACE("code " + std::to_string(code) + " at nextCode " + std::to_string(nextCode) +
                     (sameStrip ? ", earlier table before a clear" : ", earlier strip"));
        std::vector<std::uint32_t> codes = sameStrip ? fullTable : std::vector<std::uint32_t>{};
        codes.push_back(256);
        // Codes at positions 1 to nextCode - 257 after the clear, then `code`.
        for (std::uint32_t i = 1; i <= nextCode - 257; ++i) codes.push_back(i * 13 % 256);
        codes.push_back(code);
        for (std::uint32_t i = 0; i < 200; ++i) codes.push_back(i * 17 % 256);
        codes.push_back(257);
        const Bytes stream = testing::WriteLzwCodes(codes);
        const auto size = static_cast<std::uint32_t>(codes.size() + 1);

        if (!sameStrip) {
          std::vector<std::uint32_t> earlier = fullTable;
          earlier.push_back(257);
          const Bytes earlierStream = testing::WriteLzwCodes(earlier);
          Bytes earlierOutput(earlier.size());
          ASSERT_EQ(testing::DecodeLzwWhole(*decoder, earlierStream.data(), earlierStream.size(),
                                            earlierOutput.data(),
                                            static_cast<std::uint32_t>(earlierOutput.size())),
                    StripStatus::kEnded);
        }
        const LzwRun run = RunLzw(*decoder, stream, size, stream.size());
        const testing::ReferenceLzw ref = RunReference(stream, size, stream.size());
        EXPECT_EQ(run.status, code == nextCode ? StripStatus::kEnded : StripStatus::kFailed);
        EXPECT_EQ(ref.result, code == nextCode);
        EXPECT_EQ(run.output, ref.bytes);
        EXPECT_TRUE(run.guardsIntact);
      }
    }
  }
}

// The decoder is reused for every strip of an import: what an earlier strip left in it (a full
// table, a window of other bytes, a failure, a strip cut short) changes nothing of the next.
TEST(LzwDecoder, IndependentOfEarlierStrips) {
  const Bytes plain = RandomBytes(20000, 8, 9);
  const Bytes stream = testing::WriteLzwCodes(testing::LzwCompress(plain));
  const Bytes noise = testing::WriteLzwCodes(
      testing::LzwCompress(RandomBytes(50000, 256, 3), {.clearWhenFull = false}));
  const Bytes bad = testing::WriteLzwCodes({256, 65, 66, 300});
  auto decoder = std::make_unique<LzwStripDecoder>();
  for (const Bytes* earlier : {&noise, &bad, &stream}) {
    Bytes out(30000);
    (void)testing::DecodeLzwWhole(*decoder, earlier->data(), earlier->size() / 2, out.data(),
                                  static_cast<std::uint32_t>(out.size()));
    const LzwRun run = RunLzw(*decoder, stream, static_cast<std::uint32_t>(plain.size()),
                              stream.size());
    EXPECT_EQ(run.status, StripStatus::kRowsDone);
    EXPECT_EQ(run.output, plain);
  }
}

}  // namespace
}  // namespace corvelle::codecs
