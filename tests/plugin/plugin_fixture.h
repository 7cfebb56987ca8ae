// Shared set-up for the plug-in tests: the plug-in loaded once per test program, a simulated
// host per test, and records made by hand for the selectors that read nothing else.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "corvelle_host/simulated_host.h"
#include "tiff/tiff_image_record.h"

namespace corvelle::testing {

class PluginTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    plugin_ = host::PluginLibrary::Load(host::DefaultPluginPath(), &error);
    ASSERT_NE(plugin_, nullptr) << error;
  }
  static void TearDownTestSuite() { plugin_.reset(); }

  void TearDown() override { EXPECT_EQ(host_.LiveHandles(), 0) << "memory handles leaked"; }

  // A record in a host handle, as the parser would leave it for a file of this kind.
  host::Handle MakeRecord(std::uint16_t width, std::uint16_t height, std::uint16_t bits,
                          std::uint16_t samples, std::uint16_t compression = 1,
                          std::uint16_t byteOrder = 1) {
    host::Handle handle = host_.AllocateHandle(tiff::kInitialRecordSize);
    auto* record = static_cast<tiff::TiffImageRecord*>(*handle);
    std::memset(record, 0, tiff::kInitialRecordSize);
    record->width = width;
    record->height = height;
    record->bitsPerSample = bits;
    record->samplesPerPixel = samples;
    record->compression = compression;
    record->byteOrder = byteOrder;
    record->predictor = 1;
    record->photometric = samples >= 3 ? 2 : 1;
    record->planarConfiguration = 1;
    record->rowsPerStrip = height;
    record->rowBytes = (samples * bits * width + 7u) / 8u;
    record->stripCount = 1;
    record->strips[0] = {1, 8};
    return handle;
  }

  static const host::PluginLibrary& plugin() { return *plugin_; }
  host::SimulatedHost host_;

 private:
  static inline std::unique_ptr<host::PluginLibrary> plugin_;
};

// A tag for the names of this process's temporary files, drawn once: the program runs several
// times side by side (once per SIMD level), and the runs' files must not meet.
inline const std::string& ProcessFileTag() {
  static const std::string tag = std::to_string(std::random_device{}());
  return tag;
}

}  // namespace corvelle::testing
