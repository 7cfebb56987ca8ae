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
// Entry in lzw_table.h); slots 0 to 255 say "one byte long" and point into a constant table of
// the 256 byte values, so a byte and a table string take the same path, and slots 256 and 257
// send the clear and end codes off it.
//
// Most strings are a few bytes long. Copying each exactly costs a branch per length class,
// which mispredicts on photographic data; instead a string of up to a chunk's size (8 or 16
// bytes on strips of short strings, chosen per strip by LzwChunkBytes; 64 on strips of long
// strings) is copied as one chunk, and the bytes the chunk puts past the string's end are
// overwritten by the strings that follow. When decoding stops before the expected count (end
// code, bad code, input used up), up to a chunk's size less one of such bytes remain past the
// stopping point, which the caller clears or ignores (codecs.h); keeping the caller's bytes there
// would mean saving every output byte before a chunk could land on it. Chunks land only below
// the limit (the expected count, or where a piece pauses), so nothing is written at or past it.
// The string being defined (code equal to nextCode, more than half the codes on runs of one
// colour) is the previous string, which ends where it starts, and that string's first byte: a
// chunk from the previous string's start and one byte put right. Long strings and strings near
// the limit are copied exactly.
//
// The decoder's parts: lzw_table.h (the table, code reading, copies and the careful per-code
// step that handles every case), lzw_short_strings.h (strips of short strings: codes in groups
// from one 64-bit load, each one table load, one length test and one chunk copy),
// lzw_long_strings.h (strips of long strings: a loop of chunks that holds the chunk it stored
// last in registers, so that the string being defined is made from them rather than loaded back
// from the output), and lzw_decoder.h, which runs them with a loop per code width so that the
// width is a constant in each. This file makes the portable builds of it and picks the build for
// each strip; lzw_avx512.cpp makes the AVX-512 build for strips of long strings.
#include <algorithm>
#include <cstring>

#include "codecs/codecs.h"
#include "codecs/lzw_chunk.h"
#include "codecs/lzw_decoder.h"
#include "codecs/lzw_kernels.h"
#include "codecs/lzw_table.h"
#include "cpu/compiler.h"
#include "cpu/cpu.h"

namespace corvelle::codecs {
namespace {

template <std::uint32_t kChunk, bool kGrouped, bool kPrefetch = false>
CORVELLE_ALIGN_CODE_64 void DecodeStrip(const std::uint8_t* input, std::uint8_t* output,
                                        std::uint32_t inputCount, std::uint32_t expected,
                                        void* tableScratch, LzwCursor& cursor, std::uint32_t until,
                                        LzwPause pause) {
  DecodeStripBody<kChunk, kGrouped, kPrefetch, HeldChunk16>(input, output, inputCount, expected,
                                                            tableScratch, cursor, until, pause);
}

// The builds of this process, picked once (a function-local static: its initialisation is
// thread-safe).
const LzwKernels& ActiveKernels() {
  static const LzwKernels kernels = LzwKernelsFor(cpu::ActiveSimdLevel());
  return kernels;
}

}  // namespace

LzwKernels LzwKernelsFor(cpu::SimdLevel level) {
  LzwKernels kernels{DecodeStrip<kLzwLongChunkBytes, false>};
#if CORVELLE_HAS_AVX512_KERNELS
  // The AVX-512 level stands for F, BW, VL and VBMI, which Ice Lake, Zen 4 and later have; on
  // those, 512-bit code lowers the clock little if at all. Skylake-X, whose clock drops most
  // under it, lacks VBMI and takes the portable build.
  if (level >= cpu::SimdLevel::kAvx512) kernels.longStrings = DecodeLongStringsAvx512;
#else
  static_cast<void>(level);
#endif
  return kernels;
}

void DecodeLzwPieceWith(const LzwKernels& kernels, const std::uint8_t* input,
                        std::uint8_t* output, std::uint32_t inputCount, std::uint32_t expected,
                        void* tableScratch, LzwCursor& cursor, std::uint32_t until,
                        LzwPause pause) {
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
    kernels.longStrings(input, output, inputCount, expected, tableScratch, cursor, until, pause);
  } else if (LzwChunkBytes(expected, inputCount) == 8) {
    DecodeStrip<8, true>(input, output, inputCount, expected, tableScratch, cursor, until, pause);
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

bool DecodeLzwStripWith(const LzwKernels& kernels, const std::uint8_t* input,
                        std::uint8_t* output, std::uint32_t inputCount, std::uint32_t expected,
                        void* tableScratch, std::uint32_t* written) {
  LzwCursor cursor;
  DecodeLzwPieceWith(kernels, input, output, inputCount, expected, tableScratch, cursor, expected,
                     LzwPause::kAtCount);
  if (written != nullptr) *written = cursor.written;
  return cursor.progress == LzwProgress::kDone;
}

void DecodeLzwPiece(const std::uint8_t* input, std::uint8_t* output, std::uint32_t inputCount,
                    std::uint32_t expected, void* tableScratch, LzwCursor& cursor,
                    std::uint32_t until, LzwPause pause) {
  DecodeLzwPieceWith(ActiveKernels(), input, output, inputCount, expected, tableScratch, cursor,
                     until, pause);
}

bool DecodeLzwStrip(const std::uint8_t* input, std::uint8_t* output, std::uint32_t inputCount,
                    std::uint32_t expected, void* tableScratch, std::uint32_t* written) {
  return DecodeLzwStripWith(ActiveKernels(), input, output, inputCount, expected, tableScratch,
                            written);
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

}  // namespace corvelle::codecs
