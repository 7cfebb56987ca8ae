// TIFF LZW strips (TIFF 6.0 compression 5): MSB-first codes of 9 to 12 bits with early change.
//
// Every string the table can name has been written to the output once, so an entry need not
// hold the string as a chain of prefixes: it holds where its bytes lie in the bytes decoded so
// far and how many there are, and decoding a code copies that run. Entry k is made when the
// code after the one that wrote string s arrives: it is s plus the first byte of the string
// that follows s, and those bytes are exactly the output from s's start onwards, one byte
// longer than s. A copy's source always ends at or before its destination begins.
//
// The decoder writes into its own window (lzw_history.h), and the rows asked for are copied out
// of it; when the window fills, the bytes decoded since the last ones handed out (and the
// string the last code wrote) move to its start, and the entries with them. An entry whose
// bytes would move out of the window becomes stale: it keeps its length, its last byte and the
// code of its prefix (kept for every entry as it is made), and the careful step writes its string
// by walking the chain of stale prefixes back to one whose bytes still lie in the window, then
// points the entry at the copy it just wrote. So a strip of any length, cleared or not, decodes
// exactly with memory bounded by the window and the table; only long clear periods of strings
// used again after a long while (flat graphics with no clear code) walk chains.
//
// Most strings are a few bytes long. Copying each exactly costs a branch per length class,
// which mispredicts on photographic data; instead a string of up to a chunk's size (8 or 16
// bytes on strips of short strings, 64 on strips of long strings, lzw_strip_kind.h) is copied
// as one chunk, and the bytes the chunk puts past the string's end are overwritten by the
// strings that follow; only the bytes decoded are ever copied out of the window. Chunks land
// only below the run's limit, so nothing is written at or past it. The string being defined
// (code equal to nextCode, more than half the codes on runs of one colour) is the previous
// string, which ends where it starts, and that string's first byte: a chunk from the previous
// string's start and one byte put right. Long strings and strings near the limit are copied
// exactly.
//
// The input comes in pieces. A build reads codes from one contiguous input, the piece itself,
// and stops before a code that does not lie whole in it; the at most 3 bytes that code starts
// in are carried over, joined with the next piece's first bytes, and decoded from there until
// the codes lie in the piece, which the decoder then reads directly.
//
// The decoder's parts: lzw_codes.h (entries, the table, code reading), lzw_step.h (the careful
// per-code step that handles every case, and its copies), lzw_short_strings_loop.h (strips of
// short strings: codes in groups from one 64-bit load, each one table load, one length test and
// one chunk copy), lzw_long_strings_loop.h (strips of long strings: a loop of chunks that holds
// the chunk it stored last in registers, so that the string being defined is made from them
// rather than loaded back from the window), and lzw_strip_body.h, which runs them with a loop per
// code width so that the width is a constant in each. This file makes the portable builds,
// picks the build for each strip and runs the window, the pieces and the rows;
// lzw_strip_avx512.cpp makes the AVX-512 build for strips of long strings.
#include "codecs/lzw_strip_decoder.h"

#include <algorithm>
#include <cstring>

#include "codecs/lzw_codes.h"
#include "codecs/lzw_history.h"
#include "codecs/lzw_long_strings_loop.h"
#include "codecs/lzw_strip_body.h"
#include "codecs/lzw_strip_kind.h"
#include "cpu/compiler.h"
#include "cpu/cpu.h"
#include "cpu/kernel_table.h"

namespace corvelle::codecs {
namespace lzw {

namespace {

template <std::uint32_t kChunk, bool kShortStrings, bool kTracks>
CORVELLE_ALIGN_CODE_64 RunEnd RunStrip(Run& run, History& history) {
  return RunStripBody<kChunk, kShortStrings, kTracks, HeldChunk>(run, history);
}

// A hash of a string's bytes (only those), for History::lookup.
std::uint32_t HashOf(const std::uint8_t* bytes, std::uint32_t length) {
  std::uint64_t h = length * 0x9E3779B97F4A7C15ull;
  if (length >= 8) {
    std::uint64_t head, tail;
    std::memcpy(&head, bytes, 8);
    std::memcpy(&tail, bytes + length - 8, 8);
    h ^= head * 0xC2B2AE3D27D4EB4Full;
    h = (h ^ (h >> 29)) + tail * 0x165667B19E3779F9ull;
  } else {
    for (std::uint32_t i = 0; i < length; ++i) h = (h ^ bytes[i]) * 0x100000001B3ull;
  }
  h ^= h >> 32;
  return static_cast<std::uint32_t>(h) & (2 * kTableSize - 1);
}

void AddPlainKernels(Builds* builds) {
  builds->shortStrings8 = RunStrip<8, true, false>;
  builds->shortStrings16 = RunStrip<16, true, false>;
  builds->shortStrings8Tracked = RunStrip<8, true, true>;
  builds->shortStrings16Tracked = RunStrip<16, true, true>;
  builds->longStrings = RunStrip<kLongChunkBytes, false, true>;
}

constexpr cpu::KernelLadder<Builds> kLzwLadder = {
    .plain = AddPlainKernels,
#if CORVELLE_HAS_AVX512_KERNELS
    .avx512 = AddAvx512Kernels,
#endif
};

}  // namespace

Builds BuildsFor(cpu::SimdLevel level) { return cpu::KernelTableFor(kLzwLadder, level); }

const Builds& ActiveBuilds() { return cpu::ActiveKernelTable<Builds, kLzwLadder>(); }

}  // namespace lzw

LzwStripDecoder::LzwStripDecoder() : LzwStripDecoder(lzw::ActiveBuilds()) {}

LzwStripDecoder::LzwStripDecoder(cpu::SimdLevel level)
    : LzwStripDecoder(lzw::BuildsFor(level)) {}

LzwStripDecoder::LzwStripDecoder(const lzw::Builds& builds) : builds_(builds) {
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    history_.byteValues[byte] = static_cast<std::uint8_t>(byte);
  }
  std::memset(history_.byteValues + 256, 0, lzw::kLargestChunk);
  // The single bytes, by their distance from the window; the clear and end codes by a length
  // that sends them off the hot loops. Decoding only ever makes, marks and moves the entries
  // from 258 on, so these hold for every strip.
  using namespace lzw;
  Table table(history_.table);
  const std::uint8_t* const window = history_.window;
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    const auto distance = static_cast<std::uint64_t>(history_.byteValues + byte - window);
    table.Set(byte, MakeEntry(distance, 1));
  }
  table.Set(kClearCode, MakeEntry(0, kSlowLength));
  table.Set(kEndCode, MakeEntry(0, kSlowLength));
  Begin(0, 0, 0);
}

void LzwStripDecoder::Begin(std::uint32_t rowBytes, std::uint32_t rows, std::uint32_t width,
                            std::uint64_t stripBytes) {
  using namespace lzw;
  static_cast<void>(width);
  rowBytes_ = rowBytes;
  stripBytes_ = std::uint64_t{rowBytes} * rows;
  windowStart_ = 0;
  callDone_ = 0;
  emitted_ = 0;
  run_ = Run{};
  run_.nextCode = kFirstCodeNext;
  piece_ = nullptr;
  pieceCount_ = 0;
  bits_ = 0;
  pieceTaken_ = 0;
  carryCount_ = 0;
  carried_ = 0;
  inCarry_ = false;
  last_ = false;
  ended_ = StripStatus::kNeedsInput;
  if (stripBytes == 0 || HasShortStrings(stripBytes_, stripBytes)) {
    const bool eight = stripBytes != 0 && ShortChunkBytes(stripBytes_, stripBytes) == 8;
    untracked_ = eight ? builds_.shortStrings8 : builds_.shortStrings16;
    tracked_ = eight ? builds_.shortStrings8Tracked : builds_.shortStrings16Tracked;
  } else {
    untracked_ = tracked_ = builds_.longStrings;
  }
  build_ = untracked_;
  trackedClears_ = 0;
}

void LzwStripDecoder::Feed(const std::uint8_t* piece, std::size_t count, bool last) {
  last_ = last;
  piece_ = piece;
  pieceCount_ = count;
  if (carryCount_ == 0) {
    inCarry_ = false;
    bits_ = 0;
    return;
  }
  // The cut code's bytes and the piece's first bytes, read as one input until the codes lie in
  // the piece.
  pieceTaken_ = std::min<std::size_t>(count, kCarryBytes - carryCount_);
  if (pieceTaken_ != 0) std::memcpy(carry_ + carryCount_, piece, pieceTaken_);
  carried_ = carryCount_;
  carryCount_ += static_cast<std::uint32_t>(pieceTaken_);
  inCarry_ = true;
}

// Moves the bytes that are still needed to the window's start: those not handed out yet, the
// string the last code wrote (the next entry and the string being defined are made from it),
// and the last kKeptHistoryBytes since the last clear code, which the table's strings most
// likely name. Entries whose bytes lie before them become stale.
void LzwStripDecoder::Slide() {
  using namespace lzw;
  const bool live = run_.nextCode != kFirstCodeNext;
  std::uint32_t keep = emitted_;
  if (live) {
    const std::uint32_t recent =
        run_.written > kKeptHistoryBytes ? run_.written - kKeptHistoryBytes : 0;
    keep = std::min({keep, static_cast<std::uint32_t>(DistanceOf(run_.previous)),
                     std::max(recent, run_.clearedAt)});
  }
  if (keep == 0) return;
  std::uint8_t* const window = history_.window;
  if (live && keep > run_.clearedAt && build_ != tracked_) {
    // The clear period outgrows the window, and its entries' prefixes were not recorded: find
    // them by their bytes, which all lie in the window still, and record them from here on.
    FindPrefixes();
    build_ = tracked_;
    trackedClears_ = run_.clears;
  }
  if (live) {
    Table table(history_.table);
    const Entry moved = Entry{keep} << kDistanceShift;
    for (std::uint32_t code = kFirstFreeCode; code < run_.nextCode; ++code) {
      const Entry entry = table.Get(code);
      const std::uint32_t length = LengthOf(entry);
      if (length == kSlowLength) continue;
      const std::int64_t distance = DistanceOf(entry);
      if (distance < keep) {
        history_.staleLengths[code] = static_cast<std::uint16_t>(length);
        history_.suffixes[code] = window[distance + length - 1];
        table.Set(code, kStaleEntry);
      } else {
        table.Set(code, entry - moved);
      }
    }
    run_.previous -= moved;
  }
  std::memmove(window, window + keep, run_.written - keep);
  run_.written -= keep;
  run_.clearedAt = run_.clearedAt > keep ? run_.clearedAt - keep : 0;
  emitted_ -= keep;
  windowStart_ += keep;
}

// Whether a slide now would keep the whole clear period and make no entry stale
// (kEarlySlideBytes): a call's rows begin (the bytes not handed out yet are at most a string's),
// and the last clear code lies within the history a slide keeps.
bool LzwStripDecoder::SlidesCheaply() const {
  using namespace lzw;
  return run_.written >= kEarlySlideBytes && run_.written - emitted_ <= kStringRoom &&
         run_.written - run_.clearedAt <= kKeptHistoryBytes;
}

// Every entry's prefix code, and the last code's, from the bytes of the current clear period,
// all of which lie in the window: a prefix is any earlier entry whose string is the entry's less
// its last byte (the code that made it is one), so the chains it makes end in a byte.
void LzwStripDecoder::FindPrefixes() {
  using namespace lzw;
  Table table(history_.table);
  const std::uint8_t* const window = history_.window;
  std::memset(history_.lookup, 0, sizeof history_.lookup);
  auto find = [&](const std::uint8_t* bytes, std::uint32_t length) -> std::uint32_t {
    if (length == 1) return bytes[0];
    for (std::uint32_t slot = HashOf(bytes, length);; slot = (slot + 1) & (2 * kTableSize - 1)) {
      const std::uint32_t code = history_.lookup[slot];
      if (code == 0) return kClearCode;  // none: not reached, the period's codes are all here
      const Entry entry = table.Get(code);
      if (LengthOf(entry) == length && std::memcmp(StartOf(entry, window), bytes, length) == 0)
        return code;
    }
  };
  for (std::uint32_t code = kFirstFreeCode; code < run_.nextCode; ++code) {
    const Entry entry = table.Get(code);
    const std::uint8_t* bytes = StartOf(entry, window);
    const std::uint32_t length = LengthOf(entry);
    history_.prefixes[code] = static_cast<std::uint16_t>(find(bytes, length - 1));
    std::uint32_t slot = HashOf(bytes, length);
    while (history_.lookup[slot] != 0) slot = (slot + 1) & (2 * kTableSize - 1);
    history_.lookup[slot] = static_cast<std::uint16_t>(code);
  }
  history_.prefixes[run_.nextCode] =
      static_cast<std::uint16_t>(find(StartOf(run_.previous, window), LengthOf(run_.previous)));
}

// Decodes on from the window's `written` towards `target` (above it, at most kWindowBytes): one
// run of the build, then the input's end handled. kRowsDone when it decoded or ended (ended_
// then says how), kNeedsInput when the next code lies past the bytes fed.
StripStatus LzwStripDecoder::RunTo(std::uint32_t target) {
  using namespace lzw;
  // A clear code since the prefixes were found: the window holds the new period whole.
  if (build_ != untracked_ && run_.clears != trackedClears_) build_ = untracked_;
  const std::uint64_t stripLeft = stripBytes_ - (windowStart_ + run_.written);
  // A string that starts below the limit ends before kWindowBytes + kStringRoom; the strip's
  // end only counts where it comes before that.
  run_.expected = stripLeft < kWindowBytes + kStringRoom - run_.written
                      ? run_.written + static_cast<std::uint32_t>(stripLeft)
                      : kWindowBytes + kStringRoom;
  run_.limit = std::min(target, run_.expected);
  for (;;) {
    if (inCarry_) {
      run_.input = carry_;
      run_.inputCount = carryCount_;
    } else {
      run_.input = piece_ != nullptr ? piece_ : carry_;
      run_.inputCount = piece_ != nullptr ? static_cast<std::uint32_t>(pieceCount_) : 0;
    }
    run_.bitPosition = bits_;
    const RunEnd end = build_(run_, history_);
    bits_ = run_.bitPosition;
    if (end == RunEnd::kEnded) ended_ = StripStatus::kEnded;
    if (end == RunEnd::kFailed) ended_ = StripStatus::kFailed;
    if (end != RunEnd::kInputEnds) return StripStatus::kRowsDone;
    // The next code does not lie whole in the input.
    const auto at = static_cast<std::size_t>(bits_ >> 3);
    if (inCarry_ && pieceTaken_ < pieceCount_) {
      // The piece goes on past the bytes it gave the carry (at least 29 of them, so the code
      // starts in them): read on from the piece itself.
      bits_ = (at - carried_) * 8 + (bits_ & 7);
      carryCount_ = 0;
      inCarry_ = false;
      continue;
    }
    if (last_) {
      ended_ = StripStatus::kEnded;  // the strip's input is used up
      return StripStatus::kRowsDone;
    }
    // Carry the cut code's bytes (at most 3) over to the next piece.
    if (inCarry_) {
      std::memmove(carry_, carry_ + at, carryCount_ - at);
      carryCount_ -= static_cast<std::uint32_t>(at);
    } else {
      carryCount_ = static_cast<std::uint32_t>(pieceCount_ - at);
      if (carryCount_ != 0) std::memcpy(carry_, piece_ + at, carryCount_);
    }
    bits_ &= 7;
    piece_ = nullptr;
    pieceCount_ = 0;
    inCarry_ = false;
    return StripStatus::kNeedsInput;
  }
}

StripStatus LzwStripDecoder::Decode(std::uint8_t* out, std::uint32_t rows) {
  using namespace lzw;
  const std::uint64_t want = std::uint64_t{rows} * rowBytes_;
  for (;;) {
    const std::uint64_t take = std::min<std::uint64_t>(run_.written - emitted_, want - callDone_);
    if (take != 0) {
      std::memcpy(out + callDone_, history_.window + emitted_, static_cast<std::size_t>(take));
      emitted_ += static_cast<std::uint32_t>(take);
      callDone_ += take;
    }
    if (callDone_ == want) {
      callDone_ = 0;
      return StripStatus::kRowsDone;
    }
    if (ended_ == StripStatus::kNeedsInput && windowStart_ + run_.written == stripBytes_) {
      ended_ = StripStatus::kEnded;
    }
    if (ended_ != StripStatus::kNeedsInput) {
      std::memset(out + callDone_, 0, static_cast<std::size_t>(want - callDone_));
      callDone_ = 0;
      return ended_;
    }
    // Every byte decoded is handed out: decode on, up to the rows asked for or the window's end.
    if (run_.written >= kWindowBytes - kWindowBytes / 4 || SlidesCheaply()) Slide();
    const std::uint32_t room = kWindowBytes - run_.written;
    const auto target =
        run_.written + static_cast<std::uint32_t>(std::min<std::uint64_t>(want - callDone_, room));
    if (RunTo(target) == StripStatus::kNeedsInput) return StripStatus::kNeedsInput;
  }
}

StripStatus LzwStripDecoder::DecodeInPlace(std::uint32_t rows, const std::uint8_t** view) {
  using namespace lzw;
  if (std::uint64_t{rows} * rowBytes_ > kMaxInPlaceBytes) return StripStatus::kFailed;
  const std::uint32_t want = rows * rowBytes_;
  for (;;) {
    if (run_.written - emitted_ >= want) {
      *view = history_.window + emitted_;
      emitted_ += want;
      return StripStatus::kRowsDone;
    }
    // The rows must lie whole in the window: room for them from the first byte not handed out.
    if (emitted_ + want > kWindowBytes || SlidesCheaply()) Slide();
    if (ended_ == StripStatus::kNeedsInput && windowStart_ + run_.written == stripBytes_) {
      ended_ = StripStatus::kEnded;
    }
    if (ended_ != StripStatus::kNeedsInput) {
      // The rows past the bytes decoded, cleared in the window: nothing decodes into it again.
      std::memset(history_.window + run_.written, 0, emitted_ + want - run_.written);
      *view = history_.window + emitted_;
      emitted_ = run_.written;
      return ended_;
    }
    if (RunTo(emitted_ + want) == StripStatus::kNeedsInput) return StripStatus::kNeedsInput;
  }
}

}  // namespace corvelle::codecs
