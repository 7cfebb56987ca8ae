// DecodeModifiedHuffmanStrip: runs and rows, make-up codes, refusals and where they leave the
// output, and agreement with the bit-by-bit reference decoder on every prefix of a strip.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codec_streams.h"
#include "codecs/codecs.h"
#include "guarded_buffers.h"
#include "reference_codecs.h"

namespace corvelle::codecs {
namespace {

using testing::BitWriter;
using testing::Bytes;
using testing::ExactInput;
using testing::GuardedOutput;

struct MhRun {
  bool result;
  Bytes output;
  bool guardsIntact;
};

std::size_t OutputSize(std::uint16_t rows, std::uint16_t width) {
  return std::size_t{rows} * ((width + 7u) / 8u);
}

// Decodes into a guarded buffer, and again into an allocation of exactly the output's size: the
// decoder ORs black runs into whole words, and guard bytes cannot show a word ORed with 0 past
// the end, but AddressSanitizer reports any access there. guardsIntact also says that the two
// decodes agreed.
MhRun RunMh(const Bytes& input, std::uint16_t rows, std::uint16_t width, std::size_t inputCount) {
  ExactInput exact(input, inputCount);
  GuardedOutput output(OutputSize(rows, width), 0);
  const bool result =
      DecodeModifiedHuffmanStrip(exact.data(), output.data(), exact.size(), rows, width);
  const std::size_t size = OutputSize(rows, width);
  const std::unique_ptr<std::uint8_t[]> tight(new std::uint8_t[size]());
  const bool tightResult =
      DecodeModifiedHuffmanStrip(exact.data(), tight.get(), exact.size(), rows, width);
  const Bytes contents = output.contents();
  const bool same =
      tightResult == result && std::equal(contents.begin(), contents.end(), tight.get());
  return {result, contents, output.GuardsIntact() && same};
}
MhRun RunMh(const Bytes& input, std::uint16_t rows, std::uint16_t width) {
  return RunMh(input, rows, width, input.size());
}
MhRun RunReference(const Bytes& input, std::uint16_t rows, std::uint16_t width,
                   std::size_t inputCount) {
  ExactInput exact(input, inputCount);
  GuardedOutput output(OutputSize(rows, width), 0);
  const bool result =
      reference::DecodeModifiedHuffman(exact.data(), output.data(), exact.size(), rows, width);
  return {result, output.contents(), output.GuardsIntact()};
}

// Builds a strip from runs: a negative number ends the row (byte alignment); "W"/"B" prefixed
// codes are written by their T.4 code words, make-up codes included.
struct Code {
  bool black;
  std::uint32_t run;
};
constexpr Code W(std::uint32_t run) { return {false, run}; }
constexpr Code B(std::uint32_t run) { return {true, run}; }

struct Piece {
  enum Kind { kCode, kAlign, kBits } kind;
  Code code{};
  const char* bits = nullptr;
};
Piece C(Code code) { return {Piece::kCode, code, nullptr}; }
Piece EndRow() { return {Piece::kAlign, {}, nullptr}; }
Piece Raw(const char* bits) { return {Piece::kBits, {}, bits}; }

Bytes Strip(const std::vector<Piece>& pieces) {
  BitWriter writer;
  for (const Piece& piece : pieces) {
    switch (piece.kind) {
      case Piece::kCode: {
        const T4Code& code = testing::FindT4Code(piece.code.black, piece.code.run);
        writer.Put(code.bits, code.length);
        break;
      }
      case Piece::kAlign:
        writer.AlignToByte();
        break;
      case Piece::kBits:
        writer.PutBits(piece.bits);
        break;
    }
  }
  return writer.bytes();
}

struct MhCase {
  const char* name;
  Bytes input;
  std::uint16_t rows;
  std::uint16_t width;
  bool result;
  Bytes output;
};

Bytes Repeat(std::size_t count, std::uint8_t value) { return Bytes(count, value); }
Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ModifiedHuffmanDecoder, Strips) {
  const MhCase cases[] = {
      {"white 3 then black 5 in one byte", {0x83}, 1, 8, true, {0x1F}},
      {"row starting with black", Strip({C(W(0)), C(B(3)), C(W(5))}), 1, 8, true, {0xE0}},
      {"row ending with a white run", Strip({C(W(2)), C(B(2)), C(W(4))}), 1, 8, true, {0x30}},
      {"white make-up 1728 and terminating 0", Strip({C(W(1728)), C(W(0))}), 1, 1728, true,
       Repeat(216, 0)},
      {"black make-up 1728 and terminating 0", Strip({C(W(0)), C(B(1728)), C(B(0))}), 1, 1728, true,
       Repeat(216, 0xFF)},
      {"two extended make-ups 2560 and terminating 0", Strip({C(W(2560)), C(W(2560)), C(W(0))}), 1,
       5120, true, Repeat(640, 0)},
      {"black extended make-ups 2560 twice", Strip({C(W(0)), C(B(2560)), C(B(2560)), C(B(0))}), 1,
       5120, true, Repeat(640, 0xFF)},
      {"make-up codes summed with a terminating code",
       Strip({C(W(64)), C(W(3)), C(B(1792)), C(B(1728)), C(B(1)), C(W(2))}), 1, 3590, true,
       Concat(Concat(Concat(Repeat(8, 0), {0x1F}), Repeat(439, 0xFF)), {0xF0})},
      {"width 10: two bytes a row, next row on a fresh byte",
       Strip({C(W(1)), C(B(9)), EndRow(), C(W(0)), C(B(10))}),
       2,
       10,
       true,
       {0x7F, 0xC0, 0xFF, 0xC0}},
      // Both runs from one look-up only when the two code words fit the pair window together:
      // 8 + 6 bits fill it, 8 + 7 bits go code by code.
      {"white 30 and black 9 as one 14-bit pair",
       Strip({C(W(30)), C(B(9)), C(W(1))}),
       1,
       40,
       true,
       {0x00, 0x00, 0x00, 0x03, 0xFE}},
      {"white 30 and black 10, one bit longer than a pair",
       Strip({C(W(30)), C(B(10))}),
       1,
       40,
       true,
       {0x00, 0x00, 0x00, 0x03, 0xFF}},
      {"black run across a byte boundary",
       Strip({C(W(6)), C(B(4)), C(W(6))}),
       1,
       16,
       true,
       {0x03, 0xC0}},
      {"end-of-line at the start of a row",
       Strip({Raw("000000000001"), C(W(8))}),
       1,
       8,
       false,
       {0x00}},
      {"end-of-line before the second row",
       Strip({C(W(0)), C(B(8)), EndRow(), Raw("000000000001"), C(W(8))}),
       3,
       8,
       false,
       {0xFF, 0x00, 0x00}},
      {"eight zero bits in the black tree", Strip({C(W(1)), Raw("00000000")}), 1, 8, false, {0x00}},
      {"white run past the width", Strip({C(W(10))}), 1, 8, false, {0x00}},
      {"black run past the width writes nothing", Strip({C(W(4)), C(B(6))}), 1, 8, false, {0x00}},
      {"make-up runs far past the width", Strip({C(W(2560)), C(W(2560)), C(W(0))}), 1, 100, false,
       Repeat(13, 0)},
      {"second row cut short keeps the first",
       Strip({C(W(2)), C(B(6)), EndRow(), C(W(1)), C(B(2))}),
       2,
       8,
       false,
       {0x3F, 0x60}},
      {"no input", {}, 1, 8, false, {0x00}},
      {"width 0 reads nothing", {}, 5, 0, true, {}},
      {"rows 0 reads nothing", {}, 0, 8, true, {}},
  };
  for (const MhCase& c : cases) {
    SCOPED_TRACE(c.name);
    const MhRun run = RunMh(c.input, c.rows, c.width);
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(run.output, c.output);
    EXPECT_TRUE(run.guardsIntact);
    const MhRun ref = RunReference(c.input, c.rows, c.width, c.input.size());
    EXPECT_EQ(ref.result, c.result);
    EXPECT_EQ(ref.output, c.output);
  }
}

// Black runs of every length from every bit position of the first three 64-bit words: set bit by
// bit, in whole bytes, or as words, inside one word or across two; ending 5 pixels before the
// row's end (the row's last bytes) or 200 (well inside it).
TEST(ModifiedHuffmanDecoder, BlackRunsAtEveryOffsetAndLength) {
  for (const std::uint32_t after : {5u, 200u}) {
    for (std::uint32_t offset = 0; offset < 140; ++offset) {
      for (std::uint32_t length = 1; length <= 200; ++length) {
        SCOPED_TRACE(std::to_string(length) + " black from pixel " + std::to_string(offset) + ", " +
                     std::to_string(after) + " white after");
        const auto width = static_cast<std::uint16_t>(offset + length + after);
        BitWriter writer;
        testing::PutT4Run(writer, false, offset);
        testing::PutT4Run(writer, true, length);
        testing::PutT4Run(writer, false, after);
        const Bytes input = writer.bytes();
        Bytes want(OutputSize(1, width), 0);
        for (std::uint32_t x = offset; x < offset + length; ++x) {
          want[x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
        }
        const MhRun run = RunMh(input, 1, width);
        ASSERT_TRUE(run.result);
        ASSERT_EQ(run.output, want);
        ASSERT_TRUE(run.guardsIntact);
      }
    }
  }
}

// Width 0 and rows 0 must not touch the input at all.
TEST(ModifiedHuffmanDecoder, EmptyStripsTouchNothing) {
  EXPECT_TRUE(DecodeModifiedHuffmanStrip(nullptr, nullptr, 10, 0, 8));
  EXPECT_TRUE(DecodeModifiedHuffmanStrip(nullptr, nullptr, 10, 7, 0));
}

// The decoder clears each row before it sets its black bits: white pixels come out 0 whatever the
// buffer held, so no caller has to clear it first; and the rows after a refusal are cleared too.
TEST(ModifiedHuffmanDecoder, WhiteRunsComeOutCleared) {
  const Bytes input = Strip({C(W(3)), C(B(2)), C(W(3))});
  GuardedOutput output(1, 0x81);
  EXPECT_TRUE(DecodeModifiedHuffmanStrip(input.data(), output.data(),
                                         static_cast<std::uint32_t>(input.size()), 1, 8));
  EXPECT_EQ(output.contents(), Bytes{0x18});
  GuardedOutput refused(3, 0x81);
  EXPECT_FALSE(DecodeModifiedHuffmanStrip(input.data(), refused.data(),
                                          static_cast<std::uint32_t>(input.size()), 3, 8));
  EXPECT_EQ(refused.contents(), (Bytes{0x18, 0x00, 0x00}));
  EXPECT_TRUE(refused.GuardsIntact());
}

std::vector<std::vector<bool>> RandomRows(std::size_t rows, std::size_t width, unsigned meanRun,
                                          std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::vector<bool>> image(rows, std::vector<bool>(width));
  for (auto& row : image) {
    bool black = random() % 2 == 0;
    for (std::size_t x = 0; x < width; ++x) {
      if (random() % meanRun == 0) black = !black;
      row[x] = black;
    }
  }
  return image;
}

TEST(ModifiedHuffmanDecoder, RoundTripsRandomRows) {
  struct Shape {
    std::size_t rows, width;
    unsigned meanRun;
  };
  for (const Shape shape : {Shape{20, 1, 2}, Shape{20, 7, 2}, Shape{30, 13, 3}, Shape{8, 1728, 40},
                            Shape{4, 6000, 900}, Shape{40, 333, 1}}) {
    SCOPED_TRACE("width " + std::to_string(shape.width));
    const auto image =
        RandomRows(shape.rows, shape.width, shape.meanRun, static_cast<std::uint32_t>(shape.width));
    const Bytes strip = testing::EncodeModifiedHuffman(image);
    const MhRun run = RunMh(strip, static_cast<std::uint16_t>(shape.rows),
                            static_cast<std::uint16_t>(shape.width));
    EXPECT_TRUE(run.result);
    EXPECT_EQ(run.output, testing::PackRows(image, shape.width));
    EXPECT_TRUE(run.guardsIntact);
  }
}

// Every prefix: false, nothing read past the cut, and the same output as the reference (rows
// before the cut intact, the current row's finished runs, white after).
TEST(ModifiedHuffmanDecoder, EveryPrefixOfAStrip) {
  const auto image = RandomRows(12, 90, 6, 3);
  const Bytes strip = testing::EncodeModifiedHuffman(image);
  for (std::size_t cut = 0; cut < strip.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const MhRun run = RunMh(strip, 12, 90, cut);
    const MhRun ref = RunReference(strip, 12, 90, cut);
    ASSERT_FALSE(run.result);
    ASSERT_EQ(run.output, ref.output);
    ASSERT_TRUE(run.guardsIntact);
  }
  EXPECT_TRUE(RunMh(strip, 12, 90).result);
}

}  // namespace
}  // namespace corvelle::codecs
