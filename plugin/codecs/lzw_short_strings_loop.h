// The LZW decoder's loop for strips of short strings: codes in groups from one 64-bit load, each
// code one table load, one length test and one chunk copy.
//
// Internal to the LZW decoder's files; in an anonymous namespace like lzw_codes.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codecs/byte_copy.h"
#include "codecs/lzw_codes.h"
#include "codecs/lzw_step.h"
#include "cpu/compiler.h"

namespace corvelle::codecs::lzw {
namespace {

// How the groups ended.
enum class GroupsEnd {
  kCodeLeft,    // a code the groups do not take: the careful step decodes it
  kWidthGrows,  // nextCode reached the width's limit
  kCountAgain,  // the groups ran out by their count, and more may follow: count again
};

// Groups of codes from one load each, each code a string of at most a chunk copied as one
// chunk: the common case. The groups counted are those whose load lies inside the input and
// that end at or before the width grows; each group also starts only far enough below
// chunkLimit that all its chunks do. Any other code ends the groups, not taken. The entries
// from nextCode on hold kUnmade (UnmakeAhead), whose length ends the group, so the length
// test is the only test of a code.
template <std::uint32_t kChunk, bool kTracks, unsigned kWidth, bool kFull>
CORVELLE_ALWAYS_INLINE GroupsEnd DecodeGroups(Codes& codes, std::size_t& bitPosition,
                                              const std::uint8_t* input, std::size_t loadLimit) {
  constexpr unsigned kGroup = GroupSize(kWidth);
  // A group's first chunk starts at least this far below chunkLimit, so that its last does too.
  constexpr std::size_t kMargin = std::size_t{kChunk} * (kGroup - 1);
  std::size_t groups =
      bitPosition < loadLimit ? (loadLimit - 1 - bitPosition) / (kGroup * kWidth) + 1 : 0;
  if constexpr (!kFull) {
    const std::size_t byWidth = (WidthLimit(kWidth) - codes.nextCode) / kGroup;
    if (byWidth < groups) groups = byWidth;
  }
  const std::size_t chunkLimit = codes.chunkLimit;
  // Groups start below this output position.
  const std::size_t groupLimit = chunkLimit > kMargin ? chunkLimit - kMargin : 0;
  // Where a group of a whole number of bytes (12-bit codes) starts: the input byte and the
  // bit in it, which stays the same from group to group.
  constexpr std::size_t kGroupBytes = kGroup * kWidth % 8 == 0 ? kGroup * kWidth / 8 : 0;
  const std::uint8_t* groupByte = input + (bitPosition >> 3);
  const unsigned groupBit = static_cast<unsigned>(bitPosition & 7);
  std::uint8_t* const window = codes.window;
  std::size_t written = codes.written;
  std::size_t nextCode = codes.nextCode;
  Entry pending = Longer(codes.previous);  // the entry the next code adds
  std::uint16_t* const prefixes = codes.history->prefixes;
  bool ended = false;                      // a code that the groups do not take
  unsigned endedBits = 0;                  // bits of the codes taken from the group it ended
  while (groups != 0 && written < groupLimit) {
    --groups;
    std::uint64_t groupBits;
    if constexpr (kGroupBytes != 0) {
      std::memcpy(&groupBits, groupByte, sizeof groupBits);
      groupBits = BigEndian64(groupBits) << groupBit;
      groupByte += kGroupBytes;
    } else {
      groupBits = LoadBits(input, bitPosition);
    }
    unsigned taken = 0;
    CORVELLE_UNROLL(8)
    for (; taken < kGroup; ++taken) {
      const std::size_t code = static_cast<std::size_t>(groupBits >> (64 - kWidth));
      const Entry entry = codes.table.Get(code);
      const std::uint32_t length = LengthOf(entry);
      if (length > kChunk) [[unlikely]]
        break;
      groupBits <<= kWidth;
      CopyBlock<kChunk>(window + written, StartOf(entry, window));
      if constexpr (!kFull) {
        UnmakeAhead<kWidth>(codes.table, nextCode);
        codes.table.Set(nextCode++, pending);
        if constexpr (kTracks) prefixes[nextCode] = static_cast<std::uint16_t>(code);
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
  codes.written = written;
  codes.nextCode = nextCode;
  codes.previous = pending - 1;
  if constexpr (kGroupBytes != 0)
    bitPosition = static_cast<std::size_t>(groupByte - input) * 8 + groupBit + endedBits;
  if (!kFull && nextCode == WidthLimit(kWidth)) return GroupsEnd::kWidthGrows;
  if (!ended && groups == 0 && written + kMargin < chunkLimit && bitPosition < loadLimit &&
      (kFull || nextCode + kGroup <= WidthLimit(kWidth)))
    return GroupsEnd::kCountAgain;
  return GroupsEnd::kCodeLeft;
}

}  // namespace
}  // namespace corvelle::codecs::lzw
