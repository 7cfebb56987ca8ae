// The LZW decoder's table, code reading and copies, and the careful per-code step that handles
// every code (lzw.cpp describes the decoder as a whole).
//
// Internal to the LZW decoder's files (lzw.cpp and the instruction-set builds). Everything here
// lies in an anonymous namespace, so that each of those files has its own copies, compiled for
// its own instruction set, and no build's inline functions can stand in for another's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codecs/codecs.h"
#include "codecs/lzw_chunk.h"
#include "codecs/msb_bit_reader.h"
#include "cpu/compiler.h"

namespace corvelle::codecs {
namespace {

constexpr std::uint32_t kClearCode = 256;
constexpr std::uint32_t kEndCode = 257;
constexpr std::uint32_t kFirstFreeCode = 258;
// A cursor's nextCode before the first code after a clear (and at the strip's start).
constexpr std::uint32_t kFirstCodeNext = 0;
constexpr std::uint32_t kTableSize = 4096;
constexpr unsigned kMaxWidth = 12;
constexpr std::uint32_t kEarlyChange = 1;
// The largest size of the copies that may write past a string's end (LzwChunkBytes chooses 8
// or 16 per strip of short strings; strips of long strings take kLzwLongChunkBytes).
constexpr std::uint32_t kLargestChunk = kLzwLongChunkBytes;
static_assert(kLzwTailBytes == kLargestChunk - 1);

// A table entry, 8 bytes: the string's length in the low 16 bits (strings hold at most 3839
// bytes), and above them, as a signed number, how far its first byte lies from the output's
// first byte. Table strings lie in the output; the 256 single bytes lie in kByteValues, whose
// distance from the output is an address difference (taken as integers, so it is defined
// wherever the two lie). One form for both keeps the hot loop to one load, a mask and a shift
// per code, and one add to make the next entry.
using Entry = std::uint64_t;
constexpr unsigned kLengthBits = 16;
constexpr Entry kLengthMask = (Entry{1} << kLengthBits) - 1;
// A length no string has: clear and end codes, and single bytes too far from the output for the
// offset field (not on any platform we know of), so that the one length test of the hot loop
// sends them to the slow path.
constexpr std::uint32_t kSlowLength = static_cast<std::uint32_t>(kLengthMask);

// An entry not made yet, all bits set so that a memset writes it: its length is kSlowLength.
// On strips of short strings, the entries from nextCode up to the width's last code hold it, so
// the groups' one length test also turns away the code being defined and the codes past it.
constexpr Entry kUnmade = ~Entry{0};
static_assert((kUnmade & kLengthMask) == kSlowLength);

constexpr Entry MakeEntry(std::uint64_t distance, std::uint32_t length) {
  return (distance << kLengthBits) + length;
}
constexpr std::uint32_t LengthOf(Entry entry) {
  return static_cast<std::uint32_t>(entry & kLengthMask);
}
inline const std::uint8_t* StartOf(Entry entry, const std::uint8_t* output) {
  const auto distance = static_cast<std::int64_t>(entry) >> kLengthBits;
  return reinterpret_cast<const std::uint8_t*>(reinterpret_cast<std::uintptr_t>(output) +
                                               static_cast<std::uintptr_t>(distance));
}
// The entry one byte longer.
constexpr Entry Longer(Entry entry) { return entry + 1; }

// Entries live in the caller's untyped scratch; they are moved in and out with memcpy so the
// scratch needs no particular alignment.
class Table {
 public:
  explicit Table(void* scratch) : bytes_(static_cast<std::uint8_t*>(scratch)) {}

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
static_assert(sizeof(Entry) * kTableSize <= kLzwScratchBytes);

// Codes are read by their bit position in the strip, bit 0 being the most significant bit of
// byte 0. Where eight bytes from the code's first byte lie inside the input, one big-endian load
// holds at least 57 of the next bits, enough for a group of several codes of one width
// (GroupSize); near the strip's end the bytes of one code are joined one by one.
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

// The 256 byte values, and a chunk's worth more so that a chunk copy of a single byte reads
// inside the array.
constexpr std::array<std::uint8_t, 256 + kLargestChunk> MakeByteValues() {
  std::array<std::uint8_t, 256 + kLargestChunk> values{};
  for (std::size_t i = 0; i < 256; ++i) values[i] = static_cast<std::uint8_t>(i);
  return values;
}
constexpr std::array<std::uint8_t, 256 + kLargestChunk> kByteValueArray = MakeByteValues();
const std::uint8_t* const kByteValues = kByteValueArray.data();

// A chunk loads all its bytes before it stores any: a chunk may overlap its own destination past
// the string's end, and loads that read a store just made wait less when they match its bounds.
// Chunks over 16 bytes are loaded as 16-byte pieces, which the compilers keep in registers where
// a larger array would go through the stack.
template <std::size_t kBytes>
CORVELLE_ALWAYS_INLINE void CopyChunk(std::uint8_t* to, const std::uint8_t* from) {
  if constexpr (kBytes <= 16) {
    std::uint8_t chunk[kBytes];
    std::memcpy(chunk, from, kBytes);
    std::memcpy(to, chunk, kBytes);
  } else {
    static_assert(kBytes == 32 || kBytes == 64);
    std::uint8_t a[16], b[16], c[16], d[16];
    std::memcpy(a, from, 16);
    std::memcpy(b, from + 16, 16);
    if constexpr (kBytes == 64) {
      std::memcpy(c, from + 32, 16);
      std::memcpy(d, from + 48, 16);
    }
    std::memcpy(to, a, 16);
    std::memcpy(to + 16, b, 16);
    if constexpr (kBytes == 64) {
      std::memcpy(to + 32, c, 16);
      std::memcpy(to + 48, d, 16);
    }
  }
}

// Copies `length` (at least 1) bytes that lie wholly before `to` in the same buffer, writing
// exactly those bytes: short lengths as two fixed-size chunks that overlap in the middle, so
// there is neither a byte loop nor a write past the string. Up to kInlineCopyLimit bytes, 32-byte
// chunks, the last ending at the string's end: most long strings of graphics are a few chunks,
// for which a library call's size dispatch costs more than the copy; memcpy beyond.
constexpr std::uint32_t kInlineCopyLimit = 128;
inline void CopyEarlier(std::uint8_t* to, const std::uint8_t* from, std::uint32_t length) {
  if (length <= 3) {
    // 1, 2 or 3 bytes without a branch: positions 0, length / 2 and length - 1 cover them.
    to[0] = from[0];
    to[length >> 1] = from[length >> 1];
    to[length - 1] = from[length - 1];
  } else if (length <= 8) {
    CopyChunk<4>(to, from);
    CopyChunk<4>(to + length - 4, from + length - 4);
  } else if (length <= 16) {
    CopyChunk<8>(to, from);
    CopyChunk<8>(to + length - 8, from + length - 8);
  } else if (length <= 32) {
    CopyChunk<16>(to, from);
    CopyChunk<16>(to + length - 16, from + length - 16);
  } else if (length <= kInlineCopyLimit) {
    for (std::uint32_t done = 0; done + 32 < length; done += 32) {
      CopyChunk<32>(to + done, from + done);
    }
    CopyChunk<32>(to + length - 32, from + length - 32);
  } else {
    std::memcpy(to, from, length);
  }
}

// Where a piece's strings may go: a string that reaches `limit` (at most `expected`) ends the
// piece, and chunks land only below it.
struct OutputBounds {
  std::uint32_t limit;
  std::uint32_t expected;
};

// The first output position at which a chunk no longer fits below `limit`.
template <std::uint32_t kChunk>
constexpr std::uint32_t ChunkLimit(std::uint32_t limit) {
  return limit > kChunk ? limit - kChunk : 0;
}

// Writes `length` bytes of a string at output + written (below `expected`), none past it nor
// past `expected`: the run at `from`, or for the code being defined (`repeat`) the previous
// string at `from` and its own first byte. False when the copy reached the expected count.
inline bool CopyExact(std::uint8_t* output, std::uint32_t written, std::uint32_t expected,
                      const std::uint8_t* from, std::uint32_t length, bool repeat) {
  std::uint8_t* to = output + written;
  const std::uint32_t room = expected - written;
  const std::uint32_t body = repeat ? length - 1 : length;
  CopyEarlier(to, from, body < room ? body : room);
  if (repeat && body < room) to[body] = from[0];
  return length < room;
}

struct SlowCopy {
  bool expectedReached;
  bool paused;  // the string reached the limit: the piece ends after it
};

// A string that is long, or lies near the limit, or a single byte whose entry could not say
// where it lies. Long strings are copied exactly: they gain little from chunks. Every string that
// reaches the limit (where a piece pauses) comes here, and is copied exactly. Out of line, so the
// hot loop keeps its registers.
template <std::uint32_t kChunk>
CORVELLE_NOINLINE SlowCopy CopyLongOrNearEnd(OutputBounds bounds, std::uint8_t* output,
                                             std::uint32_t written, const std::uint8_t* from,
                                             std::uint32_t length, bool repeat) {
  if (!repeat && length <= kChunk && written < ChunkLimit<kChunk>(bounds.limit)) {
    CopyChunk<kChunk>(output + written, from);
    return {false, false};
  }
  const bool expectedReached = !CopyExact(output, written, bounds.expected, from, length, repeat);
  return {expectedReached, !expectedReached && written + length >= bounds.limit};
}

// Why a run of codes of one width ended.
enum class Stop { kWidthGrows, kClear, kEnd, kBadCode, kInputEnds, kExpectedReached, kPause };

// What passes from the codes of one width to the next.
struct State {
  std::size_t bitPosition;  // bits of the strip read so far
  std::uint32_t written;    // output bytes so far; never more than `expected`
  std::uint32_t nextCode;
  Entry previous;  // the string the last code wrote
};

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

// The decoding of one run of codes of one width, as the loops of lzw_short_strings.h and
// lzw_long_strings.h and the careful step share it. Positions and codes are full-width
// integers: they index memory, and 32-bit ones would be widened again at every use.
struct Codes {
  Table table;
  OutputBounds bounds;
  std::uint8_t* output;
  std::size_t chunkLimit;  // ChunkLimit(bounds.limit)
  std::size_t written;
  std::size_t nextCode;
  Entry previous;
  Stop stop;
};

// Makes the entry for the code just decoded, whose string of `length` bytes went to `written`.
template <bool kGrouped, unsigned kWidth, bool kFull>
CORVELLE_ALWAYS_INLINE void Define(Codes& codes, std::uint32_t length) {
  if constexpr (!kFull) {
    if constexpr (kGrouped) UnmakeAhead<kWidth>(codes.table, codes.nextCode);
    codes.table.Set(codes.nextCode++, Longer(codes.previous));
  }
  codes.previous = MakeEntry(codes.written, length);
  codes.written += length;
}

// One code, its bits already taken: every case of it. False when decoding stops (codes.stop
// says why; the width growing is left to the caller).
template <std::uint32_t kChunk, bool kGrouped, unsigned kWidth, bool kFull>
CORVELLE_ALWAYS_INLINE bool CarefulStep(Codes& codes, std::size_t code) {
  std::uint8_t* const output = codes.output;
  const std::size_t written = codes.written;
  const std::uint8_t* from;
  std::uint32_t length;
  bool repeat = false;
  if (kFull || code < codes.nextCode) [[likely]] {
    // A byte, a table string, or (by its length) a clear or end code.
    const Entry entry = codes.table.Get(code);
    length = LengthOf(entry);
    if (length <= kChunk && written < codes.chunkLimit) [[likely]] {
      // One chunk; it ends below `limit`, and so does the string. The whole chunk is loaded
      // before it is stored: the chunk may overlap the string's own destination past its end.
      CopyChunk<kChunk>(output + written, StartOf(entry, output));
      Define<kGrouped, kWidth, kFull>(codes, length);
      return true;
    }
    if (code - kClearCode < 2) {
      codes.stop = code == kClearCode ? Stop::kClear : Stop::kEnd;
      return false;
    }
    if (code < 256) {
      from = kByteValues + code;
      length = 1;
    } else {
      from = StartOf(entry, output);
    }
  } else if (code == codes.nextCode) {
    // The string being defined: the previous string and its own first byte.
    from = StartOf(codes.previous, output);
    length = LengthOf(codes.previous) + 1;
    if (length <= kChunk && written < codes.chunkLimit) [[likely]] {
      // The previous string ends where this one starts: a chunk from its start, its next
      // byte put right.
      CopyChunk<kChunk>(output + written, from);
      output[written + length - 1] = from[0];
      Define<kGrouped, kWidth, kFull>(codes, length);
      return true;
    }
    repeat = true;
  } else {
    codes.stop = Stop::kBadCode;
    return false;
  }
  if ((length > kChunk || repeat) && written + length < codes.bounds.limit) {
    // Long strings and the string being defined, exactly.
    std::uint8_t* to = output + written;
    const std::uint32_t body = repeat ? length - 1 : length;
    CopyEarlier(to, from, body);
    if (repeat) to[body] = from[0];
  } else {
    const SlowCopy slow = CopyLongOrNearEnd<kChunk>(
        codes.bounds, output, static_cast<std::uint32_t>(written), from, length, repeat);
    if (slow.expectedReached) {
      codes.stop = Stop::kExpectedReached;
      return false;
    }
    if (slow.paused) [[unlikely]] {
      // The string is whole (it ends below `expected`): the code counts, then the piece ends.
      Define<kGrouped, kWidth, kFull>(codes, length);
      codes.stop = Stop::kPause;
      return false;
    }
  }
  Define<kGrouped, kWidth, kFull>(codes, length);  // still below `limit`
  return true;
}

}  // namespace
}  // namespace corvelle::codecs
