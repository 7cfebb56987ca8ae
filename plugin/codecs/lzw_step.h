// The LZW decoder's per-code step, which handles every case of a code, and the copies it
// makes (lzw_strip_decoder.cpp describes the decoder as a whole).
//
// Internal to the LZW decoder's files; in an anonymous namespace like lzw_codes.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/byte_copy.h"
#include "codecs/lzw_codes.h"
#include "codecs/lzw_history.h"
#include "cpu/compiler.h"

namespace corvelle::codecs::lzw {
namespace {

// Why a run of codes of one width ended.
enum class Stop { kWidthGrows, kClear, kEnd, kBadCode, kInputEnds, kExpectedReached, kPause };

// The first window position at which a chunk no longer fits below `limit`.
template <std::uint32_t kChunk>
constexpr std::uint32_t ChunkLimit(std::uint32_t limit) {
  return limit > kChunk ? limit - kChunk : 0;
}

// The decoding of one run of codes of one width, as the loops of lzw_short_strings_loop.h and
// lzw_long_strings_loop.h and the careful step share it. Positions and codes are full-width
// integers: they index memory, and 32-bit ones would be widened again at every use.
struct Codes {
  Table table;
  History* history;
  std::uint8_t* window;
  std::uint32_t limit;     // a string that reaches it ends the run
  std::uint32_t expected;  // nothing is written at or past it
  std::size_t chunkLimit;  // ChunkLimit(limit)
  std::size_t written;
  std::size_t nextCode;
  Entry previous;
  Stop stop;
};

// Writes `length` bytes of a string at window + written (below `expected`), none past it nor
// past `expected`: the run at `from`, or for the code being defined (`repeat`) the previous
// string at `from` and its own first byte. False when the copy reached the expected count.
inline bool CopyExact(std::uint8_t* window, std::size_t written, std::uint32_t expected,
                      const std::uint8_t* from, std::uint32_t length, bool repeat) {
  std::uint8_t* to = window + written;
  const auto room = static_cast<std::uint32_t>(expected - written);
  const std::uint32_t body = repeat ? length - 1 : length;
  CopyBytes(to, from, body < room ? body : room);
  if (repeat && body < room) to[body] = from[0];
  return length < room;
}

struct SlowCopy {
  bool expectedReached;
  bool paused;  // the string reached the limit: the run ends after it
};

// A string that is long, or lies near the limit. Long strings are copied exactly: they gain
// little from chunks. Every string that reaches the limit comes here, and is copied exactly.
// Out of line, so the hot loop keeps its registers.
template <std::uint32_t kChunk>
CORVELLE_NOINLINE SlowCopy CopyLongOrNearEnd(const Codes& codes, const std::uint8_t* from,
                                             std::uint32_t length, bool repeat) {
  std::uint8_t* const window = codes.window;
  const std::size_t written = codes.written;
  if (!repeat && length <= kChunk && written < codes.chunkLimit) {
    CopyBlock<kChunk>(window + written, from);
    return {false, false};
  }
  const bool expectedReached = !CopyExact(window, written, codes.expected, from, length, repeat);
  return {expectedReached, !expectedReached && written + length >= codes.limit};
}

// Writes the string of `code`, an entry whose bytes slid out of the window, at window + written,
// none of it at or past `expected`, and returns its length. Its last bytes are the suffixes of
// the chain of stale entries it ends; the first entry of the chain that still lies in the window
// (a byte, at the latest) gives the rest in one copy. Each stale entry of the chain is a prefix
// of the string, so where the string is written whole it names its own first bytes there from
// then on: a chain walked once is not walked again.
CORVELLE_NOINLINE std::uint32_t WriteStale(Codes& codes, std::size_t code) {
  const History& history = *codes.history;
  std::uint8_t* const to = codes.window + codes.written;
  const std::uint32_t length = history.staleLengths[code];
  const auto room = static_cast<std::uint32_t>(codes.expected - codes.written);
  const bool whole = length < room;
  std::uint32_t left = length;
  Entry entry = codes.table.Get(code);
  std::size_t link = code;
  while (link >= kFirstFreeCode && LengthOf(entry) == kSlowLength) {
    --left;
    if (left < room) to[left] = history.suffixes[link];
    if (whole) codes.table.Set(link, MakeEntry(codes.written, left + 1));
    link = history.prefixes[link];
    entry = codes.table.Get(link);
  }
  const std::uint8_t* from =
      link < 256 ? history.byteValues + link : StartOf(entry, codes.window);
  const std::uint32_t head = left < room ? left : room;
  if (head != 0) CopyBytes(to, from, head);
  return length;
}

// Makes the entry for `code`, just decoded, whose string of `length` bytes went to `written`.
// kTracks: and records `code` as the prefix of the entry the next code makes.
template <bool kShortStrings, bool kTracks, unsigned kWidth, bool kFull>
CORVELLE_ALWAYS_INLINE void Define(Codes& codes, std::size_t code, std::uint32_t length) {
  if constexpr (!kFull) {
    if constexpr (kShortStrings) UnmakeAhead<kWidth>(codes.table, codes.nextCode);
    codes.table.Set(codes.nextCode++, Longer(codes.previous));
    if constexpr (kTracks) codes.history->prefixes[codes.nextCode] = static_cast<std::uint16_t>(code);
  }
  codes.previous = MakeEntry(codes.written, length);
  codes.written += length;
}

// One code, its bits already taken: every case of it. False when decoding stops (codes.stop
// says why; the width growing is left to the caller).
template <std::uint32_t kChunk, bool kShortStrings, bool kTracks, unsigned kWidth, bool kFull>
CORVELLE_ALWAYS_INLINE bool CarefulStep(Codes& codes, std::size_t code) {
  std::uint8_t* const window = codes.window;
  const std::size_t written = codes.written;
  const std::uint8_t* from;
  std::uint32_t length;
  bool repeat = false;
  if (kFull || code < codes.nextCode) [[likely]] {
    // A byte, a table string, or (by its length) a clear or end code or a stale entry.
    const Entry entry = codes.table.Get(code);
    length = LengthOf(entry);
    if (length <= kChunk && written < codes.chunkLimit) [[likely]] {
      // One chunk; it ends below `limit`, and so does the string. The whole chunk is loaded
      // before it is stored: the chunk may overlap the string's own destination past its end.
      CopyBlock<kChunk>(window + written, StartOf(entry, window));
      Define<kShortStrings, kTracks, kWidth, kFull>(codes, code, length);
      return true;
    }
    if (code - kClearCode < 2) {
      codes.stop = code == kClearCode ? Stop::kClear : Stop::kEnd;
      return false;
    }
    if (code < 256) {
      from = codes.history->byteValues + code;
      length = 1;
    } else if (length == kSlowLength) [[unlikely]] {
      // Its bytes slid out of the window: written from its chain, then it names them where they
      // now lie.
      length = WriteStale(codes, code);
      if (length >= codes.expected - written) {
        codes.stop = Stop::kExpectedReached;
        return false;
      }
      codes.table.Set(code, MakeEntry(written, length));
      Define<kShortStrings, kTracks, kWidth, kFull>(codes, code, length);
      if (written + length >= codes.limit) {
        codes.stop = Stop::kPause;
        return false;
      }
      return true;
    } else {
      from = StartOf(entry, window);
    }
  } else if (code == codes.nextCode) {
    // The string being defined: the previous string and its own first byte.
    from = StartOf(codes.previous, window);
    length = LengthOf(codes.previous) + 1;
    if (length <= kChunk && written < codes.chunkLimit) [[likely]] {
      // The previous string ends where this one starts: a chunk from its start, its next
      // byte put right.
      CopyBlock<kChunk>(window + written, from);
      window[written + length - 1] = from[0];
      Define<kShortStrings, kTracks, kWidth, kFull>(codes, code, length);
      return true;
    }
    repeat = true;
  } else {
    codes.stop = Stop::kBadCode;
    return false;
  }
  if ((length > kChunk || repeat) && written + length < codes.limit) {
    // Long strings and the string being defined, exactly. The string being defined gets its
    // own first byte before the copy (which reads only the previous string, before `to`), so
    // that nothing about the code is kept across the copy's library call: kept, it went to the
    // stack and was loaded back right after the copy's stores, which in some code layouts made
    // the whole loop 10 to 20 % slower.
    std::uint8_t* to = window + written;
    const std::uint32_t body = repeat ? length - 1 : length;
    if (repeat) to[body] = from[0];
    CopyBytes(to, from, body);
  } else {
    const SlowCopy slow = CopyLongOrNearEnd<kChunk>(codes, from, length, repeat);
    if (slow.expectedReached) {
      codes.stop = Stop::kExpectedReached;
      return false;
    }
    if (slow.paused) [[unlikely]] {
      // The string is whole (it ends below `expected`): the code counts, then the run ends.
      Define<kShortStrings, kTracks, kWidth, kFull>(codes, code, length);
      codes.stop = Stop::kPause;
      return false;
    }
  }
  Define<kShortStrings, kTracks, kWidth, kFull>(codes, code, length);  // still below `limit`
  return true;
}

}  // namespace
}  // namespace corvelle::codecs::lzw
