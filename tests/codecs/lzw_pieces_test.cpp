// DecodeLzwPiece and SlideLzwOutput: a strip decoded in pieces of random sizes, pausing at counts
// and at clear codes, its output slid on between pieces, gives the bytes, the result and the
// count of one DecodeLzwStrip call, on compressed data and on random code streams (bad codes,
// end codes, clear codes, a full table, cut input, expected counts that cut a string). The
// output starts out as random bytes, so a byte written ahead and not put back, a string cut at a
// pause, or a table string left pointing at bytes that slid away, shows.
#include <gtest/gtest.h>

#include <algorithm>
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

// Valid codes: bytes and table codes up to nextCode (the string being defined included), now
// and then a clear; with `stops`, rarely an end code or a code above nextCode.
std::vector<std::uint32_t> RandomCodes(std::mt19937& random, std::size_t count, bool stops) {
  std::vector<std::uint32_t> codes{256};
  std::uint32_t position = 0;  // as WriteLzwCodes counts: codes since the last clear
  while (codes.size() < count) {
    ++position;
    const std::uint32_t nextCode = std::min<std::uint32_t>(256 + position, 4096);
    const auto pick = static_cast<std::uint32_t>(random() % (stops ? 20000 : 4000));
    std::uint32_t code;
    if (pick == 0) {
      code = 256;
    } else if (pick == 1 && stops) {
      code = 257;
    } else if (pick == 2 && stops && position > 1 && nextCode < 4095) {
      code = nextCode + 1;
    } else if (position == 1 || pick % 2 == 0 || nextCode == 258) {
      code = random() % 256;
    } else {
      // 258 to nextCode; below it when the table is full.
      const std::uint32_t top = std::min<std::uint32_t>(nextCode, 4095);
      code = 258 + static_cast<std::uint32_t>(random() % (top - 257));
    }
    codes.push_back(code);
    if (code == 256) position = 0;
  }
  return codes;
}

Bytes FormerContents(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  return testing::RandomBytes(random, size, 256);
}

struct Whole {
  bool result;
  std::uint32_t written;
  Bytes output;
};

Whole DecodeWhole(const ExactInput& input, std::uint32_t expected) {
  GuardedOutput output(FormerContents(expected, expected));
  std::vector<std::uint8_t> scratch(kLzwScratchBytes);
  Whole whole{};
  whole.result = DecodeLzwStrip(input.data(), output.data(), input.size(), expected, scratch.data(),
                                &whole.written);
  output.PutBack(whole.written,
                 kLzwTailBytes);  // the bytes past those decoded that may hold anything
  EXPECT_TRUE(output.GuardsIntact());
  whole.output = output.contents();
  return whole;
}

struct Schedule {
  std::uint32_t maxStep;  // each piece pauses 1 to maxStep bytes past the last
  unsigned clearShare;    // it pauses at a clear with probability clearShare / 4, else at a count
  // After a pause at a clear, the bytes it allows the caller to change (those before its
  // `until`) are overwritten.
  bool scribble;
  // After each pause the output slides on to a random point up to `until`.
  bool slide;
};

// Pieces until decoding ends. After each one the strip's bytes decoded match the one call and a
// piece changes no byte of the buffer past them but the kLzwTailBytes after them; whatever the
// caller may overwrite or slide away is kept aside, checked, and the strip put together from it at
// the end.
void CheckPieces(const ExactInput& input, std::uint32_t expected, const Whole& whole,
                 std::mt19937& random, const Schedule& schedule, std::uint32_t& slid) {
  GuardedOutput output(FormerContents(expected, expected));
  std::vector<std::uint8_t> scratch(kLzwScratchBytes);
  LzwCursor cursor;
  Bytes strip(expected);         // the strip's bytes, as far as they have been decoded
  std::uint32_t changeable = 0;  // strip bytes before this were overwritten in the buffer
  for (int pieces = 0; cursor.progress == LzwProgress::kGoesOn; ++pieces) {
    ASSERT_LT(pieces, 10'000'000);
    const bool atClear = random() % 4 < schedule.clearShare;
    const auto until = cursor.written + 1 + static_cast<std::uint32_t>(random() % schedule.maxStep);
    const Bytes before = output.contents();
    const std::uint32_t writtenBefore = cursor.written;
    DecodeLzwPiece(input.data(), output.data(), input.size(), expected, scratch.data(), cursor,
                   until, atClear ? LzwPause::kAtClear : LzwPause::kAtCount);
    const std::uint32_t shift = cursor.shift;
    ASSERT_LE(cursor.written, expected);
    // The kLzwTailBytes past the bytes decoded may hold anything: put back as they were, so that
    // the rest of the buffer is compared whole. (The decoder never reads them.)
    {
      const std::size_t from = cursor.written - shift;
      const std::size_t count = std::min<std::size_t>(kLzwTailBytes, before.size() - from);
      std::copy_n(before.begin() + static_cast<std::ptrdiff_t>(from), count, output.data() + from);
    }
    const Bytes now = output.contents();
    ASSERT_GE(cursor.written, writtenBefore);
    const std::uint32_t checked = std::max(changeable, shift);
    ASSERT_TRUE(std::equal(now.begin() + (checked - shift), now.begin() + (cursor.written - shift),
                           whole.output.begin() + checked));
    ASSERT_TRUE(std::equal(now.begin() + (cursor.written - shift), now.end(),
                           before.begin() + (cursor.written - shift)));
    std::copy(now.begin() + (checked - shift), now.begin() + (cursor.written - shift),
              strip.begin() + checked);
    if (cursor.progress != LzwProgress::kGoesOn) break;
    if (!atClear) {
      ASSERT_GE(cursor.written, std::min(until, expected));
    }
    if (atClear && schedule.scribble) {
      changeable = std::max(changeable, std::min(until, cursor.written));
      if (changeable > shift) std::fill_n(output.data(), changeable - shift, std::uint8_t{0x5A});
    }
    if (schedule.slide) {
      const std::uint32_t from = shift + static_cast<std::uint32_t>(random() % (until - shift + 1));
      SlideLzwOutput(cursor, output.data(), scratch.data(), from);
      ASSERT_GE(cursor.shift, shift);
      ASSERT_LE(cursor.shift, std::min(from, cursor.written));
      slid += cursor.shift - shift;
      // The bytes that stay moved to the buffer's start; the rest of the buffer is as it was.
      const std::uint32_t kept = std::max(changeable, cursor.shift);
      const Bytes moved = output.contents();
      ASSERT_TRUE(std::equal(moved.begin() + (kept - cursor.shift),
                             moved.begin() + (cursor.written - cursor.shift),
                             strip.begin() + kept));
    }
  }
  EXPECT_TRUE(output.GuardsIntact());
  EXPECT_EQ(cursor.progress == LzwProgress::kDone, whole.result);
  EXPECT_EQ(cursor.written, whole.written);
  EXPECT_TRUE(std::equal(strip.begin(), strip.begin() + cursor.written, whole.output.begin()));
  if (!schedule.slide) {
    // Without slides the buffer is the strip's: past the bytes decoded, as it was.
    const Bytes last = output.contents();
    EXPECT_TRUE(
        std::equal(last.begin() + changeable, last.end(), whole.output.begin() + changeable));
  }
}

struct Stream {
  std::string name;
  Bytes bytes;
};

TEST(LzwPieces, GiveTheBytesResultAndCountOfOneCall) {
  std::mt19937 random(17);
  std::vector<Stream> streams;
  auto add = [&](std::string name, const std::vector<std::uint32_t>& codes) {
    streams.push_back({std::move(name), testing::WriteLzwCodes(codes)});
  };
  add("short strings", testing::LzwCompress(testing::RandomBytes(random, 30000, 3)));
  add("incompressible bytes", testing::LzwCompress(testing::RandomBytes(random, 20000, 256)));
  add("runs", testing::LzwCompress(testing::RandomByteRuns(random, 30000, 60)));
  add("full table, no clear", testing::LzwCompress(testing::RandomBytes(random, 30000, 6),
                                                   {.clearWhenFull = false, .endCode = false}));
  add("random codes", RandomCodes(random, 12000, false));
  add("random codes with stops", RandomCodes(random, 12000, true));
  add("random codes with stops 2", RandomCodes(random, 12000, true));
  const Schedule schedules[] = {
      {40, 1, false, false},  {3000, 2, false, false}, {3000, 4, true, false},
      {3000, 0, false, true}, {3000, 4, true, true},
  };
  std::uint32_t slid = 0;
  for (const Stream& stream : streams) {
    // The count the stream decodes to, from one call with room to spare.
    const ExactInput full(stream.bytes);
    const std::uint32_t size = DecodeWhole(full, 400000).written;
    for (const std::size_t cut : {stream.bytes.size(), stream.bytes.size() * 2 / 3}) {
      const ExactInput input(stream.bytes, cut);
      for (const std::uint32_t expected : {size, size - 1, size / 2 + 3, size + 10}) {
        if (expected == 0 || expected > size + 10) continue;
        SCOPED_TRACE(stream.name + ", cut at " + std::to_string(cut) + ", expected " +
                     std::to_string(expected));
        const Whole whole = DecodeWhole(input, expected);
        for (const Schedule& schedule : schedules) {
          CheckPieces(input, expected, whole, random, schedule, slid);
        }
      }
    }
  }
  EXPECT_GT(slid, 0u);  // the slides above moved the output, not only nothing
}

}  // namespace
}  // namespace corvelle::codecs
