// The plug-in's process-wide choices (its suites, the processor level, the kernels and any table
// built on first use) are made by whichever import comes first. Here eight threads start at once,
// each with its own simulated host, and run the whole host cycle over files of every kind, so
// that those first uses meet; built with ThreadSanitizer (the tsan preset) any data race among
// them is reported. Every answer and frame must equal those of one thread alone in a fresh copy
// of the plug-in.
//
// A program of its own with this one test: nothing may be imported in the process before the
// threads start.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "corvelle_host/simulated_host.h"
#include "fixture_kinds.h"
#include "support/strip_encoders.h"
#include "support/tiff_builder.h"
#include "whole_cycle.h"

namespace corvelle::robust {
namespace {

constexpr int kThreads = 8;

// The crafted file of every kind, and wider ones, so that the kernels of every layout run on
// rows longer than their vectors: LZW with and without the predictor, in one strip taller than a
// band (decoded a band at a time) and with long strings, PackBits, RGB8, RGBA8, RGB16, palette.
std::vector<NamedFixture> Files() {
  std::vector<NamedFixture> files = CraftedFixtures();
  // Every row in one strip, little-endian.
  const auto wide = [](std::uint32_t width, std::uint32_t height, std::uint16_t samples,
                       std::uint16_t bits, std::uint16_t photometric, std::uint16_t compression,
                       std::uint16_t predictor) {
    return ImageOptions(width, height, samples, bits, photometric, compression, 0,
                        testing::ByteOrder::kLittle, predictor);
  };
  files.push_back({"rgb8-lzw-wide", EncodedImage(wide(160, 40, 3, 8, 2, 5, 1))});
  files.push_back({"rgb8-lzw-predictor-wide", EncodedImage(wide(160, 40, 3, 8, 2, 5, 2))});
  files.push_back({"rgba8-none-wide", EncodedImage(wide(130, 18, 4, 8, 2, 1, 1))});
  files.push_back({"rgb8-packbits-wide", EncodedImage(wide(150, 20, 3, 8, 2, 32773, 1))});
  files.push_back({"rgb16-none-wide", EncodedImage(wide(140, 18, 3, 16, 2, 1, 1))});
  files.push_back({"gray8-lzw-predictor-wide", EncodedImage(wide(300, 20, 1, 8, 1, 5, 2))});
  testing::SimpleImageOptions palette = wide(200, 20, 1, 8, 3, 5, 1);
  for (int i = 0; i < 768; ++i) palette.colormap.push_back(static_cast<std::uint16_t>(i * 85));
  files.push_back({"palette8-lzw-wide", EncodedImage(palette)});
  // Long runs of one value: LZW strings of hundreds of bytes.
  testing::SimpleImageOptions runs = wide(512, 24, 1, 8, 1, 5, 1);
  std::vector<std::uint8_t> samples(std::size_t{512} * 24, 0x40);
  for (std::size_t i = 0; i < samples.size(); i += 997) samples[i] = static_cast<std::uint8_t>(i);
  runs.strips = {testing::EncodeLzw(samples)};
  files.push_back({"gray8-lzw-long-strings", testing::SimpleImage(runs)});
  return files;
}

bool SameCycle(const CycleResult& a, const CycleResult& b) {
  return a.All() == b.All() && a.width == b.width && a.height == b.height &&
         a.frameBgra8 == b.frameBgra8 && a.frameBgra16 == b.frameBgra16;
}

TEST(FirstImports, EightThreadsAtOnceGiveTheFramesOfOneThread) {
  const std::vector<NamedFixture> fixtures = Files();
  std::vector<std::unique_ptr<testing::TempFile>> files;
  for (const NamedFixture& fixture : fixtures) {
    files.push_back(std::make_unique<testing::TempFile>(fixture.bytes));
  }
  const std::size_t count = files.size();

  std::string error;
  const std::unique_ptr<host::PluginLibrary> plugin =
      host::PluginLibrary::LoadFreshCopy(host::DefaultPluginPath(), &error);
  ASSERT_NE(plugin, nullptr) << error;

  // Thread t runs every file once, starting with file t: the first imports of the process are
  // eight different files at the same moment, and every file is then imported by eight threads
  // at about the same time.
  std::vector<std::vector<CycleResult>> results(kThreads, std::vector<CycleResult>(count));
  std::vector<std::int64_t> leftHandles(kThreads, -1);
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      host::SimulatedHost host;
      start.arrive_and_wait();
      for (std::size_t k = 0; k < count; ++k) {
        const std::size_t file = (static_cast<std::size_t>(t) + k) % count;
        results[t][file] = RunWholeCycle(host, *plugin, files[file]->path().u16string());
      }
      leftHandles[t] = host.LiveHandles();
    });
  }
  for (std::thread& thread : threads) thread.join();

  // One thread alone, in a copy of the plug-in whose process-wide state starts empty.
  const std::unique_ptr<host::PluginLibrary> alone =
      host::PluginLibrary::LoadFreshCopy(host::DefaultPluginPath(), &error);
  ASSERT_NE(alone, nullptr) << error;
  host::SimulatedHost host;
  for (std::size_t file = 0; file < count; ++file) {
    SCOPED_TRACE(fixtures[file].name);
    const CycleResult expected = RunWholeCycle(host, *alone, files[file]->path().u16string());
    EXPECT_EQ(CycleProblems(expected), "");
    EXPECT_EQ(expected.importBgra8, 0);
    EXPECT_EQ(expected.importBgra16, 0);
    for (int t = 0; t < kThreads; ++t) {
      EXPECT_TRUE(SameCycle(results[t][file], expected))
          << "thread " << t << ": " << results[t][file].ToString()
          << "\n  alone: " << expected.ToString();
    }
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(leftHandles[t], 0) << "thread " << t;
  EXPECT_EQ(host.LiveFrames(), 0);
}

}  // namespace
}  // namespace corvelle::robust
