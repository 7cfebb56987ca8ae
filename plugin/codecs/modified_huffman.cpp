// CCITT 1-D Modified Huffman strips (TIFF 6.0 compression 2, ITU-T T.4 run-length codes).
//
// Runs are decoded one code word at a time through the two-level tables of t4_codes, from a
// 64-bit bit buffer that is refilled only from bytes below the input count. Near the end of the
// input the buffer holds fewer bits than the longest code; the bits after the real ones read as
// 0, and a code word is accepted only when all its bits are real. T.4's code words are
// prefix-free, so that decides exactly as a walk bit by bit would: a code that needs a missing
// bit, and a bit sequence that no code continues, both end the strip with false, and nothing
// is written for them either way. Black runs are set a byte at a time; white runs only move on.
#include <cstring>

#include "codecs/byte_copy.h"
#include "codecs/codecs.h"
#include "codecs/modified_huffman_decoder.h"
#include "codecs/msb_bit_reader.h"
#include "codecs/t4_codes.h"
#include "cpu/compiler.h"

namespace corvelle::codecs {
namespace {

// The next code word of a colour's table: its table entry, or 0 when the bits are no code word
// or the code word runs past the bits the buffer holds.
inline std::uint16_t NextCode(MsbBitReader& reader, const T4Lookup& lookup) {
  std::uint16_t entry = lookup.first[reader.Peek(kT4FirstBits)];
  if (T4EntryLength(entry) == kT4LinkLength) {
    entry =
        lookup.second[T4EntryRun(entry)][reader.Peek(kT4LongestCode) & ((1u << kT4SecondBits) - 1)];
  }
  const unsigned length = T4EntryLength(entry);
  // Length 0 (no code word) wraps to the largest number: one compare for both refusals.
  if (length - 1 >= reader.count()) return 0;
  reader.Skip(length);
  return entry;
}

// Pairs decoded after each refill. While 8 bytes of input remain, a refill leaves at least 56
// real bits (MsbBitReader), and a pair takes at most kT4PairBits of them.
constexpr unsigned kPairsPerRefill = 4;
static_assert(kPairsPerRefill * kT4PairBits <= 56);

// ORs `bits`, most significant first, into the 8 bytes at `to`.
inline void OrBigEndian64(std::uint8_t* to, std::uint64_t bits) {
  std::uint64_t word;
  std::memcpy(&word, to, sizeof word);
  word |= BigEndian64(bits);
  std::memcpy(to, &word, sizeof word);
}

// Sets `count` (1 to 64) bits from bit `start` on, most significant bit first, where the two
// 64-bit big-endian words of the row (counted from the row's start) that such a run can touch
// both lie inside the row.
//
// Text has many short black runs, and whether one stays inside a byte is a coin toss for the
// branch predictor. So the run is ORed into both words whatever its position: its `count` bits
// at the top of a word, shifted right by the bit it starts at, give the first word's mask and,
// in the bits shifted out, the second's (0 when the run ends in the first word). The words are
// always the same aligned ones, so a word read back for the next run is forwarded from the
// store that wrote it. Bytes outside the run are ORed with 0: the output starts all zero and
// nothing but black bits is written.
inline void SetBlackInWords(std::uint8_t* row, std::uint32_t start, std::uint32_t count) {
  constexpr std::uint64_t kAll = ~std::uint64_t{0};
  const unsigned bit = start & 63u;
  const std::uint64_t run = kAll << (64 - count);
  std::uint8_t* word = row + std::size_t{start >> 6} * 8;
  OrBigEndian64(word, run >> bit);
  // Left alone, the compiler merges the two words' loads and stores into 16-byte ones; the
  // next run's 16 bytes, often 8 bytes on, then overlap a store they cannot be forwarded from.
  // An empty statement that may touch memory keeps them apart.
  CORVELLE_COMPILER_BARRIER();
  OrBigEndian64(word + 8, (run << (63 - bit)) << 1);
}

// The first bit at which SetBlackInWords no longer applies in a row of `rowBytes` bytes: a run
// from any bit below it has both its words inside the row.
inline std::uint32_t WordRunLimit(std::size_t rowBytes) {
  return rowBytes < 16 ? 0 : static_cast<std::uint32_t>((rowBytes - 16) / 8 + 1) * 64;
}

// Sets `count` (at least 1) bits of `row` from bit `start` on, most significant bit first;
// `wordLimit` is WordRunLimit of the row's byte count.
inline void SetBlack(std::uint8_t* row, std::uint32_t wordLimit, std::uint32_t start,
                     std::uint32_t count) {
  if (count <= 64 && start < wordLimit) {
    SetBlackInWords(row, start, count);
    return;
  }
  std::uint8_t* byte = row + (start >> 3);
  const unsigned bit = start & 7u;
  if (bit + count <= 8) {
    *byte |= static_cast<std::uint8_t>((0xFFu >> bit) & ~(0xFFu >> (bit + count)));
    return;
  }
  if (bit != 0) {
    *byte++ |= static_cast<std::uint8_t>(0xFFu >> bit);
    count -= 8 - bit;
  }
  if (count >= 8) FillBytes(byte, 0xFF, count >> 3);
  byte += count >> 3;
  if ((count & 7u) != 0) *byte |= static_cast<std::uint8_t>(~(0xFFu >> (count & 7u)));
}

// How a row's decoding stopped.
enum class RowEnd : std::uint8_t { kEnds, kNeedsInput, kFailed };

// Decodes the rest of a run of a colour, `run` pixels of which its make-up codes already gave:
// any further make-up codes and the terminating code that ends it. kFailed at a refusal, or as
// soon as the run is longer than the `left` pixels of the row: such a run can only end in a
// refusal, and stopping early writes nothing, as the refusal would. Before a code is looked up
// the buffer holds kT4LongestCode real bits, or the strip's last bits: with fewer, from a piece
// that is not the strip's last, the code may need bits still to come (kNeedsInput, `run` kept).
// With that many, the code words being prefix-free, the lookup decides as it would over the
// whole strip.
inline RowEnd DecodeRun(MsbBitReader& reader, const T4Lookup& lookup, std::uint32_t left, bool last,
                        std::uint32_t& run) {
  for (;;) {
    if (reader.count() < kT4LongestCode) {
      reader.Refill();
      if (reader.count() < kT4LongestCode && !last) return RowEnd::kNeedsInput;
    }
    const std::uint16_t entry = NextCode(reader, lookup);
    if (entry == 0) return RowEnd::kFailed;
    run += T4EntryRun(entry);
    if (run > left) return RowEnd::kFailed;
    if (T4EntryRun(entry) < 64) return RowEnd::kEnds;  // a terminating code ends the run
  }
}

// Decodes the rest of a row that is cleared and holds `done` pixels, the run being decoded of
// colour `black` and `run` pixels so far; on kNeedsInput the three say where to go on.
inline RowEnd DecodeRow(MsbBitReader& reader, std::uint8_t* row, std::uint32_t width,
                        std::uint32_t wordLimit, bool last, std::uint32_t& done, bool& black,
                        std::uint32_t& run) {
  // Runs alternate, white first; a row may end after either colour.
  for (;;) {
    if (!black && run == 0) {
      // A white and a black terminating code in one lookup, when both runs end inside the row.
      // The black run of a pair is at least 1 (the code word of a black 0 has 10 bits), so the
      // white run does not end the row, which would put the black code on the next row.
      // Otherwise, and at any refusal, the same bits go through the code-by-code path. A pair
      // is taken only when all its bits are real, so near a piece's end it leaves the bits to
      // that path, which waits for the next piece.
      //
      // Up to kPairsPerRefill pairs from one refill, made whatever the buffer holds: a refill
      // that waited until the buffer ran low came at no fixed pair, and its branch, mispredicted
      // again and again, held up the chain from one lookup to the next.
      reader.Refill();
      unsigned taken = 0;
      CORVELLE_UNROLL(4)
      for (; taken < kPairsPerRefill; ++taken) {
        const T4Pair pair = kT4WhiteBlackPairs[reader.Peek(kT4PairBits)];
        const unsigned length = T4PairLength(pair);
        const std::uint32_t start = done + T4PairWhite(pair);
        const std::uint32_t end = start + T4PairBlack(pair);
        // Length 0 (no pair) wraps to the largest number: one compare for both refusals, and
        // near the input's end the bits of a pair may not all be real.
        if (length - 1 >= reader.count() || end > width) break;
        reader.SkipLow4(pair);
        if (start < wordLimit) {
          SetBlackInWords(row, start, T4PairBlack(pair));
        } else {
          SetBlack(row, wordLimit, start, T4PairBlack(pair));
        }
        done = end;
        if (done == width) return RowEnd::kEnds;
      }
      if (taken == kPairsPerRefill) continue;
    }
    if (!black) {
      const RowEnd white = DecodeRun(reader, kT4WhiteLookup, width - done, last, run);
      if (white != RowEnd::kEnds) return white;
      done += run;
      run = 0;
      if (done == width) return RowEnd::kEnds;
      black = true;
    }
    const RowEnd blackEnd = DecodeRun(reader, kT4BlackLookup, width - done, last, run);
    if (blackEnd != RowEnd::kEnds) return blackEnd;
    if (run != 0) SetBlack(row, wordLimit, done, run);
    done += run;
    run = 0;
    black = false;
    if (done == width) return RowEnd::kEnds;
  }
}

}  // namespace

void ModifiedHuffmanStripDecoder::Begin(std::uint32_t rowBytes, std::uint32_t rows,
                                        std::uint32_t width, std::uint64_t /*stripBytes*/) {
  *this = ModifiedHuffmanStripDecoder{};
  rowBytes_ = rowBytes;
  width_ = width;
  stripRows_ = rows;
}

void ModifiedHuffmanStripDecoder::Feed(const std::uint8_t* piece, std::size_t count, bool last) {
  reader_.NextPiece(piece, static_cast<std::uint32_t>(count));
  last_ = last;
}

StripStatus ModifiedHuffmanStripDecoder::Decode(std::uint8_t* out, std::uint32_t rows) {
  const std::size_t rowBytes = rowBytes_;
  std::uint32_t r = requestRow_;
  if (!over_ && width_ == 0) {
    // Every row is empty: no input, no output.
    over_ = true;
    end_ = StripStatus::kEnded;
  }
  if (!over_) {
    const std::uint32_t width = width_;
    const std::uint32_t wordLimit = WordRunLimit(rowBytes);
    const bool last = last_;
    MsbBitReader reader = reader_;
    std::uint32_t done = done_;
    std::uint32_t run = run_;
    bool black = black_;
    bool inRow = inRow_;
    RowEnd end = RowEnd::kEnds;
    for (; r < rows && stripRow_ < stripRows_; ++r, ++stripRow_) {
      std::uint8_t* row = out + r * rowBytes;
      if (!inRow) {
        std::memset(row, 0, rowBytes);
        done = 0;
        run = 0;
        black = false;
        inRow = true;
      }
      end = DecodeRow(reader, row, width, wordLimit, last, done, black, run);
      if (end != RowEnd::kEnds) break;
      reader.AlignToByte();
      inRow = false;
    }
    reader_ = reader;
    done_ = done;
    run_ = run;
    black_ = black;
    inRow_ = inRow;
    if (end == RowEnd::kNeedsInput) {
      requestRow_ = r;
      return StripStatus::kNeedsInput;
    }
    requestRow_ = 0;
    if (end == RowEnd::kFailed) {
      ++r;  // the cut row keeps the runs before the refusal
      over_ = true;
      end_ = StripStatus::kFailed;
    } else if (stripRow_ == stripRows_) {
      over_ = true;
      end_ = StripStatus::kEnded;
    } else {
      return StripStatus::kRowsDone;
    }
  }
  if (r < rows && rowBytes != 0) std::memset(out + r * rowBytes, 0, (rows - r) * rowBytes);
  requestRow_ = 0;
  return end_;
}

bool DecodeModifiedHuffmanStrip(const std::uint8_t* input, std::uint8_t* output,
                                std::uint32_t inputCount, std::uint16_t rows, std::uint16_t width) {
  ModifiedHuffmanStripDecoder decoder;
  decoder.Begin((std::uint32_t{width} + 7) / 8, rows, width);
  decoder.Feed(input, inputCount, true);
  return decoder.Decode(output, rows) == StripStatus::kEnded;
}

}  // namespace corvelle::codecs
