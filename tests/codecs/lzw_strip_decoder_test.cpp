// LzwStripDecoder: a strip fed in pieces of every kind of size (whole, one byte, random) and
// asked for its rows a few at a time (copied out, or taken where it decoded them) gives the
// bytes of the reference decoder over the whole input, the rows past them cleared, at every
// instruction-set level, on compressed data and on random code streams (bad codes, end codes,
// clear codes, a full table, input cut short, a row count that cuts a string), and on strips long
// enough that table strings slide out of the window.
// Every piece is a heap block of exactly its size that is scribbled over once the decoder asks
// for the next, so a read past a piece or a pointer kept into one shows.
#include "codecs/lzw_strip_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codec_streams.h"
#include "codecs/lzw_history.h"
#include "cpu/cpu.h"
#include "guarded_buffers.h"
#include "lzw_whole.h"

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
      const std::uint32_t top = std::min<std::uint32_t>(nextCode, 4095);
      code = 258 + static_cast<std::uint32_t>(random() % (top - 257));
    }
    codes.push_back(code);
    if (code == 256) position = 0;
  }
  return codes;
}

// The reference decoder over the whole input: the bytes decoded, the rest cleared.
testing::ReferenceLzw DecodeWhole(const Bytes& input, std::uint32_t expected) {
  const ExactInput exact(input);
  return testing::DecodeReferenceLzw(exact.data(), exact.size(), expected);
}

enum class Cut { kWhole, kOneByte, kRandom, kLarge };

struct Decoded {
  Bytes bytes;
  StripStatus last;    // the status of the call that ended the strip, or the last call
  bool failed = false;  // some call returned kFailed
  bool guardsIntact = true;
};

// Feeds `input` cut as `cut` says and asks for the strip's rows `rows` at a time (0: a random
// count each call, at times more than are left), into a buffer that starts out holding other
// bytes; with `inPlace`, every other call takes them from DecodeInPlace instead.
Decoded DecodeInPieces(LzwStripDecoder& decoder, const Bytes& input, std::uint32_t rowBytes,
                       std::uint32_t stripRows, Cut cut, std::uint32_t rows, std::mt19937& random,
                       bool hint, bool inPlace) {
  decoder.Begin(rowBytes, stripRows, rowBytes, hint ? input.size() : 0);
  Decoded decoded;
  std::size_t fed = 0;
  std::unique_ptr<std::uint8_t[]> piece;
  std::size_t pieceCount = 0;
  auto feed = [&] {
    if (piece != nullptr) std::fill_n(piece.get(), pieceCount, std::uint8_t{0xE7});
    std::size_t count = input.size() - fed;
    if (cut == Cut::kOneByte) count = std::min<std::size_t>(count, 1);
    if (cut == Cut::kRandom) count = std::min<std::size_t>(count, random() % 40);
    if (cut == Cut::kLarge) count = std::min<std::size_t>(count, 1 + random() % 70000);
    piece.reset(new std::uint8_t[count == 0 ? 1 : count]);
    std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(fed), count, piece.get());
    pieceCount = count;
    fed += count;
    decoder.Feed(piece.get(), count, fed == input.size());
  };
  feed();
  std::uint32_t done = 0;
  const std::uint32_t beyond = 3;  // rows asked for past the strip's end
  while (done < stripRows + beyond) {
    std::uint32_t n = rows != 0 ? rows : 1 + static_cast<std::uint32_t>(random() % 24);
    n = std::min(n, stripRows + beyond - done);
    GuardedOutput out(std::size_t{n} * rowBytes, 0x3C);
    StripStatus status;
    // Every other call (with `inPlace`) takes the rows where the decoder decoded them.
    const bool here = inPlace && (done / std::max<std::uint32_t>(n, 1)) % 2 == 0 &&
                      std::size_t{n} * rowBytes <= LzwStripDecoder::kMaxInPlaceBytes;
    const std::uint8_t* view = nullptr;
    auto decode = [&] {
      return here ? decoder.DecodeInPlace(n, &view) : decoder.Decode(out.data(), n);
    };
    while ((status = decode()) == StripStatus::kNeedsInput) {
      EXPECT_LT(fed, input.size() + 1) << "asked for input past the last piece";
      if (fed > input.size()) break;
      feed();
    }
    if (here) std::copy_n(view, std::size_t{n} * rowBytes, out.data());
    decoded.guardsIntact = decoded.guardsIntact && out.GuardsIntact();
    if (status == StripStatus::kFailed) decoded.failed = true;
    decoded.last = status;
    const Bytes got = out.contents();
    decoded.bytes.insert(decoded.bytes.end(), got.begin(), got.end());
    done += n;
  }
  return decoded;
}

struct Stream {
  std::string name;
  Bytes bytes;
  std::uint32_t size;  // what it decodes to
};

// `cutTo` thirds of the stream's bytes (3: all of them).
Stream MakeStream(std::string name, const std::vector<std::uint32_t>& codes, int cutTo = 3) {
  Bytes bytes = testing::WriteLzwCodes(codes);
  bytes.resize(bytes.size() * static_cast<std::size_t>(cutTo) / 3);
  const std::uint32_t written = DecodeWhole(bytes, 8u << 20).written;
  return {std::move(name), std::move(bytes), written};
}

// The row counts and row sizes a stream is decoded with: all of it, a strip that ends a row
// short (cutting a string), and rows past what it holds (the input runs out, or the end code).
struct Shape {
  std::uint32_t rowBytes;
  std::uint32_t rows;
};

std::vector<Shape> ShapesFor(std::uint32_t size) {
  std::vector<Shape> shapes;
  for (const std::uint32_t rowBytes : {std::uint32_t{1}, std::uint32_t{97}, std::uint32_t{3000}}) {
    const std::uint32_t rows = size / rowBytes;
    if (rows > 1) shapes.push_back({rowBytes, rows - 1});
    shapes.push_back({rowBytes, rows + 2});
    if (rowBytes == 1 && rows > 4) shapes.push_back({rowBytes, rows});
  }
  return shapes;
}

void CheckStream(const Stream& stream, std::mt19937& random, cpu::SimdLevel level,
                 bool manyCuts) {
  auto decoder = std::make_unique<LzwStripDecoder>(level);
  for (const Shape& shape : ShapesFor(stream.size)) {
    const bool large = stream.size > 1000000;
    if (shape.rowBytes != 3000 && large) continue;
    const std::uint32_t expected = shape.rowBytes * shape.rows;
    const testing::ReferenceLzw whole = DecodeWhole(stream.bytes, expected);
    for (const Cut cut : {Cut::kWhole, Cut::kOneByte, Cut::kRandom, Cut::kLarge}) {
      if (!manyCuts && (cut == Cut::kOneByte || cut == Cut::kRandom) && large) continue;
      for (const std::uint32_t rows : {std::uint32_t{16}, std::uint32_t{0}}) {
        if (!manyCuts && large && rows == 0) continue;
        if (large && cut == Cut::kOneByte && rows == 0) continue;
        SCOPED_TRACE(stream.name + ", " + std::to_string(shape.rows) + " rows of " +
                     std::to_string(shape.rowBytes) + ", cut " +
                     std::to_string(static_cast<int>(cut)) + ", " + std::to_string(rows) +
                     " rows a call");
        const Decoded decoded = DecodeInPieces(*decoder, stream.bytes, shape.rowBytes, shape.rows,
                                               cut, rows, random, rows == 16, cut != Cut::kWhole);
        EXPECT_TRUE(decoded.guardsIntact);
        ASSERT_EQ(decoded.bytes.size(), expected + 3 * shape.rowBytes);
        // The strip's rows as one call gives them; the rows asked for past them cleared.
        ASSERT_TRUE(std::equal(whole.bytes.begin(), whole.bytes.end(), decoded.bytes.begin()));
        ASSERT_TRUE(std::all_of(decoded.bytes.begin() + expected, decoded.bytes.end(),
                                [](std::uint8_t b) { return b == 0; }));
        // Asked past its end, the strip says how it ended; a true result never fails.
        EXPECT_NE(decoded.last, StripStatus::kRowsDone);
        if (whole.result) {
          EXPECT_FALSE(decoded.failed);
        }
      }
    }
  }
}

// Data whose table strings are used again long after they were made, with no clear code: a
// few hundred distinct short patterns defined at the start, then a long strip of them in a
// random order. With the table full and no clear, the strip's later codes all name strings
// whose first copies lie far more than a window back.
Bytes ReusedPatterns(std::mt19937& random, std::size_t size) {
  std::vector<Bytes> patterns;
  for (int i = 0; i < 300; ++i) patterns.push_back(testing::RandomBytes(random, 3 + random() % 40, 256));
  Bytes bytes;
  while (bytes.size() < size) {
    const Bytes& p = patterns[random() % patterns.size()];
    bytes.insert(bytes.end(), p.begin(), p.end());
  }
  bytes.resize(size);
  return bytes;
}

// Flat graphics: long runs of a few colours, rows that repeat, no clear code for megabytes.
Bytes FlatGraphics(std::mt19937& random, std::size_t size) {
  Bytes row;
  while (row.size() < 3000) row.insert(row.end(), 20 + random() % 400, static_cast<std::uint8_t>(random() % 4));
  row.resize(3000);
  Bytes bytes;
  while (bytes.size() < size) {
    if (random() % 8 == 0) row[random() % row.size()] = static_cast<std::uint8_t>(random() % 4);
    bytes.insert(bytes.end(), row.begin(), row.end());
  }
  bytes.resize(size);
  return bytes;
}

std::vector<Stream> Streams(std::mt19937& random) {
  std::vector<Stream> streams;
  const testing::LzwOptions noClear{.clearWhenFull = false, .endCode = false};
  streams.push_back(MakeStream("short strings", testing::LzwCompress(testing::RandomBytes(random, 30000, 3))));
  streams.push_back(MakeStream("incompressible bytes", testing::LzwCompress(testing::RandomBytes(random, 20000, 256))));
  streams.push_back(MakeStream("runs", testing::LzwCompress(testing::RandomByteRuns(random, 30000, 60))));
  streams.push_back(MakeStream("full table, no clear", testing::LzwCompress(testing::RandomBytes(random, 30000, 6), noClear)));
  streams.push_back(MakeStream("random codes", RandomCodes(random, 12000, false)));
  streams.push_back(MakeStream("random codes with stops", RandomCodes(random, 12000, true)));
  streams.push_back(MakeStream("random codes with stops 2", RandomCodes(random, 12000, true)));
  // Input that ends before the data does, mid-code.
  streams.push_back(MakeStream("short strings, cut short", testing::LzwCompress(testing::RandomBytes(random, 30000, 3)), 2));
  streams.push_back(MakeStream("full table, cut short", testing::LzwCompress(testing::RandomBytes(random, 30000, 6), noClear), 2));
  streams.push_back(MakeStream("random codes, cut short", RandomCodes(random, 12000, false), 2));
  // Past the window: strings that slide out of it and are named again, on strips of short
  // strings (whose builds find the prefixes once a clear period outgrows the window) and of long.
  streams.push_back(MakeStream("short strings, no clear", testing::LzwCompress(testing::RandomBytes(random, 2500000, 6), noClear)));
  streams.push_back(MakeStream("noise, no clear", testing::LzwCompress(testing::RandomBytes(random, 2200000, 256), noClear)));
  streams.push_back(MakeStream("patterns named again, no clear", testing::LzwCompress(ReusedPatterns(random, 2500000), noClear)));
  streams.push_back(MakeStream("flat graphics, no clear", testing::LzwCompress(FlatGraphics(random, 2200000), noClear)));
  streams.push_back(MakeStream("long runs, no clear", testing::LzwCompress(testing::RandomByteRuns(random, 2200000, 3000), noClear)));
  // Past half the window, clear periods of a few hundred kilobytes: the window slides early
  // where the last clear is recent, and waits for the window to fill where it is not.
  streams.push_back(MakeStream("flat graphics, cleared when full", testing::LzwCompress(FlatGraphics(random, 2200000))));
  return streams;
}

TEST(LzwStripDecoder, PiecesGiveTheBytesOfOneWholeStripCall) {
  std::mt19937 random(23);
  for (const Stream& stream : Streams(random)) {
    // The strips built to outgrow the window do: their strings are named again far more than a
    // window after they were made.
    if (stream.name.find("no clear") != std::string::npos && stream.size > 1000000) {
      EXPECT_GT(stream.size, 2 * lzw::kWindowBytes);
    }
    CheckStream(stream, random, cpu::ActiveSimdLevel(), true);
  }
}

// Each level's builds in one process (CTest also runs every test at each level).
TEST(LzwStripDecoder, EveryLevelGivesTheSameBytes) {
  std::mt19937 random(31);
  const std::vector<Stream> streams = Streams(random);
  for (int level = 0; level <= static_cast<int>(cpu::SupportedSimdLevel()); ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    for (const Stream& stream : streams) {
      // The flat graphics take long in a debug build; CTest's runs per level cover them.
      if (stream.name.rfind("flat", 0) == 0) continue;
      CheckStream(stream, random, static_cast<cpu::SimdLevel>(level), false);
    }
  }
}

struct StatusCase {
  const char* name;
  std::vector<std::uint32_t> codes;
  std::uint32_t rows;  // of one byte
  StripStatus status;  // of the call that asks for every row
};

// How a strip ends, as a table: the end code, its rows all written, the input used up, a bad
// code; and the first byte not decoded on, cleared.
TEST(LzwStripDecoder, EndsAsTheWholeStripCallEnds) {
  const StatusCase cases[] = {
      {"end code", {256, 'a', 'b', 257}, 4, StripStatus::kEnded},
      {"rows all written", {256, 'a', 'b', 'c'}, 2, StripStatus::kRowsDone},
      {"rows all written by the end code's string", {256, 'a', 'b', 257}, 2, StripStatus::kRowsDone},
      {"input used up", {256, 'a', 'b'}, 5, StripStatus::kEnded},
      {"code past the next entry", {256, 'a', 300}, 5, StripStatus::kFailed},
      {"end code first", {257}, 3, StripStatus::kEnded},
      {"clears only", {256, 256, 256}, 3, StripStatus::kEnded},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes input = testing::WriteLzwCodes(c.codes);
    const testing::ReferenceLzw whole = DecodeWhole(input, c.rows);
    for (const Cut cut : {Cut::kWhole, Cut::kOneByte}) {
      auto decoder = std::make_unique<LzwStripDecoder>();
      std::mt19937 random(1);
      decoder->Begin(1, c.rows, 1);
      std::size_t fed = 0;
      Bytes out(c.rows, 0x77);
      StripStatus status;
      auto feed = [&] {
        const std::size_t count = cut == Cut::kWhole ? input.size() : std::min<std::size_t>(1, input.size() - fed);
        decoder->Feed(input.data() + fed, count, fed + count == input.size());
        fed += count;
      };
      feed();
      while ((status = decoder->Decode(out.data(), c.rows)) == StripStatus::kNeedsInput) feed();
      EXPECT_EQ(status, c.status);
      EXPECT_EQ(out, whole.bytes);
      // And once ended, every further call clears what it is asked for and says the same.
      if (status != StripStatus::kRowsDone) {
        Bytes more(2, 0x77);
        EXPECT_EQ(decoder->Decode(more.data(), 2), status);
        EXPECT_EQ(more, Bytes(2, 0));
      }
    }
  }
}

}  // namespace
}  // namespace corvelle::codecs
