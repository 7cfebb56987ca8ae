// Shared set-up for the corvelle-host tests: the program run in-process on a scratch folder, and
// small TIFF files written by hand, one for each result the host can meet.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace corvelle::testing {

struct CliRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs the program in-process; `in` stands for standard input (none when null).
inline CliRun RunProgram(const std::vector<std::string>& arguments, std::istream* in = nullptr) {
  std::ostringstream out;
  std::ostringstream err;
  cli::Io io{out, err, false, nullptr, in};
  CliRun run;
  run.exitCode = cli::RunCli(arguments, io);
  run.out = out.str();
  run.err = err.str();
  return run;
}

// A baseline TIFF with one strip of raw bytes: width × height, `samples` samples of `bits` bits,
// the given compression tag value (the strip holds `strip` whatever it says).
struct TiffShape {
  std::uint16_t width = 3;
  std::uint16_t height = 2;
  std::uint16_t bits = 8;
  std::uint16_t samples = 3;
  std::uint16_t compression = 1;
  std::uint16_t photometric = 2;
  bool littleEndian = true;
  std::vector<std::uint8_t> strip;
  // Where StripOffsets points; 0: where the strip is written (offset 8).
  std::uint32_t stripOffset = 0;
  // Where the header says the directory is; 0: where it is written.
  std::uint32_t directoryOffset = 0;
};

inline std::vector<std::uint8_t> BuildTiff(const TiffShape& shape) {
  std::vector<std::uint8_t> out;
  auto put16 = [&](std::uint32_t v) {
    const std::uint8_t lo = v & 0xFF, hi = (v >> 8) & 0xFF;
    if (shape.littleEndian) {
      out.push_back(lo), out.push_back(hi);
    } else {
      out.push_back(hi), out.push_back(lo);
    }
  };
  auto put32 = [&](std::uint32_t v) {
    if (shape.littleEndian) {
      put16(v & 0xFFFF), put16(v >> 16);
    } else {
      put16(v >> 16), put16(v & 0xFFFF);
    }
  };
  out.push_back(shape.littleEndian ? 'I' : 'M');
  out.push_back(shape.littleEndian ? 'I' : 'M');
  put16(42);
  const std::uint32_t bitsAt = 8 + static_cast<std::uint32_t>(shape.strip.size());
  const std::uint32_t bitsBytes = shape.samples > 1 ? 2u * shape.samples : 0u;
  const std::uint32_t directoryAt = bitsAt + bitsBytes + ((bitsAt + bitsBytes) & 1u);
  put32(shape.directoryOffset != 0 ? shape.directoryOffset : directoryAt);
  out.insert(out.end(), shape.strip.begin(), shape.strip.end());
  for (std::uint32_t i = 0; i < bitsBytes / 2; ++i) put16(shape.bits);
  if (out.size() & 1u) out.push_back(0);

  struct Entry {
    std::uint16_t tag, type;
    std::uint32_t count, value;
  };
  const std::uint32_t stripOffset = shape.stripOffset != 0 ? shape.stripOffset : 8;
  const Entry entries[] = {
      {256, 3, 1, shape.width},
      {257, 3, 1, shape.height},
      {258, 3, shape.samples > 1 ? shape.samples : 1u, shape.samples > 1 ? bitsAt : shape.bits},
      {259, 3, 1, shape.compression},
      {262, 3, 1, shape.photometric},
      {273, 4, 1, stripOffset},
      {277, 3, 1, shape.samples},
      {278, 3, 1, shape.height},
      {279, 4, 1, static_cast<std::uint32_t>(shape.strip.size())},
  };
  put16(sizeof(entries) / sizeof(entries[0]));
  for (const Entry& e : entries) {
    put16(e.tag);
    put16(e.type);
    put32(e.count);
    if (e.type == 3 && e.count == 1) {
      put16(e.value);
      put16(0);
    } else {
      put32(e.value);
    }
  }
  put32(0);
  return out;
}

// 3 × 2 RGB, 8 bits: the top row red, green, blue; the bottom row white, grey, black.
inline TiffShape SmallRgb() {
  TiffShape shape;
  shape.strip = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 128, 128, 128, 0, 0, 0};
  return shape;
}

// 2 × 2 RGB, 16 bits, in the file's byte order.
inline TiffShape SmallRgb16(bool littleEndian) {
  TiffShape shape;
  shape.width = 2;
  shape.bits = 16;
  shape.littleEndian = littleEndian;
  const std::uint16_t values[12] = {65535, 0,     32768, 1,     255,   65534,
                                    32767, 40000, 12345, 65535, 65535, 0};
  for (const std::uint16_t v : values) {
    const auto lo = static_cast<std::uint8_t>(v & 0xFF);
    const auto hi = static_cast<std::uint8_t>(v >> 8);
    if (littleEndian) {
      shape.strip.push_back(lo), shape.strip.push_back(hi);
    } else {
      shape.strip.push_back(hi), shape.strip.push_back(lo);
    }
  }
  return shape;
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// A fresh scratch folder per test, removed afterwards.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    dir_ = std::filesystem::temp_directory_path() /
           ("corvelle-cli-" + std::to_string(random()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Writes a file into the scratch folder and returns its path as text.
  std::string Put(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::filesystem::path path = dir_ / name;
    std::filesystem::create_directories(path.parent_path());
    WriteBytes(path, bytes);
    return path.string();
  }
  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }
  // Names in the scratch folder (not recursive), to see that no temporary file was left.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path dir_;
};

}  // namespace corvelle::testing
