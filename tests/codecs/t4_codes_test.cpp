// The ITU-T T.4 code lists and the lookup tables built from them.
#include "codecs/t4_codes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "reference_codecs.h"

namespace corvelle::codecs {
namespace {

struct Colour {
  const char* name;
  const std::array<T4Code, kT4CodesPerColour>& codes;
  const T4Lookup& lookup;
};
const Colour kColours[] = {{"white", kT4WhiteCodes, kT4WhiteLookup},
                           {"black", kT4BlackCodes, kT4BlackLookup}};

bool IsPrefix(const T4Code& a, const T4Code& b) {
  return a.length <= b.length && (b.bits >> (b.length - a.length)) == a.bits;
}

TEST(T4Codes, EveryRunOnceAndPrefixFree) {
  for (const Colour& colour : kColours) {
    SCOPED_TRACE(colour.name);
    std::set<std::uint32_t> runs;
    for (const T4Code& code : colour.codes) {
      EXPECT_GE(code.length, 2);
      EXPECT_LE(code.length, kT4LongestCode);
      EXPECT_LT(code.bits, 1u << code.length);
      runs.insert(code.run);
    }
    std::set<std::uint32_t> wanted;
    for (std::uint32_t run = 0; run < 64; ++run) wanted.insert(run);
    for (std::uint32_t run = 64; run <= 2560; run += 64) wanted.insert(run);
    EXPECT_EQ(runs, wanted);
    for (const T4Code& a : colour.codes) {
      for (const T4Code& b : colour.codes) {
        if (&a != &b) {
          EXPECT_FALSE(IsPrefix(a, b)) << a.run << " is a prefix of " << b.run;
        }
      }
    }
  }
}

// The code words fill the whole code space except the part that starts with eight 0 bits
// (where end-of-line and fill bits would begin): their Kraft sum is 1 - 2^-8.
TEST(T4Codes, OnlyEightZeroBitsAreNoCode) {
  for (const Colour& colour : kColours) {
    SCOPED_TRACE(colour.name);
    std::uint32_t sum = 0;  // in units of 2^-13
    for (const T4Code& code : colour.codes) sum += 1u << (kT4LongestCode - code.length);
    EXPECT_EQ(sum, (1u << kT4LongestCode) - (1u << (kT4LongestCode - 8)));
    const reference::T4Tree tree = reference::BuildT4Tree(colour.codes);
    int inner = 0;
    int leaves = 0;
    int missing = 0;
    for (const auto& node : tree) {
      if (node.run != 65535) {
        ++leaves;
      } else {
        ++inner;
        missing += (node.child0 == 65535) + (node.child1 == 65535);
      }
    }
    EXPECT_EQ(leaves, 104);
    EXPECT_EQ(inner, 104);
    EXPECT_EQ(missing, 1);
  }
}

// The two-level lookup gives, for every 13-bit window, the one code word it begins with, or a
// refusal exactly where no code word does.
TEST(T4Codes, LookupAgreesWithTheCodeList) {
  for (const Colour& colour : kColours) {
    SCOPED_TRACE(colour.name);
    for (std::uint32_t window = 0; window < (1u << kT4LongestCode); ++window) {
      const T4Code* match = nullptr;
      for (const T4Code& code : colour.codes) {
        if ((window >> (kT4LongestCode - code.length)) == code.bits) match = &code;
      }
      std::uint16_t entry = colour.lookup.first[window >> kT4SecondBits];
      if (T4EntryLength(entry) == kT4LinkLength) {
        entry = colour.lookup.second[T4EntryRun(entry)][window & ((1u << kT4SecondBits) - 1)];
      }
      if (match == nullptr) {
        ASSERT_EQ(T4EntryLength(entry), 0u) << window;
        ASSERT_LT(window, 1u << (kT4LongestCode - 8)) << window;
      } else {
        ASSERT_EQ(T4EntryLength(entry), match->length) << window;
        ASSERT_EQ(T4EntryRun(entry), match->run) << window;
      }
    }
  }
}

// The pair table, from the code lists: every kT4PairBits-bit window that begins with a white
// terminating code word of at most 9 bits followed by a black one of at most 9 bits, within the
// window, gives both runs and the total length; every other window gives length 0.
TEST(T4Codes, PairsAgreeWithTheCodeLists) {
  auto codeAt = [](const std::array<T4Code, kT4CodesPerColour>& codes, std::uint32_t bits,
                   unsigned available) -> const T4Code* {
    for (const T4Code& code : codes) {
      if (code.length <= available && (bits >> (available - code.length)) == code.bits) {
        return &code;
      }
    }
    return nullptr;
  };
  std::size_t pairs = 0;
  for (std::uint32_t window = 0; window < (1u << kT4PairBits); ++window) {
    const T4Pair pair = kT4WhiteBlackPairs[window];
    const T4Code* white = codeAt(kT4WhiteCodes, window, kT4PairBits);
    const T4Code* black = nullptr;
    if (white != nullptr && white->run < 64 && white->length <= kT4FirstBits) {
      const unsigned rest = kT4PairBits - white->length;
      black = codeAt(kT4BlackCodes, window & ((1u << rest) - 1), rest);
    }
    if (black != nullptr && black->run < 64 && black->length <= kT4FirstBits) {
      ASSERT_EQ(T4PairWhite(pair), white->run) << window;
      ASSERT_EQ(T4PairBlack(pair), black->run) << window;
      ASSERT_EQ(T4PairLength(pair), white->length + black->length) << window;
      // The decoder shifts by the entry's low 6 bits as they are.
      ASSERT_EQ(pair & 63u, T4PairLength(pair)) << window;
      ASSERT_GE(T4PairBlack(pair), 1u) << window;  // the decoder relies on it
      ++pairs;
    } else {
      ASSERT_EQ(T4PairLength(pair), 0u) << window;
    }
  }
  EXPECT_GT(pairs, 0u);
}

}  // namespace
}  // namespace corvelle::codecs
