// What the LZW strip decoder's builds work on: the history they decode into (the table, the
// window of decoded bytes) and one run's bounds and place. LzwStripDecoder holds both as private
// members; only the decoder's own files use these types.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cpu/compiler.h"
#include "cpu/cpu.h"

namespace corvelle::codecs::lzw {

inline constexpr std::uint32_t kTableSize = 4096;
// The largest copy that may write past a string's end (strips of long strings copy 64-byte
// chunks), and the bytes it may read past a string's source.
inline constexpr std::uint32_t kLargestChunk = 64;
// A string is at most 3839 bytes long (a clear period defines at most 3838 entries); room
// past the window for the string that reaches its end.
inline constexpr std::uint32_t kStringRoom = 4096;

// The decoded bytes the decoder keeps: table strings are copied from here, and nothing older is
// kept. A table string whose bytes slide out of it stays exact through the prefix chains
// (History::suffixes). The largest window that keeps the decoder's whole state below 1000 KiB,
// under the size above which a heap hands blocks back to the system when they are freed (and
// faults them in again at the next import's first touch).
inline constexpr std::uint32_t kWindowBytes = 896u << 10;
// When the window fills, the bytes since the last clear code are kept, but at most this many
// (with the bytes not handed out yet): table strings mostly name recent bytes, and each byte
// kept is moved once a slide.
inline constexpr std::uint32_t kKeptHistoryBytes = 128u << 10;
// Past this many window bytes the window slides early, between one call's rows and the next,
// when a slide then costs little: the last clear code came at most kKeptHistoryBytes back, so
// the slide keeps the whole clear period, no entry goes stale, and only the period's bytes and
// entries move. Graphics that clear every few hundred kilobytes then rarely wait for the window
// to fill, when a slide would cut their clear period short.
inline constexpr std::uint32_t kEarlySlideBytes = kWindowBytes / 2;

// The decoder's own memory, bounded by the table and the window whatever the strip.
struct History {
  // Entry per code (lzw_codes.h): where its string lies in the window and how long it is.
  std::uint64_t table[kTableSize];
  // Per entry, the code of a prefix: a code whose string is the entry's less its last byte.
  // Recorded as entries are made while the strip's build tracks them (strips of long strings
  // always; strips of short strings once a clear period outgrows the window, the entries made
  // before then found by their bytes).
  // The entry after the last made is the last code's string and a byte to come, so its prefix
  // is written as soon as that code is decoded (one more slot for the full table's).
  std::uint16_t prefixes[kTableSize + 1];
  // The entries by their bytes while those are found: open addressing, 0 for an empty slot.
  std::uint16_t lookup[2 * kTableSize];
  // For entries whose bytes slid out of the window: their length and last byte. Such an
  // entry's string is its prefix's string and that byte.
  std::uint16_t staleLengths[kTableSize];
  std::uint8_t suffixes[kTableSize];
  // The 256 single-byte strings, and a chunk's worth more so that a chunk copy of one reads
  // inside the array; in the same block as the window, so that an entry's distance from the
  // window always fits its field.
  alignas(64) std::uint8_t byteValues[256 + kLargestChunk];
  alignas(64) std::uint8_t window[kWindowBytes + kStringRoom + kLargestChunk];
};

// One run of a build: the input it reads codes from, and where it writes. Positions are of the
// window; the build stops after the string that reaches `limit` (its chunks land below it),
// and writes nothing at or past `expected`.
struct Run {
  const std::uint8_t* input;
  std::uint32_t inputCount;
  std::uint64_t bitPosition;  // the next code's first bit in `input`
  std::uint32_t written;      // window bytes decoded
  std::uint32_t limit;
  std::uint32_t expected;
  std::uint32_t nextCode;  // the next table entry; 0 before a clear's first code
  std::uint32_t clearedAt;  // where the last clear code came: no table string starts before it
  std::uint32_t clears;     // clear codes read
  std::uint64_t previous;  // the string the last code wrote, as an entry
};

// How a run ended.
enum class RunEnd : std::uint8_t {
  kPaused,     // a string reached `limit`
  kEnded,      // the end code, or a string reached `expected` (cut there: written == expected)
  kFailed,     // an invalid code
  kInputEnds,  // the next code does not lie whole in the input; nothing of it was taken
};

using Build = RunEnd (*)(Run& run, History& history);

// The builds for each kind of strip at one level (lzw_strip_kind.h says which strip takes which),
// filled in the shape of cpu/kernel_table.h: the portable builds (lzw_strip_decoder.cpp), then
// each level's own. Only strips of long strings have a build of their own, at AVX-512.
struct Builds {
  Build shortStrings8 = nullptr;   // codes in groups, 8-byte chunks
  Build shortStrings16 = nullptr;  // codes in groups, 16-byte chunks
  // The same, recording each entry's prefix code.
  Build shortStrings8Tracked = nullptr;
  Build shortStrings16Tracked = nullptr;
  Build longStrings = nullptr;  // the loop of 64-byte chunks, recording prefix codes
};

// The builds for `level` (levels this build compiles no kernels for add nothing). A pure
// function: tests call it for every level; a decoder made without a level takes the table of
// cpu::ActiveSimdLevel(), made once.
[[nodiscard]] Builds BuildsFor(cpu::SimdLevel level);
[[nodiscard]] const Builds& ActiveBuilds();

#if CORVELLE_HAS_AVX512_KERNELS
// The AVX-512 level's step of the ladder (lzw_strip_avx512.cpp).
void AddAvx512Kernels(Builds* builds);
#endif

}  // namespace corvelle::codecs::lzw
