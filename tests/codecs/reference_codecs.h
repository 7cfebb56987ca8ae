// Plain decoders written step by step from the definitions of the strip formats, one bit or one
// byte at a time. The tests and the decoder fuzzers compare the fast decoders against them:
// same result, same bytes written, same bytes left alone.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "codecs/t4_codes.h"

namespace corvelle::codecs::reference {

// TIFF LZW with its own prefix/suffix table. True at the end code or once `expected` bytes are
// written; false when the input runs out or a code is invalid. *written (when not null) receives
// the bytes written, output[0, *written); the bytes after them keep what they held.
inline bool DecodeLzw(const std::uint8_t* input, std::uint8_t* output, std::uint32_t inputCount,
                      std::uint32_t expected, std::uint32_t* written = nullptr) {
  std::uint8_t* const start = output;
  struct Count {
    std::uint8_t* const& at;
    std::uint8_t* start;
    std::uint32_t* out;
    ~Count() {
      if (out != nullptr) *out = static_cast<std::uint32_t>(at - start);
    }
  } count{output, start, written};
  struct Entry {
    std::uint16_t prefix, suffix, firstChild, nextSibling;
  };
  constexpr std::uint16_t kNone = 65535;
  const std::uint8_t earlyChange = 1;
  std::vector<Entry> table(4096);
  std::array<std::uint8_t, 4096> stack{};
  std::uint64_t bitPosition = 0;
  std::uint32_t outputLeft = expected;
  std::uint16_t nextCode = 0;
  std::uint16_t codeWidth = 0;

  auto readCode = [&](std::uint32_t& code) {
    const std::uint64_t p = bitPosition;
    const unsigned w = codeWidth;
    const std::uint64_t first = p / 8;
    const std::uint64_t last = (p + w - 1) / 8;
    if (last >= inputCount) return false;
    std::uint32_t joined = 0;
    for (std::uint64_t i = first; i <= last; ++i) joined = (joined << 8) | input[i];
    const unsigned bits = static_cast<unsigned>(last - first + 1) * 8;
    code = (joined >> (bits - (p % 8) - w)) & ((1u << w) - 1);
    bitPosition += w;
    return true;
  };
  auto reset = [&] {
    for (std::uint16_t i = 0; i < 256; ++i) table[i] = Entry{kNone, i, kNone, kNone};
    nextCode = 258;
    codeWidth = 9;
  };

  if (expected == 0) return true;
  std::uint32_t code = 0;
  for (;;) {
    // Step 1.
    do {
      reset();
      if (!readCode(code)) return false;
    } while (code == 256);
    // Step 2.
    if (code == 257) return true;
    if (code > 257) return false;
    *output++ = static_cast<std::uint8_t>(code);
    if (--outputLeft == 0) return true;
    std::uint32_t previousCode = code;
    std::uint8_t previousFirst = static_cast<std::uint8_t>(code);
    for (;;) {
      // Step 3.
      std::uint32_t c = 0;
      if (!readCode(c)) return false;
      if (c == 256) break;
      if (c == 257) return true;
      // Step 4.
      std::size_t depth = 0;
      std::uint32_t walk;
      if (c < nextCode) {
        walk = c;
      } else if (c == nextCode) {
        stack[depth++] = previousFirst;
        walk = previousCode;
      } else {
        return false;
      }
      // Step 5.
      while (walk >= 256) {
        stack[depth++] = static_cast<std::uint8_t>(table[walk].suffix);
        walk = table[walk].prefix;
      }
      const auto first = static_cast<std::uint8_t>(walk);
      // Step 6.
      *output++ = first;
      if (--outputLeft == 0) return true;
      while (depth > 0) {
        *output++ = stack[--depth];
        if (--outputLeft == 0) return true;
      }
      // Step 7.
      if (nextCode < 4096) {
        table[nextCode] = Entry{static_cast<std::uint16_t>(previousCode), first, kNone,
                                table[previousCode].firstChild};
        table[previousCode].firstChild = nextCode;
        if (static_cast<unsigned>(earlyChange + nextCode) == (1u << codeWidth) - 1 &&
            codeWidth != 12) {
          ++codeWidth;
        }
        ++nextCode;
      }
      // Step 8.
      previousFirst = first;
      previousCode = c;
    }
  }
}

// The code tree of one colour: 208 nodes of (run, child0, child1), node 0 the root.
struct T4Node {
  std::uint16_t run, child0, child1;
};
using T4Tree = std::array<T4Node, 208>;

inline T4Tree BuildT4Tree(const std::array<T4Code, kT4CodesPerColour>& codes) {
  constexpr std::uint16_t kNone = 65535;
  T4Tree tree{};
  tree.fill(T4Node{kNone, kNone, kNone});
  std::uint16_t used = 1;
  for (const T4Code& code : codes) {
    std::uint16_t node = 0;
    for (int i = code.length - 1; i >= 0; --i) {
      std::uint16_t& child = ((code.bits >> i) & 1) ? tree[node].child1 : tree[node].child0;
      if (child == kNone) child = used++;
      node = child;
    }
    tree[node].run = code.run;
  }
  return tree;
}

// CCITT 1-D Modified Huffman, one bit per step through the trees; `output` must be zero.
inline bool DecodeModifiedHuffman(const std::uint8_t* input, std::uint8_t* output,
                                  std::uint32_t inputCount, std::uint16_t rows,
                                  std::uint16_t width) {
  static const T4Tree white = BuildT4Tree(kT4WhiteCodes);
  static const T4Tree black = BuildT4Tree(kT4BlackCodes);
  constexpr std::uint16_t kNone = 65535;
  const std::uint8_t* in = input;
  std::uint8_t inMask = 0x80;
  std::uint64_t inputLeft = inputCount;
  std::uint8_t* out = output;
  std::uint8_t outMask = 0x80;
  for (std::uint16_t r = 0; r < rows; ++r) {
    if (width == 0) continue;
    bool isBlack = false;
    std::uint64_t done = 0;
    bool tookBit = false;
    bool passedBit = false;
    while (done < width) {
      const T4Tree& tree = isBlack ? black : white;
      std::uint64_t run = 0;
      std::uint16_t node = 0;
      for (;;) {
        if (tree[node].run == kNone) {
          if (inputLeft == 0) return false;
          const bool bit = (*in & inMask) != 0;
          tookBit = true;
          inMask = static_cast<std::uint8_t>(inMask >> 1);
          if (inMask == 0) {
            inMask = 0x80;
            ++in;
            --inputLeft;
            tookBit = false;
          }
          node = bit ? tree[node].child1 : tree[node].child0;
          if (node == kNone) return false;
          continue;
        }
        run += tree[node].run;
        if (tree[node].run < 64) break;
        node = 0;
      }
      if (done + run > width) return false;
      done += run;
      for (std::uint64_t i = 0; i < run; ++i) {
        if (isBlack) *out |= outMask;
        passedBit = true;
        outMask = static_cast<std::uint8_t>(outMask >> 1);
        if (outMask == 0) {
          outMask = 0x80;
          ++out;
          passedBit = false;
        }
      }
      isBlack = !isBlack;
    }
    if (tookBit) {
      inMask = 0x80;
      ++in;
      --inputLeft;
    }
    if (passedBit) {
      outMask = 0x80;
      ++out;
    }
  }
  return true;
}

// PackBits, one byte at a time.
inline void DecodePackBits(const std::uint8_t* input, std::uint32_t inputCount,
                           std::uint8_t* output, std::int32_t expected) {
  std::int64_t left = expected;
  std::uint32_t in = 0;
  while (left > 0 && in < inputCount) {
    const int n = static_cast<std::int8_t>(input[in++]);
    if (n >= 0) {
      for (int i = 0; i <= n && left > 0 && in < inputCount; ++i, --left) *output++ = input[in++];
    } else if (n != -128) {
      if (in >= inputCount) break;
      const std::uint8_t value = input[in++];
      for (int i = 0; i < 1 - n && left > 0; ++i, --left) *output++ = value;
    }
  }
}

// Predictor 2, channel by channel, running straight on from one row into the next.
inline void UndoPredictor(std::uint8_t* buffer, std::uint32_t rows, std::uint16_t width,
                          std::uint32_t channels) {
  for (std::uint32_t c = 0; c < channels; ++c) {
    std::uint8_t* sample = buffer + c;
    for (std::uint32_t r = 0; r < rows; ++r) {
      std::uint8_t running = 0;
      for (std::uint32_t x = 0; x < width; ++x) {
        *sample = static_cast<std::uint8_t>(*sample + running);
        running = *sample;
        sample += channels;
      }
    }
  }
}

}  // namespace corvelle::codecs::reference
