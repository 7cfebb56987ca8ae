// Test-side encoders that build the strips the decoder tests read: an MSB-first bit writer, LZW
// code streams that follow the decoder's early-change width rule, a plain LZW compressor, a
// Modified Huffman row encoder over the T.4 code lists, and a PackBits encoder.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include "codecs/t4_codes.h"

namespace corvelle::codecs::testing {

using Bytes = std::vector<std::uint8_t>;

// `size` bytes drawn from the values 0 to alphabet - 1.
inline Bytes RandomBytes(std::mt19937& random, std::size_t size, unsigned alphabet) {
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random() % alphabet);
  return bytes;
}

// Runs of one byte, 1 to `longestRun` long: long strings and codes equal to nextCode for LZW.
inline Bytes RandomByteRuns(std::mt19937& random, std::size_t size, unsigned longestRun) {
  Bytes bytes;
  while (bytes.size() < size) {
    bytes.insert(bytes.end(), 1 + random() % longestRun, static_cast<std::uint8_t>(random()));
  }
  bytes.resize(size);
  return bytes;
}

class BitWriter {
 public:
  void Put(std::uint32_t value, unsigned width) {
    for (int i = static_cast<int>(width) - 1; i >= 0; --i) {
      if (bitCount_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1u) bytes_.back() |= static_cast<std::uint8_t>(0x80u >> (bitCount_ % 8));
      ++bitCount_;
    }
  }
  void PutBits(const char* bits) {
    for (; *bits != '\0'; ++bits) Put(*bits == '1' ? 1 : 0, 1);
  }
  void AlignToByte() { bitCount_ = (bitCount_ + 7) / 8 * 8; }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
  std::size_t bitCount_ = 0;
};

// Width with which the decoder reads a code while its next free code is `nextCode`.
inline unsigned LzwWidthFor(std::uint32_t nextCode) {
  if (nextCode <= 510) return 9;
  if (nextCode <= 1022) return 10;
  if (nextCode <= 2046) return 11;
  return 12;
}

// Packs codes the way the decoder will read them: after a clear (and at the start) the first
// code is read at 9 bits and adds no entry; each later one is read while the next free code is
// 256 + its position, capped at 4096.
inline Bytes WriteLzwCodes(const std::vector<std::uint32_t>& codes) {
  BitWriter writer;
  std::uint32_t position = 0;  // codes since the last clear, this one included
  for (std::uint32_t code : codes) {
    ++position;
    const std::uint32_t nextCode =
        position == 1 ? 258 : std::min<std::uint32_t>(256 + position, 4096);
    writer.Put(code, LzwWidthFor(nextCode));
    if (code == 256) position = 0;
  }
  return writer.bytes();
}

struct LzwOptions {
  bool clearFirst = true;
  bool clearWhenFull =
      true;  // emit a clear once entry 4095 is taken; else run on with a full table
  bool endCode = true;
};

// A plain LZW compressor returning codes (pack them with WriteLzwCodes).
inline std::vector<std::uint32_t> LzwCompress(const Bytes& data, LzwOptions options = {}) {
  std::vector<std::uint32_t> codes;
  if (options.clearFirst) codes.push_back(256);
  // table[code * 256 + byte]: the code of that string extended by that byte, 0 for none.
  std::vector<std::uint16_t> table(4096 * 256, 0);
  std::vector<std::size_t> used;
  std::uint32_t nextCode = 258;
  std::size_t i = 0;
  while (i < data.size()) {
    std::uint32_t current = data[i++];
    while (i < data.size() && table[current * 256 + data[i]] != 0) {
      current = table[current * 256 + data[i]];
      ++i;
    }
    codes.push_back(current);
    if (i < data.size() && nextCode < 4096) {
      table[current * 256 + data[i]] = static_cast<std::uint16_t>(nextCode++);
      used.push_back(current * 256 + data[i]);
    }
    if (nextCode == 4096 && options.clearWhenFull) {
      codes.push_back(256);
      for (std::size_t slot : used) table[slot] = 0;
      used.clear();
      nextCode = 258;
    }
  }
  if (options.endCode) codes.push_back(257);
  return codes;
}

inline const T4Code& FindT4Code(bool black, std::uint32_t run) {
  for (const T4Code& code : black ? kT4BlackCodes : kT4WhiteCodes) {
    if (code.run == run) return code;
  }
  throw std::logic_error("no T.4 code for this run");
}

// Appends one run: extended or ordinary make-up codes as needed, then a terminating code.
inline void PutT4Run(BitWriter& writer, bool black, std::uint32_t run) {
  while (run > 2560) {
    writer.Put(FindT4Code(black, 2560).bits, FindT4Code(black, 2560).length);
    run -= 2560;
  }
  if (run >= 64) {
    const T4Code& makeUp = FindT4Code(black, run / 64 * 64);
    writer.Put(makeUp.bits, makeUp.length);
    run %= 64;
  }
  const T4Code& terminating = FindT4Code(black, run);
  writer.Put(terminating.bits, terminating.length);
}

// Encodes rows of pixels (1 = black) as a Modified Huffman strip, each row byte aligned.
inline Bytes EncodeModifiedHuffman(const std::vector<std::vector<bool>>& rows) {
  BitWriter writer;
  for (const auto& row : rows) {
    std::size_t x = 0;
    bool black = false;
    while (x < row.size()) {
      std::uint32_t run = 0;
      while (x < row.size() && row[x] == black) {
        ++run;
        ++x;
      }
      PutT4Run(writer, black, run);
      black = !black;
    }
    writer.AlignToByte();
  }
  return writer.bytes();
}

// Packs rows of pixels into the decoder's output layout: (width + 7) / 8 bytes per row.
inline Bytes PackRows(const std::vector<std::vector<bool>>& rows, std::size_t width) {
  const std::size_t rowBytes = (width + 7) / 8;
  Bytes packed(rows.size() * rowBytes, 0);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t x = 0; x < width; ++x) {
      if (rows[r][x]) packed[r * rowBytes + x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
    }
  }
  return packed;
}

// PackBits: runs of 3 or more as runs, the rest as literals of up to 128 bytes.
inline Bytes EncodePackBits(const Bytes& data) {
  Bytes out;
  std::size_t i = 0;
  while (i < data.size()) {
    std::size_t run = 1;
    while (i + run < data.size() && run < 128 && data[i + run] == data[i]) ++run;
    if (run >= 3) {
      out.push_back(static_cast<std::uint8_t>(257 - run));
      out.push_back(data[i]);
      i += run;
      continue;
    }
    std::size_t start = i;
    std::size_t length = 0;
    while (i < data.size() && length < 128) {
      if (i + 2 < data.size() && data[i] == data[i + 1] && data[i] == data[i + 2]) break;
      ++i;
      ++length;
    }
    out.push_back(static_cast<std::uint8_t>(length - 1));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(start),
               data.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return out;
}

}  // namespace corvelle::codecs::testing
