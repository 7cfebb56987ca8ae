// DecodeLzwPiece: a strip decoded in pieces of random sizes, pausing at counts and at clear
// codes, gives the bytes, the result and the count of one DecodeLzwStrip call, on compressed
// data and on random code streams (bad codes, end codes, clear codes, a full table, cut input,
// expected counts that cut a string). The output starts out as random bytes, so a byte written
// ahead and not put back, or a string cut at a pause, shows.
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

Bytes Random(std::mt19937& random, std::size_t size, unsigned alphabet) {
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random() % alphabet);
  return bytes;
}

// Runs of one byte, of random lengths: long strings and codes equal to nextCode.
Bytes Runs(std::mt19937& random, std::size_t size) {
  Bytes bytes;
  while (bytes.size() < size) {
    bytes.insert(bytes.end(), 1 + random() % 60, static_cast<std::uint8_t>(random()));
  }
  bytes.resize(size);
  return bytes;
}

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
  return Random(random, size, 256);
}

struct Whole {
  bool result;
  std::uint32_t written;
  Bytes output;
};

Whole DecodeWhole(const ExactInput& input, std::uint32_t expected, std::uint32_t pixelBytes) {
  GuardedOutput output(FormerContents(expected, expected));
  std::vector<std::uint8_t> scratch(kLzwScratchBytes);
  Whole whole{};
  whole.result = DecodeLzwStrip(input.data(), output.data(), input.size(), expected, scratch.data(),
                                &whole.written, pixelBytes);
  EXPECT_TRUE(output.GuardsIntact());
  whole.output = output.contents();
  return whole;
}

// Pieces until decoding ends, each pausing `kAtClear` with probability clearShare / 4, at a
// count from 1 to maxStep bytes past the last; after each pause the bytes already decoded match
// the one call and those past them still hold the former contents. With `scribble`, whatever a
// pause at a clear allows the caller to change (the bytes before its `until`) is overwritten,
// and only the bytes from the last such `until` on are compared at the end.
void CheckPieces(const ExactInput& input, std::uint32_t expected, std::uint32_t pixelBytes,
                 const Whole& whole, std::mt19937& random, std::uint32_t maxStep,
                 unsigned clearShare, bool scribble) {
  const Bytes former = FormerContents(expected, expected);
  GuardedOutput output(former);
  std::vector<std::uint8_t> scratch(kLzwScratchBytes);
  LzwCursor cursor;
  std::uint32_t changeable = 0;  // output[0, changeable) the caller was allowed to change
  for (int pieces = 0; cursor.progress == LzwProgress::kGoesOn; ++pieces) {
    ASSERT_LT(pieces, 10'000'000);
    const bool atClear = random() % 4 < clearShare;
    const auto until = cursor.written + 1 + static_cast<std::uint32_t>(random() % maxStep);
    DecodeLzwPiece(input.data(), output.data(), input.size(), expected, scratch.data(), cursor,
                   until, atClear ? LzwPause::kAtClear : LzwPause::kAtCount, pixelBytes);
    const Bytes now = output.contents();
    ASSERT_LE(cursor.written, expected);
    ASSERT_TRUE(std::equal(now.begin() + changeable, now.begin() + cursor.written,
                           whole.output.begin() + changeable));
    ASSERT_TRUE(
        std::equal(now.begin() + cursor.written, now.end(), former.begin() + cursor.written));
    if (cursor.progress != LzwProgress::kGoesOn) break;
    if (!atClear) {
      ASSERT_GE(cursor.written, std::min(until, expected));
    }
    if (atClear && scribble) {
      changeable = std::max(changeable, std::min(until, cursor.written));
      std::fill_n(output.data(), changeable, std::uint8_t{0x5A});
    }
  }
  EXPECT_TRUE(output.GuardsIntact());
  EXPECT_EQ(cursor.progress == LzwProgress::kDone, whole.result);
  EXPECT_EQ(cursor.written, whole.written);
  const Bytes last = output.contents();
  EXPECT_TRUE(std::equal(last.begin() + changeable, last.end(), whole.output.begin() + changeable));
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
  add("short strings", testing::LzwCompress(Random(random, 30000, 3)));
  add("incompressible bytes", testing::LzwCompress(Random(random, 20000, 256)));
  add("runs", testing::LzwCompress(Runs(random, 30000)));
  add("full table, no clear",
      testing::LzwCompress(Random(random, 30000, 6), {.clearWhenFull = false, .endCode = false}));
  add("random codes", RandomCodes(random, 12000, false));
  add("random codes with stops", RandomCodes(random, 12000, true));
  add("random codes with stops 2", RandomCodes(random, 12000, true));
  for (const Stream& stream : streams) {
    // The count the stream decodes to, from one call with room to spare.
    const ExactInput full(stream.bytes);
    const std::uint32_t size = DecodeWhole(full, 400000, 0).written;
    for (const std::size_t cut : {stream.bytes.size(), stream.bytes.size() * 2 / 3}) {
      const ExactInput input(stream.bytes, cut);
      for (const std::uint32_t expected : {size, size - 1, size / 2 + 3, size + 10}) {
        if (expected == 0 || expected > size + 10) continue;
        for (const std::uint32_t pixelBytes : {0u, 1u}) {
          SCOPED_TRACE(stream.name + ", cut at " + std::to_string(cut) + ", expected " +
                       std::to_string(expected) + ", pixel bytes " + std::to_string(pixelBytes));
          const Whole whole = DecodeWhole(input, expected, pixelBytes);
          CheckPieces(input, expected, pixelBytes, whole, random, 40, 1, false);
          CheckPieces(input, expected, pixelBytes, whole, random, 3000, 2, false);
          CheckPieces(input, expected, pixelBytes, whole, random, 3000, 4, true);
        }
      }
    }
  }
}

}  // namespace
}  // namespace corvelle::codecs
