// The ITU-T T.4 run-length code words of CCITT 1-D Modified Huffman, and the lookup tables the
// decoder reads them with.
//
// Each colour has 104 code words: the terminating codes for runs 0 to 63, the make-up codes for
// 64 to 1728 in steps of 64, and the 13 extended make-up codes for 1792 to 2560 that both colours
// share. The end-of-line code (eleven 0 bits and a 1) is deliberately absent: TIFF compression 2
// has no end-of-line codes, so eight 0 bits in a row are never the start of a code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace corvelle::codecs {

// One code word: `length` bits, the value's low `length` bits taken most significant first.
struct T4Code {
  std::uint16_t run;
  std::uint16_t bits;
  std::uint8_t length;
};

inline constexpr std::size_t kT4CodesPerColour = 104;
inline constexpr unsigned kT4LongestCode = 13;  // black make-up codes 512 to 1728

extern const std::array<T4Code, kT4CodesPerColour> kT4WhiteCodes;
extern const std::array<T4Code, kT4CodesPerColour> kT4BlackCodes;

// Two-level lookup of one colour's code words. The first level is indexed by the next 9 input
// bits; an entry there is a code word of at most 9 bits, a refusal, or a link to a 16-entry
// second-level table indexed by the 4 bits that follow.
//
// An entry is 16 bits: the low 12 hold the run (at most 2560) or, for a link, the index of the
// second-level table; the high 4 hold the code length (1 to 13), 0 where no code word begins
// with these bits, or kT4LinkLength for a link.
inline constexpr unsigned kT4FirstBits = 9;
inline constexpr unsigned kT4SecondBits = kT4LongestCode - kT4FirstBits;
inline constexpr std::uint16_t kT4LinkLength = 15;
inline constexpr std::size_t kT4MaxSecondTables = 32;

struct T4Lookup {
  std::array<std::uint16_t, std::size_t{1} << kT4FirstBits> first;
  std::array<std::array<std::uint16_t, std::size_t{1} << kT4SecondBits>, kT4MaxSecondTables> second;
};

extern const T4Lookup kT4WhiteLookup;
extern const T4Lookup kT4BlackLookup;

constexpr unsigned T4EntryLength(std::uint16_t entry) { return entry >> 12; }
constexpr unsigned T4EntryRun(std::uint16_t entry) { return entry & 0x0FFFu; }

// A white terminating code word followed directly by a black terminating one (runs of 0 to 63
// each), when both lie within kT4PairBits bits: the table indexed by those next bits gives both
// runs and the two code words' total length; length 0 where the bits begin otherwise (a make-up
// code, a longer code, no code). Text has many such pairs, and decoding them with one lookup
// halves the chain of dependent lookups. A pair's black run is never 0: that code word is
// longer than the first level.
//
// 14 bits take in the pairs of 600 dpi text that 12 bits miss (a white code of 7 or 8 bits with
// a black one of 5 to 7). Each entry packs into two bytes, so the 16384 entries fill 32 KB, the
// size of the level-1 data cache.
inline constexpr unsigned kT4PairBits = 14;

// A pair entry is 16 bits: the low 4 hold the two code words' total length (0: no pair here),
// bits 4 and 5 are always 0, bits 6 to 11 hold the white run and the high 4 the black run. A
// pair's black code word has at most 9 bits, and those are the runs 1 to 15. The decoder
// shifts its bit buffer by the length right after the lookup, on the path every next lookup
// waits for; as the low 6 bits are the length itself, the shift takes the entry as it is
// (MsbBitReader::SkipLow4).
using T4Pair = std::uint16_t;
static_assert(kT4PairBits < 16, "a pair's length must fit its 4 bits");

constexpr unsigned T4PairLength(T4Pair pair) { return pair & 15u; }
constexpr unsigned T4PairWhite(T4Pair pair) { return (pair >> 6) & 63u; }
constexpr unsigned T4PairBlack(T4Pair pair) { return pair >> 12; }

extern const std::array<T4Pair, std::size_t{1} << kT4PairBits> kT4WhiteBlackPairs;

}  // namespace corvelle::codecs
