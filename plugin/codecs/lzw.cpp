// TIFF LZW strips (TIFF 6.0 compression 5): MSB-first codes of 9 to 12 bits with early change.
//
// Every string the table can name has already been written to the output once, so an entry
// need not hold the string as a chain of prefixes: it holds where its bytes lie in the output
// written so far and how many there are, and decoding a code copies that run. Entry k is made
// when the code after the one that wrote string s arrives: it is s plus the first byte of the
// string that follows s, and those bytes are exactly the output from s's start onwards, one byte
// longer than s. A copy's source always ends at or before its destination begins, and the
// output is never written past the expected count, so the output itself is the only history.
//
// The caller's table scratch holds the entries 258 to 4095 (8 bytes each: output offset and
// length); codes below 256 are their own byte and need no entry.
#include <cstring>

#include "codecs/codecs.h"

namespace corvelle::codecs {
namespace {

constexpr std::uint32_t kClearCode = 256;
constexpr std::uint32_t kEndCode = 257;
constexpr std::uint32_t kFirstFreeCode = 258;
constexpr std::uint32_t kTableSize = 4096;
constexpr unsigned kMaxWidth = 12;
constexpr std::uint32_t kEarlyChange = 1;

struct Run {
  std::uint32_t offset;  // where the string's bytes begin in the output
  std::uint32_t length;
};

// Entries live in the caller's untyped scratch; they are moved in and out with memcpy so the
// scratch needs no particular alignment.
class Table {
 public:
  explicit Table(void* scratch) : bytes_(static_cast<std::uint8_t*>(scratch)) {}

  Run Get(std::uint32_t code) const {
    Run run;
    std::memcpy(&run, bytes_ + code * sizeof(Run), sizeof(Run));
    return run;
  }
  void Set(std::uint32_t code, Run run) {
    std::memcpy(bytes_ + code * sizeof(Run), &run, sizeof(Run));
  }

 private:
  std::uint8_t* bytes_;
};
static_assert(sizeof(Run) * kTableSize <= kLzwScratchBytes);

// Codes of `width` bits, most significant bit first, read from a 64-bit buffer that is
// refilled from bytes below the input count only. A code is available exactly when its last bit
// lies in the input, that is when its last byte's index is below the input count.
class CodeReader {
 public:
  CodeReader(const std::uint8_t* input, std::uint32_t inputCount)
      : input_(input), inputCount_(inputCount) {}

  bool Read(unsigned width, std::uint32_t& code) {
    if (count_ < width) {
      Refill();
      if (count_ < width) return false;
    }
    code = static_cast<std::uint32_t>(bits_ >> (64 - width));
    bits_ <<= width;
    count_ -= width;
    return true;
  }

 private:
  void Refill() {
    if (inputCount_ - position_ >= 8) {
      std::uint64_t word = 0;
      for (int i = 0; i < 8; ++i) word = (word << 8) | input_[position_ + i];
      // Whole bytes only; the bits of the next byte that land below the count are its own
      // leading bits and are written again, unchanged, when it is taken.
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

  const std::uint8_t* input_;
  std::uint32_t inputCount_;
  std::uint32_t position_ = 0;
  std::uint64_t bits_ = 0;
  unsigned count_ = 0;
};

// Copies `length` bytes that lie wholly before `to` in the same buffer.
inline void CopyEarlier(std::uint8_t* to, const std::uint8_t* from, std::uint32_t length) {
  if (length <= 8) {
    for (std::uint32_t i = 0; i < length; ++i) to[i] = from[i];
  } else {
    std::memcpy(to, from, length);
  }
}

}  // namespace

bool DecodeLzwStrip(const std::uint8_t* input, std::uint8_t* output, std::uint32_t inputCount,
                    std::uint32_t expected, void* tableScratch) {
  if (expected == 0) return true;
  Table table(tableScratch);
  CodeReader reader(input, inputCount);
  std::uint32_t written = 0;  // output bytes so far; never more than `expected`
  std::uint32_t code = 0;

  for (;;) {
    // After a reset (and at the start): the first code that is not a clear names a byte.
    std::uint32_t nextCode = kFirstFreeCode;
    unsigned width = 9;
    do {
      if (!reader.Read(width, code)) return false;
    } while (code == kClearCode);
    if (code == kEndCode) return true;
    if (code > kEndCode) return false;
    output[written++] = static_cast<std::uint8_t>(code);
    if (written == expected) return true;
    Run previous{written - 1, 1};

    for (;;) {
      if (!reader.Read(width, code)) return false;
      if (code == kClearCode) break;
      if (code == kEndCode) return true;

      const std::uint32_t start = written;
      const std::uint32_t room = expected - written;
      std::uint32_t length;
      if (code < 256) {
        output[written++] = static_cast<std::uint8_t>(code);
        length = 1;
      } else if (code < nextCode) {
        const Run run = table.Get(code);
        length = run.length;
        if (length >= room) {
          CopyEarlier(output + written, output + run.offset, room);
          return true;
        }
        CopyEarlier(output + written, output + run.offset, length);
        written += length;
      } else if (code == nextCode) {
        // The string being defined: the previous string and its own first byte.
        length = previous.length + 1;
        if (length >= room) {
          CopyEarlier(output + written, output + previous.offset,
                      room < previous.length ? room : previous.length);
          if (room > previous.length) output[written + previous.length] = output[previous.offset];
          return true;
        }
        CopyEarlier(output + written, output + previous.offset, previous.length);
        output[written + previous.length] = output[previous.offset];
        written += length;
      } else {
        return false;
      }
      if (written == expected) return true;

      if (nextCode < kTableSize) {
        table.Set(nextCode, Run{previous.offset, previous.length + 1});
        if (kEarlyChange + nextCode == (1u << width) - 1 && width != kMaxWidth) ++width;
        ++nextCode;
      }
      previous = Run{start, length};
    }
  }
}

}  // namespace corvelle::codecs
