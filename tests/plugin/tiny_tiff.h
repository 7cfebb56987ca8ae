// The smallest valid TIFF files the plug-in tests need, written by hand: one 8-bit grey strip.
// (Crafted files of every other shape come from the TIFF builder in tests/support.)
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace corvelle::testing {

// width × height 8-bit grey (BlackIsZero), one strip at offset 8, the given compression tag
// value (the strip bytes are the raw samples whatever it says; these files are for the
// selectors that never decode). "II" when littleEndian, else "MM".
inline std::vector<std::uint8_t> TinyGreyTiff(std::uint16_t width, std::uint16_t height,
                                              std::uint16_t compression, bool littleEndian) {
  std::vector<std::uint8_t> out;
  auto put16 = [&](std::uint32_t v) {
    if (littleEndian) {
      out.push_back(v & 0xFF), out.push_back((v >> 8) & 0xFF);
    } else {
      out.push_back((v >> 8) & 0xFF), out.push_back(v & 0xFF);
    }
  };
  auto put32 = [&](std::uint32_t v) {
    if (littleEndian) {
      put16(v & 0xFFFF), put16(v >> 16);
    } else {
      put16(v >> 16), put16(v & 0xFFFF);
    }
  };
  const std::uint32_t pixels = std::uint32_t{width} * height;
  out.push_back(littleEndian ? 'I' : 'M');
  out.push_back(littleEndian ? 'I' : 'M');
  put16(42);
  put32(8 + pixels);
  for (std::uint32_t i = 0; i < pixels; ++i) out.push_back(static_cast<std::uint8_t>(i * 7));
  struct Entry {
    std::uint16_t tag, type;
    std::uint32_t value;
  };
  const Entry entries[] = {{256, 3, width},       {257, 3, height}, {258, 3, 8},
                           {259, 3, compression}, {262, 3, 1},      {273, 4, 8},
                           {277, 3, 1},           {278, 3, height}, {279, 4, pixels}};
  put16(sizeof(entries) / sizeof(entries[0]));
  for (const Entry& e : entries) {
    put16(e.tag);
    put16(e.type);
    put32(1);
    if (e.type == 3) {
      put16(e.value);
      put16(0);
    } else {
      put32(e.value);
    }
  }
  put32(0);
  return out;
}

// Takes a path, not a narrow string: on Windows a narrow name is read in the ANSI code page.
inline void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace corvelle::testing
