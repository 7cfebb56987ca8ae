// The LZW decoder's table entries and code reading (lzw_strip_decoder.cpp describes the decoder
// as a whole).
//
// Internal to the LZW decoder's files. Everything here lies in an anonymous namespace, so that
// each file that makes a build has its own copies, compiled for its own instruction set, and no
// build's inline functions can stand in for another's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codecs/lzw_history.h"
#include "codecs/msb_bit_reader.h"
#include "cpu/compiler.h"

namespace corvelle::codecs::lzw {
namespace {

constexpr std::uint32_t kClearCode = 256;
constexpr std::uint32_t kEndCode = 257;
constexpr std::uint32_t kFirstFreeCode = 258;
// nextCode before the first code after a clear (and at the strip's start).
constexpr std::uint32_t kFirstCodeNext = 0;
constexpr unsigned kMaxWidth = 12;
constexpr std::uint32_t kEarlyChange = 1;

// A table entry, 8 bytes: the string's length in the low 16 bits, and above them, as a signed
// number, how far its first byte lies from the window's first byte. One form for a byte and a
// table string keeps the hot loop to one load, a mask and a shift per code, and one add to
// make the next entry.
using Entry = std::uint64_t;
constexpr unsigned kLengthBits = 16;
constexpr unsigned kDistanceShift = kLengthBits;
constexpr Entry kLengthMask = (Entry{1} << kLengthBits) - 1;
// A length no string has, so that the one length test of the hot loops sends an entry to the
// careful step: the clear and end codes, and entries whose bytes slid out of the window.
constexpr std::uint32_t kSlowLength = static_cast<std::uint32_t>(kLengthMask);

// An entry not made yet, all bits set so that a memset writes it: its length is kSlowLength.
// On strips of short strings, the entries from nextCode up to the width's last code hold it, so
// the groups' one length test also turns away the code being defined and the codes past it.
constexpr Entry kUnmade = ~Entry{0};
static_assert((kUnmade & kLengthMask) == kSlowLength);

constexpr Entry MakeEntry(std::uint64_t distance, std::uint32_t length) {
  return (distance << kDistanceShift) + length;
}
constexpr std::uint32_t LengthOf(Entry entry) {
  return static_cast<std::uint32_t>(entry & kLengthMask);
}
constexpr std::int64_t DistanceOf(Entry entry) {
  return static_cast<std::int64_t>(entry) >> kDistanceShift;
}
inline const std::uint8_t* StartOf(Entry entry, const std::uint8_t* window) {
  return window + DistanceOf(entry);
}
// The entry one byte longer: the string that `entry`'s string is the prefix of.
constexpr Entry Longer(Entry entry) { return entry + 1; }
// An entry whose bytes slid out of the window (History::staleLengths holds its length).
constexpr Entry kStaleEntry = kSlowLength;

// The table: entries are moved in and out with memcpy.
class Table {
 public:
  explicit Table(std::uint64_t* entries) : bytes_(reinterpret_cast<std::uint8_t*>(entries)) {}

  Entry Get(std::size_t code) const {
    Entry entry;
    std::memcpy(&entry, bytes_ + code * sizeof(Entry), sizeof(Entry));
    return entry;
  }
  void Set(std::size_t code, Entry entry) {
    std::memcpy(bytes_ + code * sizeof(Entry), &entry, sizeof(Entry));
  }
  // Marks entries [from, to) as not yet made (kUnmade).
  void Unmake(std::size_t from, std::size_t to) {
    if (from < to) std::memset(bytes_ + from * sizeof(Entry), 0xFF, (to - from) * sizeof(Entry));
  }
  // Marks the two entries from `code` on as not yet made, with one 16-byte store.
  void UnmakePair(std::size_t code) {
    static constexpr std::uint8_t kOnes[2 * sizeof(Entry)] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                              0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                              0xFF, 0xFF, 0xFF, 0xFF};
    std::memcpy(bytes_ + code * sizeof(Entry), kOnes, sizeof kOnes);
  }

 private:
  std::uint8_t* bytes_;
};

// Codes are read by their bit position in the input, bit 0 being the most significant bit of
// byte 0. Where eight bytes from the code's first byte lie inside the input, one big-endian load
// holds at least 57 of the next bits, enough for a group of several codes of one width
// (GroupSize); near the input's end the bytes of one code are joined one by one.
inline std::uint64_t LoadBits(const std::uint8_t* input, std::size_t bitPosition) {
  std::uint64_t value;
  std::memcpy(&value, input + (bitPosition >> 3), sizeof value);
  return BigEndian64(value) << (bitPosition & 7);
}

// The first bit position from which LoadBits would read at or past the input count.
inline std::size_t LoadLimit(std::uint32_t inputCount) {
  return inputCount >= 8 ? (std::size_t{inputCount} - 7) * 8 : 0;
}

// A code of `width` bits at `bitPosition`, available exactly when its last bit lies in the
// input, that is when its last byte's index is below the input count; nothing of it is read
// otherwise, nor any byte past its last. `loadLimit` is LoadLimit(inputCount).
inline bool ReadCodeAt(const std::uint8_t* input, std::uint32_t inputCount, std::size_t loadLimit,
                       std::size_t bitPosition, unsigned width, std::uint32_t& code) {
  if (bitPosition < loadLimit) [[likely]] {
    code = static_cast<std::uint32_t>(LoadBits(input, bitPosition) >> (64 - width));
    return true;
  }
  const std::size_t first = bitPosition >> 3;
  const std::size_t last = (bitPosition + width - 1) >> 3;
  if (last >= inputCount) return false;
  std::uint32_t bits = 0;
  for (std::size_t i = first; i <= last; ++i) bits = bits << 8 | input[i];
  const unsigned tail = static_cast<unsigned>((last + 1) * 8 - (bitPosition + width));
  code = (bits >> tail) & ((1u << width) - 1);
  return true;
}

// How many codes of `width` bits one LoadBits holds.
constexpr unsigned GroupSize(unsigned width) { return 57 / width; }

// nextCode after which codes are one bit wider (early change: the code read after entry
// 2^width - 2 is added); at 12 bits, the full table.
constexpr std::uint32_t WidthLimit(unsigned width) {
  return width == kMaxWidth ? kTableSize : (1u << width) - kEarlyChange;
}

// On strips of short strings, the entries from nextCode up to the last code of the width hold
// kUnmade, so that the groups need no test of the code against nextCode. Defining entry n at w
// bits (9 to 11) also marks entries 2n + 2 and 2n + 3, which only codes of w + 1 bits name: as n
// runs from 2^(w-1) - 1 to 2^w - 2, that marks all of [2^w, 2^(w+1)) before the width grows,
// except the 10-bit codes 512 to 517 (the 9-bit codes start at 258, not 255). One 16-byte store
// a code, spread over the decoding, costs less than clearing the table at each reset, and 12-bit
// codes need none. The 9-bit codes' start marks the rest: entries nextCode to 517.
template <unsigned kWidth>
CORVELLE_ALWAYS_INLINE void UnmakeAhead(Table& table, std::size_t nextCode) {
  if constexpr (kWidth < kMaxWidth) table.UnmakePair(2 * nextCode + 2);
}

}  // namespace
}  // namespace corvelle::codecs::lzw
