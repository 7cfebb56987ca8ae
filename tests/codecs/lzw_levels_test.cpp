// Each instruction-set level's LZW strip decoder builds against the portable ones in one
// process: strips of long strings (the only kind with a build per level) and of short, whole and
// cut short, in one call and fed in pieces, with and without clear codes when the table fills.
// CTest also runs all the codecs tests at each level through CORVELLE_SIMD.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codec_streams.h"
#include "codecs/lzw_strip_decoder.h"
#include "cpu/cpu.h"
#include "guarded_buffers.h"
#include "lzw_whole.h"

namespace corvelle::codecs {
namespace {

using testing::Bytes;
using testing::ExactInput;
using testing::GuardedOutput;

struct Decoded {
  StripStatus status;
  Bytes output;
  bool guardsIntact;
};

// The strip's `expected` bytes as one-byte rows, 1552 a call, fed whole (pieceBytes 0) or in
// pieces of pieceBytes.
Decoded DecodeOn(LzwStripDecoder& decoder, const Bytes& input, std::size_t inputCount,
                 std::uint32_t expected, std::uint32_t pieceBytes) {
  ExactInput exact(input, inputCount);
  GuardedOutput output(expected, 0x5A);
  if (pieceBytes == 0) {
    const StripStatus status =
        testing::DecodeLzwWhole(decoder, exact.data(), exact.size(), output.data(), expected);
    return {status, output.contents(), output.GuardsIntact()};
  }
  decoder.Begin(1, expected, 1, exact.size());
  std::size_t fed = 0;
  StripStatus status = StripStatus::kRowsDone;
  for (std::uint32_t done = 0; done < expected && status == StripStatus::kRowsDone;) {
    const std::uint32_t rows = std::min<std::uint32_t>(16 * 97, expected - done);
    while ((status = decoder.Decode(output.data() + done, rows)) == StripStatus::kNeedsInput) {
      const std::size_t count = std::min<std::size_t>(pieceBytes, exact.size() - fed);
      decoder.Feed(exact.data() + fed, count, fed + count == exact.size());
      fed += count;
    }
    done += rows;
  }
  return {status, output.contents(), output.GuardsIntact()};
}

TEST(LzwLevels, EveryLevelMatchesThePortableBuilds) {
  auto portable = std::make_unique<LzwStripDecoder>(cpu::SimdLevel::kBaseline);
  std::mt19937 random(29);
  // Runs of one byte, runs of short patterns, and rows that mostly repeat the row above (as in
  // graphics): strings of one to many chunks, many codes the string being defined, through
  // every code width.
  std::vector<Bytes> images;
  for (unsigned longest : {100u, 200u, 400u}) {
    images.push_back(testing::RandomByteRuns(random, 60000, longest));
  }
  Bytes stripes;
  while (stripes.size() < 50000) {
    const Bytes pattern = testing::RandomBytes(random, 1 + random() % 6, 256);
    for (auto n = random() % 300; n-- > 0;) {
      stripes.insert(stripes.end(), pattern.begin(), pattern.end());
    }
  }
  images.push_back(stripes);
  for (const std::size_t width : {97u, 300u, 1000u}) {
    Bytes rows = testing::RandomByteRuns(random, width, 50);
    while (rows.size() < 80000) {
      Bytes row(rows.end() - static_cast<std::ptrdiff_t>(width), rows.end());
      for (auto changes = random() % 3; changes-- > 0;) {
        const std::size_t at = random() % width;
        const std::size_t count = std::min<std::size_t>(1 + random() % 40, width - at);
        std::fill_n(row.begin() + static_cast<std::ptrdiff_t>(at), count,
                    static_cast<std::uint8_t>(random() % 4));
      }
      rows.insert(rows.end(), row.begin(), row.end());
    }
    images.push_back(rows);
  }
  for (const cpu::SimdLevel level : cpu::kSimdLevels) {
    if (level > cpu::SupportedSimdLevel()) {
      std::printf("level %s not supported here\n", std::string(cpu::SimdLevelName(level)).c_str());
      continue;
    }
    auto decoder = std::make_unique<LzwStripDecoder>(level);
    for (std::size_t n = 0; n < 2 * images.size(); ++n) {
      // Each image with a clear code whenever the table fills, and with the table left full.
      const std::size_t i = n / 2;
      const testing::LzwOptions options{.clearWhenFull = n % 2 == 0};
      const Bytes input = testing::WriteLzwCodes(testing::LzwCompress(images[i], options));
      const auto size = static_cast<std::uint32_t>(images[i].size());
      // Whole, with too small an output, with the input cut, and in pieces.
      struct Case {
        std::size_t inputCount;
        std::uint32_t expected;
        std::uint32_t pieceBytes;
      };
      const Case cases[] = {{input.size(), size, 0},       {input.size(), size / 3 + 1, 0},
                            {input.size() / 2, size, 0},   {input.size() - 1, size, 0},
                            {input.size(), size, 1000},    {input.size(), size, 63},
                            {input.size() * 2 / 3, size, 4097}};
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(cpu::SimdLevelName(level)) + ", image " + std::to_string(i) +
                     (options.clearWhenFull ? "" : " (full table)") +
                     ", input " + std::to_string(c.inputCount) + ", expected " +
                     std::to_string(c.expected) + ", pieces " + std::to_string(c.pieceBytes));
        const Decoded wide = DecodeOn(*decoder, input, c.inputCount, c.expected, c.pieceBytes);
        const Decoded plain = DecodeOn(*portable, input, c.inputCount, c.expected, c.pieceBytes);
        EXPECT_EQ(wide.status, plain.status);
        EXPECT_TRUE(wide.output == plain.output);
        EXPECT_TRUE(wide.guardsIntact);
        if (c.inputCount == input.size() && c.expected == size) {
          EXPECT_NE(wide.status, StripStatus::kFailed);
          EXPECT_TRUE(wide.output == images[i]);
        }
      }
    }
  }
}

}  // namespace
}  // namespace corvelle::codecs
