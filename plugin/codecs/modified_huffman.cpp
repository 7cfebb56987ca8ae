// CCITT 1-D Modified Huffman strips (TIFF 6.0 compression 2, ITU-T T.4 run-length codes).
//
// Runs are decoded one code word at a time through the two-level tables of t4_codes, from a
// 64-bit bit buffer that is refilled only from bytes below the input count. Near the end of the
// input the buffer holds fewer bits than the longest code; the bits after the real ones read as
// 0, and a code word is accepted only when all its bits are real. T.4's code words are
// prefix-free, so that decides exactly as a walk bit by bit would: a code that needs a missing
// bit, and a bit sequence that no code continues, both end the strip with false.
#include <cstring>

#include "codecs/codecs.h"
#include "codecs/t4_codes.h"

namespace corvelle::codecs {
namespace {

class BitReader {
 public:
  BitReader(const std::uint8_t* input, std::uint32_t inputCount)
      : input_(input), inputCount_(inputCount) {}

  // Makes at least kT4LongestCode bits available unless the input is used up.
  void Refill() {
    if (inputCount_ - position_ >= 8) {
      std::uint64_t word = 0;
      for (int i = 0; i < 8; ++i) word = (word << 8) | input_[position_ + i];
      // Takes whole bytes only; the bits of a partly taken byte that land below the count are
      // that byte's own leading bits and are written again, unchanged, when it is taken.
      const unsigned bytes = (63 - count_) >> 3;
      bits_ |= word >> count_;
      position_ += bytes;
      count_ += bytes * 8;
      return;
    }
    while (count_ <= 56 && position_ < inputCount_) {
      bits_ |= std::uint64_t{input_[position_++]} << (56 - count_);
      count_ += 8;
    }
  }

  // The next code word of a colour's table: its table entry, or 0 when the bits are no code
  // word or the code word runs past the end of the input.
  std::uint16_t Next(const T4Lookup& lookup) {
    if (count_ < kT4LongestCode) Refill();
    std::uint16_t entry = lookup.first[bits_ >> (64 - kT4FirstBits)];
    if (T4EntryLength(entry) == kT4LinkLength) {
      const auto index = (bits_ >> (64 - kT4LongestCode)) & ((1u << kT4SecondBits) - 1);
      entry = lookup.second[T4EntryRun(entry)][index];
    }
    const unsigned length = T4EntryLength(entry);
    if (length == 0 || length > count_) return 0;
    bits_ <<= length;
    count_ -= length;
    return entry;
  }

  // Moves on to the next whole input byte if part of the current one was taken.
  void AlignToByte() {
    const unsigned partial = count_ & 7u;
    bits_ <<= partial;
    count_ -= partial;
  }

 private:
  const std::uint8_t* input_;
  std::uint32_t inputCount_;
  std::uint32_t position_ = 0;  // next byte to load into the buffer
  std::uint64_t bits_ = 0;      // the next bits of the input, most significant first
  unsigned count_ = 0;          // how many of them are real
};

// Sets `count` bits of `row` from bit `start` on (both in pixels, most significant bit first).
void SetBlack(std::uint8_t* row, std::uint32_t start, std::uint32_t count) {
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
  std::memset(byte, 0xFF, count >> 3);
  byte += count >> 3;
  if ((count & 7u) != 0) *byte |= static_cast<std::uint8_t>(~(0xFFu >> (count & 7u)));
}

}  // namespace

bool DecodeModifiedHuffmanStrip(const std::uint8_t* input, std::uint8_t* output,
                                std::uint32_t inputCount, std::uint16_t rows,
                                std::uint16_t width) {
  if (width == 0) return true;  // every row is empty: no input, no output
  const std::size_t rowBytes = (std::size_t{width} + 7) / 8;
  BitReader reader(input, inputCount);
  for (std::uint16_t r = 0; r < rows; ++r) {
    std::uint8_t* row = output + r * rowBytes;
    std::uint32_t done = 0;
    bool black = false;
    while (done < width) {
      const T4Lookup& lookup = black ? kT4BlackLookup : kT4WhiteLookup;
      std::uint32_t run = 0;
      for (;;) {
        const std::uint16_t entry = reader.Next(lookup);
        if (entry == 0) return false;
        run += T4EntryRun(entry);
        // A run already longer than the row can only end in a refusal; stopping here writes
        // nothing, as the refusal would, and keeps the sum small.
        if (run > width) return false;
        if (T4EntryRun(entry) < 64) break;  // a terminating code ends the run
      }
      if (done + run > width) return false;
      if (black && run != 0) SetBlack(row, done, run);
      done += run;
      black = !black;
    }
    reader.AlignToByte();
  }
  return true;
}

}  // namespace corvelle::codecs
