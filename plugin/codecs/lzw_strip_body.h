// The LZW decoder's body, from which each build of it is made (lzw_strip_decoder.cpp describes
// the decoder as a whole): a loop per code width, and around them the resets.
//
// Internal to the LZW decoder's files; in an anonymous namespace like lzw_codes.h, so that each
// file's builds are its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/lzw_codes.h"
#include "codecs/lzw_history.h"
#include "codecs/lzw_long_strings_loop.h"
#include "codecs/lzw_short_strings_loop.h"
#include "codecs/lzw_step.h"
#include "cpu/compiler.h"

namespace corvelle::codecs::lzw {
namespace {

// Decodes codes of kWidth bits until nextCode reaches the next width's first value (kFull:
// until a clear code, the table being full), decoding stops, or a string reaches the run's
// limit. The width is a constant here, so reading a code is two fixed shifts, and the width
// change costs one compare per code. Only the exact copies compare with the limit; chunks start
// below chunkLimit, so they never reach it. kShortStrings: the groups of
// lzw_short_strings_loop.h first, else the loop of chunks of lzw_long_strings_loop.h; the
// careful step takes what they leave.
template <std::uint32_t kChunk, bool kShortStrings, bool kTracks, typename Held, unsigned kWidth,
          bool kFull>
CORVELLE_ALWAYS_INLINE Stop DecodeCodes(Run& run, History& history) {
  const std::uint8_t* const input = run.input;
  const std::uint32_t inputCount = run.inputCount;
  Codes codes{Table(history.table),
              &history,
              history.window,
              run.limit,
              run.expected,
              ChunkLimit<kChunk>(run.limit),
              run.written,
              kFull ? kTableSize : run.nextCode,
              run.previous,
              Stop::kInputEnds};
  std::size_t bitPosition = static_cast<std::size_t>(run.bitPosition);
  // The per-code reader's buffer (strips of long strings only).
  BitBuffer reader{0, 0, bitPosition};
  const std::size_t loadLimit = LoadLimit(inputCount);
  // The entries from nextCode to the 9-bit codes' end, and the 10-bit ones that UnmakeAhead
  // does not reach.
  if constexpr (kShortStrings && kWidth == 9)
    codes.table.Unmake(codes.nextCode, 2 * kFirstFreeCode + 2);
  for (;;) {
    if constexpr (kShortStrings) {
      const GroupsEnd end = DecodeGroups<kChunk, kTracks, kWidth, kFull>(codes, bitPosition, input, loadLimit);
      if (end == GroupsEnd::kWidthGrows) {
        codes.stop = Stop::kWidthGrows;
        break;
      }
      if (end == GroupsEnd::kCountAgain) continue;
    } else {
      if (DecodeChunks<Held, kWidth, kFull>(codes, reader, bitPosition, input, loadLimit)) {
        codes.stop = Stop::kWidthGrows;
        break;
      }
    }
    std::uint32_t code;
    if constexpr (kShortStrings) {
      if (!ReadCodeAt(input, inputCount, loadLimit, bitPosition, kWidth, code)) break;
      bitPosition += kWidth;
    } else {
      if (reader.buffered < kWidth) [[unlikely]] {
        bitPosition = reader.bufferEnd - reader.buffered;
        if (bitPosition < loadLimit) {
          reader.bits = LoadBits(input, bitPosition);
          reader.buffered = 64 - static_cast<unsigned>(bitPosition & 7);
          reader.bufferEnd = bitPosition + reader.buffered;
        } else {
          if (!ReadCodeAt(input, inputCount, loadLimit, bitPosition, kWidth, code)) break;
          reader.bits = std::uint64_t{code} << (64 - kWidth);
          reader.buffered = kWidth;
          reader.bufferEnd = bitPosition + kWidth;
        }
      }
      code = static_cast<std::uint32_t>(reader.bits >> (64 - kWidth));
      reader.bits <<= kWidth;
      reader.buffered -= kWidth;
    }
    if (!CarefulStep<kChunk, kShortStrings, kTracks, kWidth, kFull>(codes, code)) break;
    if (!kFull && codes.nextCode == WidthLimit(kWidth)) {
      codes.stop = Stop::kWidthGrows;
      break;
    }
  }
  if constexpr (!kShortStrings) bitPosition = reader.bufferEnd - reader.buffered;
  run.bitPosition = bitPosition;
  run.written = static_cast<std::uint32_t>(codes.written);
  run.nextCode = static_cast<std::uint32_t>(codes.nextCode);
  run.previous = codes.previous;
  return codes.stop;
}

// Decodes from the run's place until a string reaches its limit or decoding stops, and leaves
// in it where decoding goes on. kTracks: records each entry's prefix code as it is made (the
// loop of chunks always does). Every way of stopping leaves the run where the next call can go
// on: a code is taken only once it lies whole in the input.
template <std::uint32_t kChunk, bool kShortStrings, bool kTracks, typename Held>
CORVELLE_ALWAYS_INLINE RunEnd RunStripBody(Run& run, History& history) {
  for (;;) {
    if (run.nextCode == kFirstCodeNext) {
      // After a reset (and at the start): the first code that is not a clear names a byte.
      std::uint32_t code = 0;
      for (;;) {
        if (!ReadCodeAt(run.input, run.inputCount, LoadLimit(run.inputCount),
                        static_cast<std::size_t>(run.bitPosition), 9, code))
          return RunEnd::kInputEnds;
        run.bitPosition += 9;
        if (code != kClearCode) break;
      }
      if (code == kEndCode) return RunEnd::kEnded;
      if (code > kEndCode) return RunEnd::kFailed;
      history.window[run.written++] = static_cast<std::uint8_t>(code);
      if (run.written == run.expected) return RunEnd::kEnded;
      run.previous = MakeEntry(run.written - 1, 1);
      if constexpr (kTracks) history.prefixes[kFirstFreeCode] = static_cast<std::uint16_t>(code);
      run.nextCode = kFirstFreeCode;
      if (run.written >= run.limit) return RunEnd::kPaused;
    }

    // From the width that nextCode calls for: a run may have stopped at any width.
    Stop stop = Stop::kWidthGrows;
    if (run.nextCode < WidthLimit(9))
      stop = DecodeCodes<kChunk, kShortStrings, kTracks, Held, 9, false>(run, history);
    if (stop == Stop::kWidthGrows && run.nextCode < WidthLimit(10))
      stop = DecodeCodes<kChunk, kShortStrings, kTracks, Held, 10, false>(run, history);
    if (stop == Stop::kWidthGrows && run.nextCode < WidthLimit(11))
      stop = DecodeCodes<kChunk, kShortStrings, kTracks, Held, 11, false>(run, history);
    if (stop == Stop::kWidthGrows && run.nextCode < WidthLimit(12))
      stop = DecodeCodes<kChunk, kShortStrings, kTracks, Held, 12, false>(run, history);
    if (stop == Stop::kWidthGrows)
      stop = DecodeCodes<kChunk, kShortStrings, kTracks, Held, 12, true>(run, history);
    switch (stop) {
      case Stop::kClear:
        run.nextCode = kFirstCodeNext;
        run.clearedAt = run.written;
        ++run.clears;
        continue;
      case Stop::kPause:
        return RunEnd::kPaused;
      case Stop::kExpectedReached:
        run.written = run.expected;  // the last string was copied up to the expected count
        return RunEnd::kEnded;
      case Stop::kEnd:
        return RunEnd::kEnded;
      case Stop::kInputEnds:
        return RunEnd::kInputEnds;
      default:
        return RunEnd::kFailed;
    }
  }
}

}  // namespace
}  // namespace corvelle::codecs::lzw
