// Shared set-up of the frame import tests: the plug-in's code linked into the test program and
// driven through its xImportEntry by a simulated host, crafted files, and the output frame read
// back row by row in image order.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "corvelle_host/simulated_host.h"
#include "pictura/pictura.h"
#include "support/tiff_builder.h"

namespace corvelle::testing {

inline constexpr std::uint32_t kBgra8 = VEXL_PIXEL_FORMAT_BGRA8;
inline constexpr std::uint32_t kBgra16 = VEXL_PIXEL_FORMAT_BGRA16;
inline constexpr std::uint32_t kHostIdentifier = 0x484F5354;  // what OpenFile passes by default

struct Imported {
  std::int32_t result = -1;
  VexlFrame* frame = nullptr;                      // the output frame (the host's; null if none)
  std::vector<VexlCopyCall> copies;                // every vexlStraightCopyRect of the import
  std::vector<host::CachedFrame> cache;            // the host's cache after the import
  std::vector<host::FrameCreationCall> creations;  // creation calls of the import
};

class FrameImportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite() { plugin_.reset(); }
  void SetUp() override;
  void TearDown() override;

  // Opens `bytes` as a file, runs `arm` (fault injection) just before selector 47, imports in
  // `pixelFormat`, then disarms every fault and closes and disposes of the file.
  Imported Import(const std::vector<std::uint8_t>& bytes, std::uint32_t pixelFormat,
                  const std::function<void()>& arm = {});

  static const host::PluginLibrary& plugin() { return *plugin_; }
  host::SimulatedHost host_;

 private:
  static inline std::unique_ptr<host::PluginLibrary> plugin_;
  std::int64_t framesBefore_ = 0;
};

// Image row y of a frame (rows lie bottom-up in memory), as bytes.
std::vector<std::uint8_t> FrameRow(VexlFrame* frame, std::int32_t y);
// Every row of the frame in image order, concatenated.
std::vector<std::uint8_t> FrameImage(VexlFrame* frame);

// BGRA8 pixels from 8-bit chunky samples: grey (photometric 1) or RGB.
std::vector<std::uint8_t> ExpectedGrey8(const std::vector<std::uint8_t>& samples);
std::vector<std::uint8_t> ExpectedRgb8(const std::vector<std::uint8_t>& samples);

// The image bytes of SimpleImage's uncompressed pattern: byte i is PatternByte(i).
std::vector<std::uint8_t> PatternBytes(std::size_t count);

}  // namespace corvelle::testing
