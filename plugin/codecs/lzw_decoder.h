// The LZW decoder's body, from which each build of it is made (lzw.cpp describes the decoder
// as a whole): a loop per code width, and around them the resets and the pieces.
//
// Internal to the LZW decoder's files; in an anonymous namespace like lzw_table.h, so that each
// file's builds are its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/codecs.h"
#include "codecs/lzw_long_strings.h"
#include "codecs/lzw_short_strings.h"
#include "codecs/lzw_table.h"
#include "cpu/compiler.h"

namespace corvelle::codecs {
namespace {

// Decodes codes of kWidth bits until nextCode reaches the next width's first value (kFull:
// until a clear code, the table being full), decoding stops, or a string reaches the bounds'
// limit (the expected count, or where a piece pauses, after that string). The width is a
// constant here, so reading a code is two fixed shifts, and the width change costs one compare
// per code. Only the exact copies compare with the limit; chunks start below chunkLimit, so
// they never reach it. kGrouped: the groups of lzw_short_strings.h first, else the loop of
// chunks of lzw_long_strings.h; the careful step takes what they leave.
template <std::uint32_t kChunk, bool kGrouped, bool kPrefetch, typename Held, unsigned kWidth,
          bool kFull>
CORVELLE_ALWAYS_INLINE Stop DecodeCodes(State& state, Table table, OutputBounds bounds,
                                        const std::uint8_t* input, std::uint32_t inputCount,
                                        std::uint8_t* output) {
  Codes codes{table,
              bounds,
              output,
              ChunkLimit<kChunk>(bounds.limit),
              state.written,
              kFull ? kTableSize : state.nextCode,
              state.previous,
              Stop::kInputEnds};
  std::size_t bitPosition = state.bitPosition;
  // The per-code reader's buffer (strips of long strings only).
  BitBuffer reader{0, 0, bitPosition};
  const std::size_t loadLimit = LoadLimit(inputCount);
  // The entries from nextCode to the 9-bit codes' end, and the 10-bit ones that UnmakeAhead
  // does not reach.
  if constexpr (kGrouped && kWidth == 9) codes.table.Unmake(codes.nextCode, 2 * kFirstFreeCode + 2);
  for (;;) {
    if constexpr (kGrouped) {
      const GroupsEnd end =
          DecodeGroups<kChunk, kPrefetch, kWidth, kFull>(codes, bitPosition, input, loadLimit);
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
    if constexpr (kGrouped) {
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
    if (!CarefulStep<kChunk, kGrouped, kWidth, kFull>(codes, code)) break;
    if (!kFull && codes.nextCode == WidthLimit(kWidth)) {
      codes.stop = Stop::kWidthGrows;
      break;
    }
  }
  if constexpr (!kGrouped) bitPosition = reader.bufferEnd - reader.buffered;
  state = State{bitPosition, static_cast<std::uint32_t>(codes.written),
                static_cast<std::uint32_t>(codes.nextCode), codes.previous};
  return codes.stop;
}

// Decodes from `cursor` on, and leaves in it where decoding goes on. A piece that pauses at a
// count stops after the string that reaches `until`: every chunk of it landed below `until`, so
// no byte past the stopping point was written ahead. A piece that pauses at a clear code decodes
// as one call would (its chunks land below the expected count), and may leave chunk bytes past
// the stopping point, which the next piece overwrites.
template <std::uint32_t kChunk, bool kGrouped, bool kPrefetch, typename Held>
CORVELLE_ALWAYS_INLINE void DecodeStripBody(const std::uint8_t* input, std::uint8_t* output,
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

}  // namespace
}  // namespace corvelle::codecs
