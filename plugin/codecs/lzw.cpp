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
// The caller's table scratch holds the 4096 entries, 8 bytes each (position and length, see
// Entry); slots 0 to 255 say "one byte long" and point into a constant table of the 256 byte
// values, so a byte and a table string take the same path, and slots 256 and 257 send the clear
// and end codes off it.
//
// Most strings are a few bytes long. Copying each exactly costs a branch per length class,
// which mispredicts on photographic data; instead a string of up to a chunk's size (8 or 16
// bytes on strips of short strings, chosen per strip by LzwChunkBytes; 64 on strips of long
// strings) is copied as one chunk, and the bytes the chunk puts past the string's end are
// overwritten by the strings that follow. When decoding stops before the expected count (end
// code, bad code, input used up), up to a chunk's size less one of such bytes remain past the
// stopping point, which the caller clears or ignores (codecs.h); keeping the caller's bytes there
// instead meant saving every output byte before a chunk could land on it, 2 to 5 % of an LZW
// import. Chunks land only below the limit (the expected count, or where a piece pauses), so
// nothing is written at or past it. The string being defined (code equal to nextCode, more than
// half the codes on runs of one colour) is the previous string, which ends where it starts, and
// that string's first byte: a chunk from the previous string's start and one byte put right.
// Long strings and strings near the limit are copied exactly.
//
// Codes are read by a loop per code width (DecodeCodes), so that the width is a constant in it.
// On strips of short strings (LzwShortStrings) the loop takes codes in groups from one 64-bit
// load: while the next codes are strings of at most a chunk, below nextCode, and the group both
// ends below the width's last code and starts far enough below the chunk limit for all its
// chunks, each code costs one table load, one length test and one chunk copy. Any other code
// ends the group and goes through the careful per-code step, which handles every case. The
// entries a group may not take (the code being defined and the codes past it) hold a length no
// chunk copies (UnmakeAhead), so the length test is the groups' only test of a code. On strips
// of long strings a loop of chunks takes the codes one by one while each string is at most two
// chunks, holding the chunk it stored last in registers, so that the string being defined is
// made from them rather than loaded back from the output. Where the processor and system have
// AVX-512, those strips take a build of the decoder for it (DecodeLongStringsWide), which holds
// the chunk in one 64-byte register; lzw_paths.h lets tests choose the path.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "codecs/codecs.h"
#include "codecs/lzw_chunk.h"
#include "codecs/lzw_paths.h"
#include "codecs/msb_bit_reader.h"
#include "cpu/cpu.h"

// The AVX-512 build of the decoder for strips of long strings (x86-64 with GCC or Clang, chosen
// at run time). Not built by GCC for Windows, which cannot keep 64-byte stack slots aligned on
// Win64 (a spill could fault), as with the conversions' wide kernels.
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__) && \
    !(defined(_WIN32) && !defined(__clang__))
#define CORVELLE_LZW_WIDE 1
#else
#define CORVELLE_LZW_WIDE 0
#endif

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
// otherwise, nor any byte past its last.
// `loadLimit` is LoadLimit(inputCount).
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

// Strips whose input is too large to lie in the cache (LzwPrefetchesInput) are decoded by a
// build of the loops (kPrefetch) whose groups ask for the input 4 KB ahead: a hint, which never
// faults, its address formed as an integer because it may lie past the input's end.
inline void PrefetchInput(const std::uint8_t* at) {
  constexpr std::uintptr_t kAhead = 4096;
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(at) + kAhead));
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

// A chunk loads all its bytes before it stores any (a chunk may overlap its own destination past
// the string's end, and loads that read a store just made wait less when they match its bounds).
// Chunks over 16 bytes are loaded as 16-byte pieces: GCC keeps each in a register, where a
// larger array went through the stack, two stores more for every 16 bytes (64-byte chunks
// through the stack were no faster than 32-byte ones; in registers they are 9 % faster on RGB8
// graphics).
template <std::size_t kBytes>
inline void CopyChunk(std::uint8_t* to, const std::uint8_t* from) {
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

// One byte set (0xFF) at kLargestChunk, zeros around it: the bytes from kOneByteMask +
// kLargestChunk - k on have that byte at index k.
constexpr std::array<std::uint8_t, 2 * kLargestChunk> MakeOneByteMask() {
  std::array<std::uint8_t, 2 * kLargestChunk> mask{};
  mask[kLargestChunk] = 0xFF;
  return mask;
}
constexpr std::array<std::uint8_t, 2 * kLargestChunk> kOneByteMask = MakeOneByteMask();

// 16 bytes as one vector (GCC and Clang vector extensions: an SSE2 register on x86-64).
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
inline Bytes16 Load16(const std::uint8_t* from) {
  Bytes16 v;
  std::memcpy(&v, from, 16);
  return v;
}
inline void Store16(std::uint8_t* to, Bytes16 v) { std::memcpy(to, &v, 16); }

// The chunk the loop of chunks (DecodeCodes) stored last, held in registers: loaded from a
// string, given the string's first byte at one index (the string being defined), stored. The
// portable form holds four 16-byte pieces. Members and inlined calls only, no references to the
// pieces: a lambda that took them by reference made GCC keep them on the stack (RGBA8 graphics
// 25 % slower).
struct HeldChunk16 {
  Bytes16 p0, p1, p2, p3, first;

  [[gnu::always_inline]] void Load(const std::uint8_t* from) {
    p0 = Load16(from);
    p1 = Load16(from + 16);
    p2 = Load16(from + 32);
    p3 = Load16(from + 48);
    first = Bytes16{} + p0[0];
  }
  // The first byte where `mask` (64 bytes) is set.
  [[gnu::always_inline]] void PutFirst(const std::uint8_t* mask) {
    p0 ^= (p0 ^ first) & Load16(mask);
    p1 ^= (p1 ^ first) & Load16(mask + 16);
    p2 ^= (p2 ^ first) & Load16(mask + 32);
    p3 ^= (p3 ^ first) & Load16(mask + 48);
  }
  [[gnu::always_inline]] void Store(std::uint8_t* to) const {
    Store16(to, p0);
    Store16(to + 16, p1);
    Store16(to + 32, p2);
    Store16(to + 48, p3);
  }
};

#if CORVELLE_LZW_WIDE
// The same in one 64-byte AVX-512 register (GCC and Clang vector extensions), for the build of
// the decoder that runs where the processor and system have AVX-512 (DecodeLongStringsWide).
using Bytes64 = std::uint8_t __attribute__((vector_size(64)));
#define CORVELLE_LZW_TARGET_WIDE gnu::target("avx512f,avx512bw,avx512vl")

struct HeldChunk64 {
  Bytes64 p, first;

  [[gnu::always_inline]] void Load(const std::uint8_t* from) {
    std::memcpy(&p, from, 64);
    first = Bytes64{} + p[0];
  }
  [[gnu::always_inline]] void PutFirst(const std::uint8_t* mask) {
    Bytes64 m;
    std::memcpy(&m, mask, 64);
    p ^= (p ^ first) & m;
  }
  [[gnu::always_inline]] void Store(std::uint8_t* to) const { std::memcpy(to, &p, 64); }
};
#endif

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

// The first output position at which a chunk no longer fits below `limit`.
template <std::uint32_t kChunk>
inline std::uint32_t ChunkLimit(std::uint32_t limit) {
  return limit > kChunk ? limit - kChunk : 0;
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
[[gnu::noinline]] SlowCopy CopyLongOrNearEnd(OutputBounds bounds, std::uint8_t* output,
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
inline void UnmakeAhead(Table& table, std::size_t nextCode) {
  if constexpr (kWidth < kMaxWidth) table.UnmakePair(2 * nextCode + 2);
}

// Decodes codes of kWidth bits until nextCode reaches the next width's first value (kFull:
// until a clear code, the table being full), decoding stops, or a string reaches the bounds'
// limit (the expected count, or where a piece pauses, after that string). The width is a
// constant here, so reading a code is two fixed shifts, and the width change costs one compare
// per code. Only the exact copies compare with the limit; chunks start below chunkLimit, so
// they never reach it.
template <std::uint32_t kChunk, bool kGrouped, bool kPrefetch, typename Held, unsigned kWidth,
          bool kFull>
[[gnu::always_inline]] inline Stop DecodeCodes(State& state, Table table, OutputBounds bounds,
                                               const std::uint8_t* input, std::uint32_t inputCount,
                                               std::uint8_t* output) {
  const std::uint32_t limit = bounds.limit;
  const std::size_t chunkLimit = ChunkLimit<kChunk>(limit);
  // Positions and codes as full-width integers: they index memory, and 32-bit ones would be
  // widened again at every use.
  std::size_t bitPosition = state.bitPosition;
  std::size_t written = state.written;
  std::size_t nextCode = kFull ? kTableSize : state.nextCode;
  Entry previous = state.previous;
  Stop stop = Stop::kInputEnds;

  // One code, its bits already taken. False when decoding stops (the width growing included).
  auto step = [&](std::size_t code) __attribute__((always_inline))->bool {
    const std::uint8_t* from;
    std::uint32_t length;
    bool repeat = false;
    if (kFull || code < nextCode) [[likely]] {
      // A byte, a table string, or (by its length) a clear or end code.
      const Entry entry = table.Get(code);
      length = LengthOf(entry);
      if (length <= kChunk && written < chunkLimit) [[likely]] {
        // One chunk; it ends below `limit`, and so does the string. The whole chunk is loaded
        // before it is stored: the chunk may overlap the string's own destination past its end.
        CopyChunk<kChunk>(output + written, StartOf(entry, output));
        goto copied;
      }
      if (code - kClearCode < 2) {
        stop = code == kClearCode ? Stop::kClear : Stop::kEnd;
        return false;
      }
      if (code < 256) {
        from = kByteValues + code;
        length = 1;
      } else {
        from = StartOf(entry, output);
      }
    } else if (code == nextCode) {
      // The string being defined: the previous string and its own first byte.
      from = StartOf(previous, output);
      length = LengthOf(previous) + 1;
      if (length <= kChunk && written < chunkLimit) [[likely]] {
        // The previous string ends where this one starts: a chunk from its start, its next
        // byte put right.
        CopyChunk<kChunk>(output + written, from);
        output[written + length - 1] = from[0];
        goto copied;
      }
      repeat = true;
    } else {
      stop = Stop::kBadCode;
      return false;
    }
    if ((length > kChunk || repeat) && written + length < limit) {
      // Long strings and the string being defined, exactly.
      std::uint8_t* to = output + written;
      const std::uint32_t body = repeat ? length - 1 : length;
      CopyEarlier(to, from, body);
      if (repeat) to[body] = from[0];
    } else {
      const SlowCopy slow = CopyLongOrNearEnd<kChunk>(
          bounds, output, static_cast<std::uint32_t>(written), from, length, repeat);
      if (slow.expectedReached) {
        stop = Stop::kExpectedReached;
        return false;
      }
      if (slow.paused) [[unlikely]] {
        // The string is whole (it ends below `expected`): the code counts, then the piece ends.
        if constexpr (!kFull) {
          if constexpr (kGrouped) UnmakeAhead<kWidth>(table, nextCode);
          table.Set(nextCode++, Longer(previous));
        }
        previous = MakeEntry(written, length);
        written += length;
        stop = Stop::kPause;
        return false;
      }
    }
  copied:
    if constexpr (!kFull) {
      if constexpr (kGrouped) UnmakeAhead<kWidth>(table, nextCode);
      table.Set(nextCode++, Longer(previous));
    }
    previous = MakeEntry(written, length);
    written += length;  // still below `limit`
    return true;
  };

  constexpr unsigned kGroup = GroupSize(kWidth);
  // The per-code reader's buffer (strips of long strings only).
  std::uint64_t bits = 0;
  unsigned buffered = 0;
  std::size_t bufferEnd = bitPosition;
  // A group's first chunk starts at least this far below chunkLimit, so that its last does too.
  constexpr std::size_t kMargin = std::size_t{kChunk} * (kGroup - 1);
  const std::size_t loadLimit = LoadLimit(inputCount);
  // The entries from nextCode to the 9-bit codes' end, and the 10-bit ones that UnmakeAhead
  // does not reach.
  if constexpr (kGrouped && kWidth == 9) table.Unmake(nextCode, 2 * kFirstFreeCode + 2);
  for (;;) {
    if constexpr (kGrouped) {
      // Groups of codes from one load each, each code a string of at most a chunk copied as
      // one chunk: the common case. `groups` counts the groups whose load lies inside the
      // input and that end at or before the width grows; each group also starts only far
      // enough below chunkLimit that all its chunks do. Any other code ends the groups and is
      // decoded below.
      std::size_t groups =
          bitPosition < loadLimit ? (loadLimit - 1 - bitPosition) / (kGroup * kWidth) + 1 : 0;
      if constexpr (!kFull) {
        const std::size_t byWidth = (WidthLimit(kWidth) - nextCode) / kGroup;
        if (byWidth < groups) groups = byWidth;
      }
      // Groups start below this output position.
      const std::size_t groupLimit = chunkLimit > kMargin ? chunkLimit - kMargin : 0;
      // Where a group of a whole number of bytes (12-bit codes) starts: the input byte and the
      // bit in it, which stays the same from group to group.
      constexpr std::size_t kGroupBytes = kGroup * kWidth % 8 == 0 ? kGroup * kWidth / 8 : 0;
      const std::uint8_t* groupByte = input + (bitPosition >> 3);
      const unsigned groupBit = static_cast<unsigned>(bitPosition & 7);
      Entry pending = Longer(previous);  // the entry the next code adds
      bool ended = false;                // a code that the groups do not take
      unsigned endedBits = 0;            // bits of the codes taken from the group it ended
      while (groups != 0 && written < groupLimit) {
        --groups;
        std::uint64_t groupBits;
        if constexpr (kGroupBytes != 0) {
          if constexpr (kPrefetch) PrefetchInput(groupByte);
          std::memcpy(&groupBits, groupByte, sizeof groupBits);
          groupBits = BigEndian64(groupBits) << groupBit;
          groupByte += kGroupBytes;
        } else {
          if constexpr (kPrefetch) PrefetchInput(input + (bitPosition >> 3));
          groupBits = LoadBits(input, bitPosition);
        }
        unsigned taken = 0;
#pragma GCC unroll 8
        for (; taken < kGroup; ++taken) {
          // Codes from nextCode on find kUnmade, whose length ends the group.
          const std::size_t code = static_cast<std::size_t>(groupBits >> (64 - kWidth));
          const Entry entry = table.Get(code);
          const std::uint32_t length = LengthOf(entry);
          if (length > kChunk) [[unlikely]]
            break;
          groupBits <<= kWidth;
          CopyChunk<kChunk>(output + written, StartOf(entry, output));
          if constexpr (!kFull) {
            UnmakeAhead<kWidth>(table, nextCode);
            table.Set(nextCode++, pending);
          }
          pending = Longer(MakeEntry(written, length));
          written += length;
        }
        if constexpr (kGroupBytes == 0) bitPosition += taken * kWidth;
        if (taken != kGroup) [[unlikely]] {
          if constexpr (kGroupBytes != 0) {
            groupByte -= kGroupBytes;
            endedBits = taken * kWidth;
          }
          ended = true;
          break;
        }
      }
      previous = pending - 1;
      if constexpr (kGroupBytes != 0)
        bitPosition = static_cast<std::size_t>(groupByte - input) * 8 + groupBit + endedBits;
      if (!kFull && nextCode == WidthLimit(kWidth)) {
        stop = Stop::kWidthGrows;
        break;
      }
      // Groups ran out by their count: count again.
      if (!ended && groups == 0 && written + kMargin < chunkLimit && bitPosition < loadLimit &&
          (kFull || nextCode + kGroup <= WidthLimit(kWidth)))
        continue;
    }
    if constexpr (!kGrouped) {
      static_assert(kChunk == 64, "the held chunk is 64 bytes (HeldChunk16, HeldChunk64)");
      // Runs of chunks: codes whose strings are at most a chunk, copied as one (or at most two,
      // which are 4 to 7 % of the codes of graphics), with the chunk last stored held in
      // registers. On runs of one colour most codes name the string being defined, the previous
      // string and its first byte after it: from the registers that is the held chunk with one
      // byte replaced, where loading it back from the output waits for the stores of the code
      // before. No call in this loop, so nothing held is spilled. Any other code, and the
      // input's last bytes, leave it, the code not taken.
      Held chunk{};
      bool held = false;
      for (;;) {
        if (buffered < kWidth) {
          bitPosition = bufferEnd - buffered;
          if (bitPosition >= loadLimit) break;
          bits = LoadBits(input, bitPosition);
          buffered = 64 - static_cast<unsigned>(bitPosition & 7);
          bufferEnd = bitPosition + buffered;
        }
        if (written >= chunkLimit) break;
        const auto code = static_cast<std::size_t>(bits >> (64 - kWidth));
        std::uint32_t length;
        if (kFull || code < nextCode) {
          const Entry entry = table.Get(code);
          length = LengthOf(entry);
          const std::uint8_t* from = StartOf(entry, output);
          if (length > kChunk) [[unlikely]] {
            // Up to two chunks: the second one first, while the first stays held.
            if (length > 2 * kChunk || written + kChunk >= chunkLimit) break;
            CopyChunk<kChunk>(output + written + kChunk, from + kChunk);
          }
          chunk.Load(from);
        } else if (code == nextCode) {
          length = LengthOf(previous) + 1;
          if (length > kChunk) break;
          if (!held) chunk.Load(StartOf(previous, output));
          chunk.PutFirst(kOneByteMask.data() + kLargestChunk - (length - 1));
        } else {
          break;
        }
        chunk.Store(output + written);
        held = true;
        bits <<= kWidth;
        buffered -= kWidth;
        if constexpr (!kFull) table.Set(nextCode++, Longer(previous));
        previous = MakeEntry(written, length);
        written += length;
        if (!kFull && nextCode == WidthLimit(kWidth)) break;
      }
      if (!kFull && nextCode == WidthLimit(kWidth)) {
        stop = Stop::kWidthGrows;
        break;
      }
    }
    std::uint32_t code;
    if constexpr (kGrouped) {
      if (!ReadCodeAt(input, inputCount, loadLimit, bitPosition, kWidth, code)) break;
      bitPosition += kWidth;
    } else {
      // Codes one by one from a buffer of the next bits, `buffered` of them real; bitPosition
      // is bufferEnd - buffered.
      if (buffered < kWidth) [[unlikely]] {
        bitPosition = bufferEnd - buffered;
        if (bitPosition < loadLimit) {
          bits = LoadBits(input, bitPosition);
          buffered = 64 - static_cast<unsigned>(bitPosition & 7);
          bufferEnd = bitPosition + buffered;
        } else {
          if (!ReadCodeAt(input, inputCount, loadLimit, bitPosition, kWidth, code)) break;
          bits = std::uint64_t{code} << (64 - kWidth);
          buffered = kWidth;
          bufferEnd = bitPosition + kWidth;
        }
      }
      code = static_cast<std::uint32_t>(bits >> (64 - kWidth));
      bits <<= kWidth;
      buffered -= kWidth;
    }
    if (!step(code)) break;
    if (!kFull && nextCode == WidthLimit(kWidth)) {
      stop = Stop::kWidthGrows;
      break;
    }
  }
  if constexpr (!kGrouped) bitPosition = bufferEnd - buffered;
  state = State{bitPosition, static_cast<std::uint32_t>(written),
                static_cast<std::uint32_t>(nextCode), previous};
  return stop;
}

// Aligned to a cache line, so that where the linker places it does not move its inner loops
// against the instruction fetch: on graphics that alone was worth 2 %.
//
// Decodes from `cursor` on, and leaves in it where decoding goes on. A piece that pauses at a
// count stops after the string that reaches `until`: every chunk of it landed below `until`, so
// no byte past the stopping point was written ahead. A piece that pauses at a clear code decodes
// as one call would (its chunks land below the expected count), and may leave chunk bytes past
// the stopping point, which the next piece overwrites.
template <std::uint32_t kChunk, bool kGrouped, bool kPrefetch, typename Held>
[[gnu::always_inline]] inline void DecodeStripBody(const std::uint8_t* input, std::uint8_t* output,
                                                   std::uint32_t inputCount, std::uint32_t expected,
                                                   void* tableScratch, LzwCursor& cursor,
                                                   std::uint32_t until, LzwPause pause) {
  Table table(tableScratch);
  if (cursor.bitPosition == 0) {
    // The single bytes, by their distance from the output, where that fits the offset field.
    const std::uint64_t first =
        reinterpret_cast<std::uintptr_t>(kByteValues) - reinterpret_cast<std::uintptr_t>(output);
    auto fits = [](std::uint64_t distance) {
      return (static_cast<std::int64_t>(MakeEntry(distance, 0)) >> kLengthBits) ==
             static_cast<std::int64_t>(distance);
    };
    if (fits(first) && fits(first + 255)) {
      for (std::uint32_t byte = 0; byte < 256; ++byte) table.Set(byte, MakeEntry(first + byte, 1));
    } else {
      for (std::uint32_t byte = 0; byte < 256; ++byte) table.Set(byte, MakeEntry(0, kSlowLength));
    }
    table.Set(kClearCode, MakeEntry(0, kSlowLength));
    table.Set(kEndCode, MakeEntry(0, kSlowLength));
  }
  // Counts from here on are of the output buffer, whose first byte is the strip's byte
  // cursor.shift.
  const std::uint32_t shift = cursor.shift;
  expected -= shift;
  until = until > shift ? until - shift : 0;
  const bool atClear = pause == LzwPause::kAtClear;
  const std::uint32_t limit = atClear ? expected : until;
  const OutputBounds bounds{limit, expected};
  State state{static_cast<std::size_t>(cursor.bitPosition), cursor.written - shift, cursor.nextCode,
              cursor.previous};
  // Where decoding goes on, however the piece ends.
  struct Report {
    LzwCursor& to;
    const State& state;
    std::uint32_t shift;
    ~Report() {
      to.bitPosition = state.bitPosition;
      to.previous = state.previous;
      to.written = state.written + shift;
      to.nextCode = state.nextCode;
    }
  } report{cursor, state, shift};
  auto finish = [&](LzwProgress progress) { cursor.progress = progress; };

  for (;;) {
    if (state.nextCode == kFirstCodeNext) {
      // After a reset (and at the start): the first code that is not a clear names a byte.
      std::uint32_t code = 0;
      for (;;) {
        if (!ReadCodeAt(input, inputCount, LoadLimit(inputCount), state.bitPosition, 9, code))
          return finish(LzwProgress::kFailed);
        state.bitPosition += 9;
        if (code != kClearCode) break;
        if (atClear && state.written >= until) return finish(LzwProgress::kGoesOn);
      }
      if (code == kEndCode) return finish(LzwProgress::kDone);
      if (code > kEndCode) return finish(LzwProgress::kFailed);
      output[state.written++] = static_cast<std::uint8_t>(code);
      if (state.written == expected) return finish(LzwProgress::kDone);
      state.previous = MakeEntry(state.written - 1, 1);
      state.nextCode = kFirstFreeCode;
      if (state.written >= limit) return finish(LzwProgress::kGoesOn);
    }

    // From the width that nextCode calls for: a piece may have paused at any width.
    Stop stop = Stop::kWidthGrows;
    if (state.nextCode < WidthLimit(9))
      stop = DecodeCodes<kChunk, kGrouped, kPrefetch, Held, 9, false>(state, table, bounds, input,
                                                                      inputCount, output);
    if (stop == Stop::kWidthGrows && state.nextCode < WidthLimit(10))
      stop = DecodeCodes<kChunk, kGrouped, kPrefetch, Held, 10, false>(state, table, bounds, input,
                                                                       inputCount, output);
    if (stop == Stop::kWidthGrows && state.nextCode < WidthLimit(11))
      stop = DecodeCodes<kChunk, kGrouped, kPrefetch, Held, 11, false>(state, table, bounds, input,
                                                                       inputCount, output);
    if (stop == Stop::kWidthGrows && state.nextCode < WidthLimit(12))
      stop = DecodeCodes<kChunk, kGrouped, kPrefetch, Held, 12, false>(state, table, bounds, input,
                                                                       inputCount, output);
    if (stop == Stop::kWidthGrows)
      stop = DecodeCodes<kChunk, kGrouped, kPrefetch, Held, 12, true>(state, table, bounds, input,
                                                                      inputCount, output);
    switch (stop) {
      case Stop::kClear:
        state.nextCode = kFirstCodeNext;
        // Every entry the clear dropped pointed at output before this point, and the entries to
        // come point after it: the bytes before it are never read again.
        cursor.liveStart = state.written + shift;
        if (atClear && state.written >= until) return finish(LzwProgress::kGoesOn);
        continue;
      case Stop::kPause:
        return finish(LzwProgress::kGoesOn);
      case Stop::kExpectedReached:
        state.written = expected;  // the last string was copied up to the expected count
        cursor.progress = LzwProgress::kDone;
        return;
      case Stop::kEnd:
        return finish(LzwProgress::kDone);
      default:
        return finish(LzwProgress::kFailed);
    }
  }
}

template <std::uint32_t kChunk, bool kGrouped, bool kPrefetch = false>
[[gnu::aligned(64)]] void DecodeStrip(const std::uint8_t* input, std::uint8_t* output,
                                      std::uint32_t inputCount, std::uint32_t expected,
                                      void* tableScratch, LzwCursor& cursor, std::uint32_t until,
                                      LzwPause pause) {
  DecodeStripBody<kChunk, kGrouped, kPrefetch, HeldChunk16>(input, output, inputCount, expected,
                                                            tableScratch, cursor, until, pause);
}

#if CORVELLE_LZW_WIDE
// Strips of long strings where the processor and system have AVX-512: the same decoder built
// for it, its held chunk one register. On the benchmark's graphics, decoded alone, 0.76 of the
// time on the palette strips, 0.89 and 0.92 on RGB8 and RGBA8; part of that is the build alone (32
// vector registers), part the single register.
[[gnu::aligned(64), CORVELLE_LZW_TARGET_WIDE]] void DecodeLongStringsWide(
    const std::uint8_t* input, std::uint8_t* output, std::uint32_t inputCount,
    std::uint32_t expected, void* tableScratch, LzwCursor& cursor, std::uint32_t until,
    LzwPause pause) {
  DecodeStripBody<kLzwLongChunkBytes, false, false, HeldChunk64>(
      input, output, inputCount, expected, tableScratch, cursor, until, pause);
}
#endif

std::atomic<int> gWidestPath{static_cast<int>(LzwPath::kAvx512)};

#if CORVELLE_LZW_WIDE
bool UseWidePath() {
  return gWidestPath.load(std::memory_order_relaxed) >= static_cast<int>(LzwPath::kAvx512) &&
         LzwPathAvailable(LzwPath::kAvx512);
}
#endif

}  // namespace

bool LzwPathAvailable(LzwPath path) {
  switch (path) {
    case LzwPath::kPortable:
      return true;
    case LzwPath::kAvx512:
#if CORVELLE_LZW_WIDE
      // Reported only where the system saves the AVX-512 registers (the check reads XCR0).
      return cpu::SupportedSimdLevel() >= cpu::SimdLevel::kAvx512;
#else
      return false;
#endif
  }
  return false;
}

namespace testing {
void LimitLzwPath(LzwPath widest) {
  gWidestPath.store(static_cast<int>(widest), std::memory_order_relaxed);
}
}  // namespace testing

void DecodeLzwPiece(const std::uint8_t* input, std::uint8_t* output, std::uint32_t inputCount,
                    std::uint32_t expected, void* tableScratch, LzwCursor& cursor,
                    std::uint32_t until, LzwPause pause) {
  if (cursor.progress != LzwProgress::kGoesOn) return;
  if (expected == 0) {
    cursor.progress = LzwProgress::kDone;
    return;
  }
  if (until > expected) until = expected;
  // Where the piece would end has been passed already: `until` bytes written, or a clear code
  // read at or after them.
  if ((pause == LzwPause::kAtCount ? cursor.written : cursor.liveStart) >= until) return;
  if (!LzwShortStrings(expected, inputCount)) {
#if CORVELLE_LZW_WIDE
    if (UseWidePath()) {
      DecodeLongStringsWide(input, output, inputCount, expected, tableScratch, cursor, until,
                            pause);
      return;
    }
#endif
    DecodeStrip<kLzwLongChunkBytes, false>(input, output, inputCount, expected, tableScratch,
                                           cursor, until, pause);
  } else if (LzwChunkBytes(expected, inputCount) == 8) {
    if (LzwPrefetchesInput(inputCount)) {
      DecodeStrip<8, true, true>(input, output, inputCount, expected, tableScratch, cursor, until,
                                 pause);
    } else {
      DecodeStrip<8, true>(input, output, inputCount, expected, tableScratch, cursor, until, pause);
    }
  } else {
    if (LzwPrefetchesInput(inputCount)) {
      DecodeStrip<16, true, true>(input, output, inputCount, expected, tableScratch, cursor, until,
                                  pause);
    } else {
      DecodeStrip<16, true>(input, output, inputCount, expected, tableScratch, cursor, until,
                            pause);
    }
  }
}

void SlideLzwOutput(LzwCursor& cursor, std::uint8_t* output, void* tableScratch,
                    std::uint32_t from) {
  if (cursor.progress != LzwProgress::kGoesOn) return;
  // No string of the table starts before liveStart; after a clear none is left at all.
  const bool live = cursor.nextCode != kFirstCodeNext;
  std::uint32_t to = std::min(from, cursor.written);
  if (live && cursor.liveStart < to) to = cursor.liveStart;
  if (to <= cursor.shift) return;
  const std::uint32_t by = to - cursor.shift;
  std::memmove(output, output + by, cursor.written - to);
  if (live) {
    // The strings' places, by their distance from the output's first byte, move with them.
    Table table(tableScratch);
    const Entry moved = Entry{by} << kLengthBits;
    for (std::uint32_t code = kFirstFreeCode; code < cursor.nextCode; ++code) {
      table.Set(code, table.Get(code) - moved);
    }
    cursor.previous -= moved;
  }
  cursor.shift = to;
}

bool DecodeLzwStrip(const std::uint8_t* input, std::uint8_t* output, std::uint32_t inputCount,
                    std::uint32_t expected, void* tableScratch, std::uint32_t* written) {
  LzwCursor cursor;
  DecodeLzwPiece(input, output, inputCount, expected, tableScratch, cursor, expected,
                 LzwPause::kAtCount);
  if (written != nullptr) *written = cursor.written;
  return cursor.progress == LzwProgress::kDone;
}

}  // namespace corvelle::codecs
