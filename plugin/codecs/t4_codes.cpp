// The ITU-T T.4 code words (Tables 1 and 2 of the Recommendation) and the lookup tables built
// from them at compile time.
#include "codecs/t4_codes.h"

namespace corvelle::codecs {
namespace {

// A code word written as its bits, most significant first, so the lists read like T.4's tables.
struct Word {
  std::uint16_t run;
  const char* bits;
};

constexpr T4Code MakeCode(const Word& word) {
  T4Code code{word.run, 0, 0};
  for (const char* bit = word.bits; *bit != '\0'; ++bit) {
    code.bits = static_cast<std::uint16_t>((code.bits << 1) | (*bit == '1' ? 1 : 0));
    ++code.length;
  }
  return code;
}

// clang-format off
// Extended make-up codes 1792 to 2560, the same for white and black runs.
constexpr Word kExtendedMakeUp[13] = {
    {1792, "00000001000"},  {1856, "00000001100"},  {1920, "00000001101"},
    {1984, "000000010010"}, {2048, "000000010011"}, {2112, "000000010100"},
    {2176, "000000010101"}, {2240, "000000010110"}, {2304, "000000010111"},
    {2368, "000000011100"}, {2432, "000000011101"}, {2496, "000000011110"},
    {2560, "000000011111"}};

constexpr Word kWhiteWords[91] = {
    // Terminating codes 0 to 63.
    {0, "00110101"}, {1, "000111"},    {2, "0111"},      {3, "1000"},      {4, "1011"},
    {5, "1100"},     {6, "1110"},      {7, "1111"},      {8, "10011"},     {9, "10100"},
    {10, "00111"},   {11, "01000"},    {12, "001000"},   {13, "000011"},   {14, "110100"},
    {15, "110101"},  {16, "101010"},   {17, "101011"},   {18, "0100111"},  {19, "0001100"},
    {20, "0001000"}, {21, "0010111"},  {22, "0000011"},  {23, "0000100"},  {24, "0101000"},
    {25, "0101011"}, {26, "0010011"},  {27, "0100100"},  {28, "0011000"},  {29, "00000010"},
    {30, "00000011"}, {31, "00011010"}, {32, "00011011"}, {33, "00010010"}, {34, "00010011"},
    {35, "00010100"}, {36, "00010101"}, {37, "00010110"}, {38, "00010111"}, {39, "00101000"},
    {40, "00101001"}, {41, "00101010"}, {42, "00101011"}, {43, "00101100"}, {44, "00101101"},
    {45, "00000100"}, {46, "00000101"}, {47, "00001010"}, {48, "00001011"}, {49, "01010010"},
    {50, "01010011"}, {51, "01010100"}, {52, "01010101"}, {53, "00100100"}, {54, "00100101"},
    {55, "01011000"}, {56, "01011001"}, {57, "01011010"}, {58, "01011011"}, {59, "01001010"},
    {60, "01001011"}, {61, "00110010"}, {62, "00110011"}, {63, "00110100"},
    // Make-up codes 64 to 1728.
    {64, "11011"},       {128, "10010"},      {192, "010111"},     {256, "0110111"},
    {320, "00110110"},   {384, "00110111"},   {448, "01100100"},   {512, "01100101"},
    {576, "01101000"},   {640, "01100111"},   {704, "011001100"},  {768, "011001101"},
    {832, "011010010"},  {896, "011010011"},  {960, "011010100"},  {1024, "011010101"},
    {1088, "011010110"}, {1152, "011010111"}, {1216, "011011000"}, {1280, "011011001"},
    {1344, "011011010"}, {1408, "011011011"}, {1472, "010011000"}, {1536, "010011001"},
    {1600, "010011010"}, {1664, "011000"},    {1728, "010011011"}};

constexpr Word kBlackWords[91] = {
    // Terminating codes 0 to 63.
    {0, "0000110111"},    {1, "010"},           {2, "11"},            {3, "10"},
    {4, "011"},           {5, "0011"},          {6, "0010"},          {7, "00011"},
    {8, "000101"},        {9, "000100"},        {10, "0000100"},      {11, "0000101"},
    {12, "0000111"},      {13, "00000100"},     {14, "00000111"},     {15, "000011000"},
    {16, "0000010111"},   {17, "0000011000"},   {18, "0000001000"},   {19, "00001100111"},
    {20, "00001101000"},  {21, "00001101100"},  {22, "00000110111"},  {23, "00000101000"},
    {24, "00000010111"},  {25, "00000011000"},  {26, "000011001010"}, {27, "000011001011"},
    {28, "000011001100"}, {29, "000011001101"}, {30, "000001101000"}, {31, "000001101001"},
    {32, "000001101010"}, {33, "000001101011"}, {34, "000011010010"}, {35, "000011010011"},
    {36, "000011010100"}, {37, "000011010101"}, {38, "000011010110"}, {39, "000011010111"},
    {40, "000001101100"}, {41, "000001101101"}, {42, "000011011010"}, {43, "000011011011"},
    {44, "000001010100"}, {45, "000001010101"}, {46, "000001010110"}, {47, "000001010111"},
    {48, "000001100100"}, {49, "000001100101"}, {50, "000001010010"}, {51, "000001010011"},
    {52, "000000100100"}, {53, "000000110111"}, {54, "000000111000"}, {55, "000000100111"},
    {56, "000000101000"}, {57, "000001011000"}, {58, "000001011001"}, {59, "000000101011"},
    {60, "000000101100"}, {61, "000001011010"}, {62, "000001100110"}, {63, "000001100111"},
    // Make-up codes 64 to 1728.
    {64, "0000001111"},      {128, "000011001000"},   {192, "000011001001"},
    {256, "000001011011"},   {320, "000000110011"},   {384, "000000110100"},
    {448, "000000110101"},   {512, "0000001101100"},  {576, "0000001101101"},
    {640, "0000001001010"},  {704, "0000001001011"},  {768, "0000001001100"},
    {832, "0000001001101"},  {896, "0000001110010"},  {960, "0000001110011"},
    {1024, "0000001110100"}, {1088, "0000001110101"}, {1152, "0000001110110"},
    {1216, "0000001110111"}, {1280, "0000001010010"}, {1344, "0000001010011"},
    {1408, "0000001010100"}, {1472, "0000001010101"}, {1536, "0000001011010"},
    {1600, "0000001011011"}, {1664, "0000001100100"}, {1728, "0000001100101"}};
// clang-format on

constexpr std::array<T4Code, kT4CodesPerColour> MakeCodes(const Word (&own)[91]) {
  std::array<T4Code, kT4CodesPerColour> codes{};
  std::size_t n = 0;
  for (const Word& word : own) codes[n++] = MakeCode(word);
  for (const Word& word : kExtendedMakeUp) codes[n++] = MakeCode(word);
  return codes;
}

constexpr std::uint16_t Entry(unsigned length, unsigned value) {
  return static_cast<std::uint16_t>((length << 12) | value);
}

// Fills every slot whose index begins with a code word's bits. Codes of up to 9 bits own a range
// of first-level slots; longer ones own a range of a second-level table, created on first use
// for their 9-bit prefix. T.4 codes are prefix-free, so no slot is claimed twice; every slot that
// no code claims stays 0, a refusal.
constexpr T4Lookup MakeLookup(const std::array<T4Code, kT4CodesPerColour>& codes) {
  T4Lookup lookup{};
  std::size_t secondTables = 0;
  for (const T4Code& code : codes) {
    if (code.length <= kT4FirstBits) {
      const unsigned spare = kT4FirstBits - code.length;
      const unsigned start = static_cast<unsigned>(code.bits) << spare;
      for (unsigned i = 0; i < (1u << spare); ++i) {
        lookup.first[start + i] = Entry(code.length, code.run);
      }
      continue;
    }
    const unsigned tail = code.length - kT4FirstBits;
    const unsigned prefix = static_cast<unsigned>(code.bits) >> tail;
    if (T4EntryLength(lookup.first[prefix]) != kT4LinkLength) {
      lookup.first[prefix] = Entry(kT4LinkLength, static_cast<unsigned>(secondTables++));
    }
    auto& second = lookup.second[T4EntryRun(lookup.first[prefix])];
    const unsigned spare = kT4SecondBits - tail;
    const unsigned start = (static_cast<unsigned>(code.bits) & ((1u << tail) - 1)) << spare;
    for (unsigned i = 0; i < (1u << spare); ++i) {
      second[start + i] = Entry(code.length, code.run);
    }
  }
  return lookup;
}

// The black code words of at most kT4FirstBits bits, the only ones a pair holds, are those of
// the runs 1 to 15, which fit a pair entry's 4 bits.
constexpr bool ShortBlackCodesFitFourBits() {
  for (const T4Code& code : MakeCodes(kBlackWords)) {
    if (code.length <= kT4FirstBits && code.run > 15) return false;
  }
  return true;
}
static_assert(ShortBlackCodesFitFourBits());

// Every kT4PairBits-bit window that begins with a white terminating code word and a black one
// right after it, both of at most kT4FirstBits bits (so both are first-level entries) and
// together no longer than the window. Built pair by pair of code words, each filling the
// windows that begin with it (T.4 codes are prefix-free, so no window is claimed twice): a few
// thousand steps of constant evaluation, within every compiler's default limit, where a walk
// over all 16384 windows through the lookups would take hundreds of thousands.
constexpr std::array<T4Pair, std::size_t{1} << kT4PairBits> MakePairs(
    const std::array<T4Code, kT4CodesPerColour>& white,
    const std::array<T4Code, kT4CodesPerColour>& black) {
  std::array<T4Pair, std::size_t{1} << kT4PairBits> pairs{};
  // Through a pointer: a call of operator[] per entry would cost evaluation steps of its own.
  T4Pair* const entries = pairs.data();
  // The black code words a pair can hold, gathered first so that the pairs loop meets only them.
  T4Code shortBlack[kT4CodesPerColour]{};
  std::size_t shortBlackCount = 0;
  for (const T4Code& b : black) {
    if (b.run < 64 && b.length <= kT4FirstBits) shortBlack[shortBlackCount++] = b;
  }
  for (const T4Code& w : white) {
    if (w.run >= 64 || w.length > kT4FirstBits) continue;
    for (std::size_t k = 0; k < shortBlackCount; ++k) {
      const T4Code& b = shortBlack[k];
      const unsigned length = unsigned{w.length} + b.length;
      if (length > kT4PairBits) continue;
      const unsigned spare = kT4PairBits - length;
      const unsigned start = ((unsigned{w.bits} << b.length) | b.bits) << spare;
      // Both code words are at most kT4FirstBits bits long, so the black run is below 16 (the
      // check after MakeCodes shows it) and each value fits its field.
      const auto pair =
          static_cast<T4Pair>((unsigned{b.run} << 12) | (unsigned{w.run} << 6) | length);
      T4Pair* at = entries + start;
      T4Pair* const end = at + (1u << spare);
      // Four entries a step where the span allows (it is a power of two).
      if (spare >= 2) {
        for (; at != end; at += 4) at[0] = at[1] = at[2] = at[3] = pair;
      } else {
        for (; at != end; ++at) *at = pair;
      }
    }
  }
  return pairs;
}

}  // namespace

constinit const std::array<T4Code, kT4CodesPerColour> kT4WhiteCodes = MakeCodes(kWhiteWords);
constinit const std::array<T4Code, kT4CodesPerColour> kT4BlackCodes = MakeCodes(kBlackWords);

constinit const T4Lookup kT4WhiteLookup = MakeLookup(MakeCodes(kWhiteWords));
constinit const T4Lookup kT4BlackLookup = MakeLookup(MakeCodes(kBlackWords));

constinit const std::array<T4Pair, std::size_t{1} << kT4PairBits> kT4WhiteBlackPairs =
    MakePairs(MakeCodes(kWhiteWords), MakeCodes(kBlackWords));

}  // namespace corvelle::codecs
