// DecodePackBitsStrip, PackBitsStripDecoder's requests and UndoHorizontalPredictor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "codec_streams.h"
#include "codecs/codecs.h"
#include "codecs/packbits_decoder.h"
#include "codecs/predictor_kernels.h"
#include "cpu/cpu.h"
#include "guarded_buffers.h"
#include "reference_codecs.h"

namespace corvelle::codecs {
namespace {

using testing::Bytes;
using testing::ExactInput;
using testing::GuardedOutput;

constexpr std::uint8_t kFill = 0xEE;

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct PackBitsCase {
  const char* name;
  Bytes input;
  std::int32_t expected;
  Bytes written;  // then the fill up to `expected`
};

TEST(PackBitsDecoder, Streams) {
  const PackBitsCase cases[] = {
      {"literal of three", {2, 97, 98, 99}, 3, {97, 98, 99}},
      {"run of four", {0xFD, 120}, 4, {120, 120, 120, 120}},
      {"-128 is skipped", {0x80, 0x80, 0, 7}, 1, {7}},
      {"longest literal", Concat({127}, Bytes(128, 9)), 128, Bytes(128, 9)},
      {"longest run", {0x81, 5}, 128, Bytes(128, 5)},
      {"literal cut to expected", {4, 1, 2, 3, 4, 5}, 3, {1, 2, 3}},
      {"run cut to expected", {0x81, 5, 0, 6}, 3, {5, 5, 5}},
      {"literal cut by the input", {4, 1, 2}, 8, {1, 2}},
      {"run without its byte", {0, 1, 0xFE}, 8, {1}},
      {"control bytes end early", {1, 1, 2}, 6, {1, 2}},
      {"only -128", {0x80, 0x80}, 4, {}},
      {"empty input", {}, 4, {}},
      {"expected 0", {0, 1}, 0, {}},
      {"a run over a row boundary is one run",
       {1, 1, 2, 0xFB, 3, 0, 4},
       9,
       {1, 2, 3, 3, 3, 3, 3, 3, 4}},
  };
  for (const PackBitsCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExactInput input(c.input);
    GuardedOutput output(static_cast<std::size_t>(c.expected), kFill);
    EXPECT_EQ(DecodePackBitsStrip(input.data(), input.size(), output.data(), c.expected),
              c.written.size());
    Bytes want(static_cast<std::size_t>(c.expected), kFill);
    std::copy(c.written.begin(), c.written.end(), want.begin());
    EXPECT_EQ(output.contents(), want);
    EXPECT_TRUE(output.GuardsIntact());
  }
}

// Literals and runs of every length, whole and cut one byte short by the expected count: the
// decoder writes them in pieces whose sizes change with the length.
TEST(PackBitsDecoder, EveryLiteralAndRunLength) {
  for (std::uint32_t length = 1; length <= 128; ++length) {
    SCOPED_TRACE("length " + std::to_string(length));
    Bytes literal{static_cast<std::uint8_t>(length - 1)};
    for (std::uint32_t i = 0; i < length; ++i) literal.push_back(static_cast<std::uint8_t>(i + 1));
    Bytes run;
    if (length >= 2) run = {static_cast<std::uint8_t>(257 - length), 0x42};
    for (const Bytes* stream : {&literal, &run}) {
      if (stream->empty()) continue;
      for (std::uint32_t expected : {length, length - 1}) {
        ExactInput input(*stream);
        GuardedOutput fast(expected, kFill);
        GuardedOutput ref(expected, kFill);
        DecodePackBitsStrip(input.data(), input.size(), fast.data(),
                            static_cast<std::int32_t>(expected));
        reference::DecodePackBits(input.data(), input.size(), ref.data(),
                                  static_cast<std::int32_t>(expected));
        EXPECT_EQ(fast.contents(), ref.contents());
        EXPECT_TRUE(fast.GuardsIntact());
      }
    }
  }
}

// Codes that fit whole in the input and output left are taken on a fast path, the last 128
// output bytes and 129 input bytes on the careful one. Every kind and length of code, as the last
// code after a long mixed stream, and the expected count or the input's end moved across the
// stream's tail: each code meets both paths and the point where one hands over to the other,
// whole, cut by the expected count, or cut by the input ending inside it.
TEST(PackBitsDecoder, EveryCodeAcrossTheFastPathsEnd) {
  Bytes prefix;
  for (std::uint32_t length = 1; length <= 128; ++length) {
    prefix.push_back(static_cast<std::uint8_t>(length - 1));
    for (std::uint32_t i = 0; i < length; ++i) prefix.push_back(static_cast<std::uint8_t>(i * 7));
    if (length >= 2) prefix.insert(prefix.end(), {static_cast<std::uint8_t>(257 - length), 0x42});
    if (length % 16 == 0) prefix.push_back(0x80);
  }
  // Decodes `stream` cut to `inputCount` bytes with both decoders and compares the bytes, the
  // guards and the count: the reference's count is where its outputs over two fills part.
  const auto check = [](const Bytes& stream, std::size_t inputCount, std::int32_t expected) {
    ExactInput input(stream, inputCount);
    const auto size = static_cast<std::size_t>(expected);
    GuardedOutput fast(size, kFill);
    GuardedOutput ref(size, kFill);
    GuardedOutput other(size, static_cast<std::uint8_t>(~kFill));
    const std::uint32_t count =
        DecodePackBitsStrip(input.data(), input.size(), fast.data(), expected);
    reference::DecodePackBits(input.data(), input.size(), ref.data(), expected);
    reference::DecodePackBits(input.data(), input.size(), other.data(), expected);
    const Bytes a = ref.contents();
    const Bytes b = other.contents();
    const auto refCount =
        static_cast<std::uint32_t>(std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin());
    ASSERT_EQ(fast.contents(), a);
    ASSERT_EQ(count, refCount);
    ASSERT_TRUE(fast.GuardsIntact());
  };
  Bytes plain(1 << 16);
  const auto total = [&](const Bytes& stream) {
    ExactInput input(stream);
    return static_cast<std::int32_t>(DecodePackBitsStrip(input.data(), input.size(), plain.data(),
                                                         static_cast<std::int32_t>(plain.size())));
  };
  for (const bool run : {false, true}) {
    for (std::uint32_t length = run ? 2 : 1; length <= 128; ++length) {
      SCOPED_TRACE(std::string(run ? "run" : "literal") + " of " + std::to_string(length));
      Bytes stream = prefix;
      if (run) {
        stream.insert(stream.end(), {static_cast<std::uint8_t>(257 - length), 0x17});
      } else {
        stream.push_back(static_cast<std::uint8_t>(length - 1));
        for (std::uint32_t i = 0; i < length; ++i) stream.push_back(static_cast<std::uint8_t>(~i));
      }
      const std::int32_t whole = total(stream);
      for (const std::int32_t short_ : {0, 1, 2}) check(stream, stream.size(), whole - short_);
      check(stream, stream.size() - 1, whole);
    }
  }
  const std::int32_t whole = total(prefix);
  for (std::int32_t back = 0; back <= 260; ++back) {
    SCOPED_TRACE("expected " + std::to_string(back) + " short, or input " + std::to_string(back));
    check(prefix, prefix.size(), whole - back);
    check(prefix, prefix.size() - static_cast<std::size_t>(back), whole);
  }
}

TEST(PackBitsDecoder, NegativeExpectedDecodesNothing) {
  const Bytes input{0x81, 5};
  GuardedOutput output(0, kFill);
  DecodePackBitsStrip(input.data(), 2, output.data(), -1);
  DecodePackBitsStrip(input.data(), 2, output.data(), INT32_MIN);
  EXPECT_TRUE(output.GuardsIntact());
}

TEST(PackBitsDecoder, EveryPrefixOfAStream) {
  std::mt19937 random(4);
  Bytes plain(700);
  for (auto& b : plain) b = static_cast<std::uint8_t>(random() % 100 < 60 ? 7 : random() % 256);
  const Bytes stream = testing::EncodePackBits(plain);
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    ExactInput input(stream, cut);
    GuardedOutput fast(plain.size(), kFill);
    GuardedOutput ref(plain.size(), kFill);
    const auto size = static_cast<std::int32_t>(plain.size());
    DecodePackBitsStrip(input.data(), input.size(), fast.data(), size);
    reference::DecodePackBits(input.data(), input.size(), ref.data(), size);
    ASSERT_EQ(fast.contents(), ref.contents());
    ASSERT_TRUE(fast.GuardsIntact());
  }
  ExactInput whole(stream);
  Bytes output(plain.size());
  DecodePackBitsStrip(whole.data(), whole.size(), output.data(),
                      static_cast<std::int32_t>(output.size()));
  EXPECT_EQ(output, plain);
}

// A strip decoded a request at a time (rows of one byte, so requests of any byte count) gives the
// bytes of one DecodePackBitsStrip call over the whole, the bytes it does not reach cleared, with
// literals and runs cut at every request boundary, also when the input is cut short; each request
// writes exactly its own bytes.
TEST(PackBitsDecoder, PiecesGiveTheWholeStrip) {
  std::mt19937 random(11);
  Bytes plain(3000);
  for (std::size_t i = 0; i < plain.size();) {
    const std::size_t length = 1 + random() % 200;
    const auto value = static_cast<std::uint8_t>(random());
    const bool run = random() % 2 == 0;
    for (std::size_t k = 0; k < length && i < plain.size(); ++k, ++i) {
      plain[i] = run ? value : static_cast<std::uint8_t>(random());
    }
  }
  const Bytes stream = testing::EncodePackBits(plain);
  const auto total = static_cast<std::int32_t>(plain.size() + 50);  // more than the data gives
  for (const std::size_t cut : {stream.size(), stream.size() / 3, std::size_t{1}, std::size_t{0}}) {
    ExactInput input(stream, cut);
    GuardedOutput whole(static_cast<std::size_t>(total), kFill);
    const std::uint32_t wholeCount =
        DecodePackBitsStrip(input.data(), input.size(), whole.data(), total);
    Bytes wholeContents = whole.contents();
    std::fill(wholeContents.begin() + wholeCount, wholeContents.end(), std::uint8_t{0});
    for (const std::int32_t piece : {1, 2, 3, 5, 16, 127, 128, 129, 1000}) {
      SCOPED_TRACE("cut at " + std::to_string(cut) + ", pieces of " + std::to_string(piece));
      PackBitsStripDecoder decoder;
      decoder.Begin(1, static_cast<std::uint32_t>(total), 0);
      decoder.Feed(input.data(), input.size(), true);
      Bytes joined;
      for (std::int32_t at = 0; at < total; at += piece) {
        const std::int32_t size = std::min(piece, total - at);
        GuardedOutput part(static_cast<std::size_t>(size), kFill);
        const StripStatus status = decoder.Decode(part.data(), static_cast<std::uint32_t>(size));
        ASSERT_EQ(status, at + size == total || at + size > static_cast<std::int32_t>(wholeCount)
                              ? StripStatus::kEnded
                              : StripStatus::kRowsDone);
        ASSERT_TRUE(part.GuardsIntact());
        const Bytes contents = part.contents();
        joined.insert(joined.end(), contents.begin(), contents.end());
      }
      ASSERT_EQ(joined, wholeContents);
    }
    if (cut == stream.size()) {
      EXPECT_EQ(wholeCount, plain.size());
    }
  }
}

struct PredictorCase {
  const char* name;
  std::uint32_t rows;
  std::uint16_t width;
  std::uint32_t channels;
  Bytes before;
  Bytes after;
};

TEST(HorizontalPredictor, Rows) {
  const PredictorCase cases[] = {
      {"grey row", 1, 4, 1, {10, 1, 1, 1}, {10, 11, 12, 13}},
      {"grey wraps modulo 256", 1, 2, 1, {250, 10}, {250, 4}},
      {"grey restarts every row", 2, 2, 1, {5, 1, 7, 1}, {5, 6, 7, 8}},
      {"RGB channels accumulate apart",
       1,
       3,
       3,
       {10, 20, 30, 1, 2, 3, 1, 2, 3},
       {10, 20, 30, 11, 22, 33, 12, 24, 36}},
      {"RGB restarts every row",
       2,
       2,
       3,
       {1, 2, 3, 1, 1, 1, 100, 100, 100, 200, 200, 200},
       {1, 2, 3, 2, 3, 4, 100, 100, 100, 44, 44, 44}},
      {"RGBA", 1, 2, 4, {1, 2, 3, 4, 255, 255, 255, 255}, {1, 2, 3, 4, 0, 1, 2, 3}},
      {"two channels", 1, 3, 2, {1, 2, 1, 2, 1, 2}, {1, 2, 2, 4, 3, 6}},
      {"single pixel rows unchanged",
       3,
       1,
       3,
       {1, 2, 3, 4, 5, 6, 7, 8, 9},
       {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"no rows", 0, 4, 1, {}, {}},
      {"no pixels", 3, 0, 1, {}, {}},
      {"no channels", 3, 4, 0, {}, {}},
  };
  for (const PredictorCase& c : cases) {
    SCOPED_TRACE(c.name);
    GuardedOutput buffer(c.before);
    UndoHorizontalPredictor(buffer.data(), c.rows, c.width, c.channels);
    EXPECT_EQ(buffer.contents(), c.after);
    EXPECT_TRUE(buffer.GuardsIntact());
  }
}

TEST(HorizontalPredictor, MatchesChannelWalkForEveryPixelSize) {
  std::mt19937 random(8);
  for (std::uint32_t channels = 1; channels <= 8; ++channels) {
    for (const std::uint16_t width : {std::uint16_t{1}, std::uint16_t{2}, std::uint16_t{5},
                                      std::uint16_t{64}, std::uint16_t{301}}) {
      SCOPED_TRACE(std::to_string(channels) + " channels, width " + std::to_string(width));
      const std::uint32_t rows = 7;
      Bytes data(std::size_t{rows} * width * channels);
      for (auto& b : data) b = static_cast<std::uint8_t>(random());
      GuardedOutput fast(data);
      Bytes ref = data;
      UndoHorizontalPredictor(fast.data(), rows, width, channels);
      reference::UndoPredictor(ref.data(), rows, width, channels);
      EXPECT_EQ(fast.contents(), ref);
      EXPECT_TRUE(fast.GuardsIntact());
    }
  }
}

// Every level's loops against the scalar loops and the plain channel walk, on random rows of
// every width from 1 to 70 pixels: the vector loops' full vectors, the carry from vector to
// vector and the scalar tail all meet every alignment of a row's end, and rows follow one
// another unaligned.
TEST(HorizontalPredictor, EveryLevelMatchesScalarForWidthsUpTo70) {
  // The baseline table is the scalar loops; every level's table has a loop for 1, 3 and 4
  // samples a pixel.
  const PredictorKernels scalarKernels = PredictorKernelsFor(cpu::SimdLevel::kBaseline);
  std::mt19937 random(11);
  for (const cpu::SimdLevel level : cpu::kSimdLevels) {
    const std::string name(cpu::SimdLevelName(level));
    if (level > cpu::SupportedSimdLevel()) {
      std::printf("level %s not supported here\n", name.c_str());
      continue;
    }
    const PredictorKernels kernels = PredictorKernelsFor(level);
    ASSERT_TRUE(kernels.grey != nullptr && kernels.rgb != nullptr && kernels.rgba != nullptr);
    for (std::uint32_t channels = 1; channels <= 5; ++channels) {
      for (std::uint16_t width = 1; width <= 70; ++width) {
        SCOPED_TRACE(name + ", " + std::to_string(channels) + " channels, width " +
                     std::to_string(width));
        const std::uint32_t rows = 3;
        Bytes data(std::size_t{rows} * width * channels);
        for (auto& b : data) b = static_cast<std::uint8_t>(random());
        GuardedOutput path(data);
        Bytes scalar = data;
        Bytes walk = data;
        UndoHorizontalPredictorWith(kernels, path.data(), path.data(), rows, width, channels);
        UndoHorizontalPredictorWith(scalarKernels, scalar.data(), scalar.data(), rows, width,
                                    channels);
        reference::UndoPredictor(walk.data(), rows, width, channels);
        ASSERT_EQ(path.contents(), scalar);
        ASSERT_EQ(scalar, walk);
        ASSERT_TRUE(path.GuardsIntact());
        // From a source into a buffer apart from it (filled with other bytes): the same rows,
        // the source untouched, at both levels.
        for (const PredictorKernels* table : {&kernels, &scalarKernels}) {
          GuardedOutput source(data);
          GuardedOutput into(data.size(), 0xA5);
          UndoHorizontalPredictorWith(*table, source.data(), into.data(), rows, width, channels);
          ASSERT_EQ(into.contents(), walk);
          ASSERT_EQ(source.contents(), data);
          ASSERT_TRUE(into.GuardsIntact());
        }
      }
    }
  }
}

}  // namespace
}  // namespace corvelle::codecs
