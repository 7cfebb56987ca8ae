// The differential check of one fixture, and the run's environment.
#include "diff_support.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <utility>

#include "frame_compare.h"
#include "host_import.h"

namespace corvelle::oracle {
namespace {

// Held both while a case is counted and while the totals are printed, so a reader never sees a
// half-updated pair.
std::mutex countsMutex;
// Totals by group: first is the number of fixtures counted, second the number that matched. The
// map is a function-local static, so it is built on first use and does not depend on the order in
// which globals are initialised.
std::map<std::string, std::pair<std::size_t, std::size_t>>& Counts() {
  static std::map<std::string, std::pair<std::size_t, std::size_t>> counts;
  return counts;
}

// Registered before main runs (GoogleTest takes ownership); this file is linked into every
// differential test program, since each calls ImportMatchesOracle.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new DiffEnvironment);

}  // namespace

// A failed load ends this method at the assertion, leaving plugin_ null and folder_ empty.
// ImportMatchesOracle and TearDown each test for that state.
void DiffEnvironment::SetUp() {
  std::string error;
  plugin_ = host::PluginLibrary::Load(host::DefaultPluginPath(), &error);
  ASSERT_NE(plugin_, nullptr) << "cannot load the plug-in: " << error;
  // The process id keeps differential programs that run at the same time out of each other's
  // folders.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("corvelle-diff-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  folder_ = folder.string();
}

void DiffEnvironment::TearDown() {
  std::error_code ignored;
  // folder_ is empty when SetUp stopped early. The error_code overload keeps a failed removal from
  // throwing and losing the totals below.
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  plugin_.reset();
  std::lock_guard<std::mutex> lock(countsMutex);
  for (const auto& [group, count] : Counts()) {
    std::printf("[diff] %s: %zu of %zu fixtures matched the oracle\n", group.c_str(), count.second,
                count.first);
  }
}

std::string DiffEnvironment::FixturePath(const std::string& name) {
  return (std::filesystem::path(folder_) / (name + ".tif")).string();
}

void DiffEnvironment::CountCase(const std::string& group, bool matched) {
  std::lock_guard<std::mutex> lock(countsMutex);
  // A group seen for the first time starts at {0, 0}, because operator[] value-initialises the
  // pair.
  auto& count = Counts()[group];
  ++count.first;
  if (matched) ++count.second;
}

DiffCase MakeCase(const Kind& kind, const Scheme& scheme, ByteOrder order,
                  std::uint32_t rowsPerStrip, std::uint32_t width, std::uint32_t height,
                  Content content, std::uint32_t seed, bool nameHeight) {
  DiffCase c;
  c.fixture.width = width;
  c.fixture.height = height;
  c.fixture.bitsPerSample = kind.bits;
  c.fixture.samplesPerPixel = kind.samples;
  c.fixture.photometric = kind.photometric;
  c.fixture.compression = scheme.compression;
  c.fixture.predictor = scheme.predictor;
  c.fixture.rowsPerStrip = rowsPerStrip;
  c.fixture.byteOrder = order;
  c.fixture.content = content;
  c.fixture.seed = seed;
  // GoogleTest uses this as the test name, so it must be unique in its suite and hold only
  // letters, digits and underscores. For example, a strip of 1 row and a width of 13 can give
  // none_bilevel_miniswhite_le_rps1_w13_photo.
  c.name = std::string(scheme.name) + "_" + kind.name + "_" +
           (order == ByteOrder::kBigEndian ? "be" : "le") + "_" +
           (rowsPerStrip == 0 ? std::string("onestrip") : "rps" + std::to_string(rowsPerStrip)) +
           "_w" + std::to_string(width) + (nameHeight ? "_h" + std::to_string(height) : "") + "_" +
           (content == Content::kPhoto ? "photo" : "graphics");
  return c;
}

bool ImportMatchesOracle(const std::string& group, const std::string& name,
                         const TiffFixture& fixture, std::uint32_t pixelFormat) {
  // One fixture per test: it matched when the test has no failure at the end.
  auto finish = [&] {
    // HasFailure covers the whole current test, so a second call in one test would inherit the
    // failures of the first.
    const bool matched = !::testing::Test::HasFailure();
    DiffEnvironment::CountCase(group, matched);
    return matched;
  };
  const host::PluginLibrary* plugin = DiffEnvironment::plugin();
  if (plugin == nullptr) {
    // The ASSERT macros need a function returning void, so fatal conditions here add a failure and
    // return through finish, which still counts the fixture.
    ADD_FAILURE() << "plug-in not loaded";
    return finish();
  }
  const std::string path = DiffEnvironment::FixturePath(name);
  std::string error;
  if (!WriteTiff(path, fixture, &error)) {
    ADD_FAILURE() << "fixture not written: " << error;
    return finish();
  }
  // The pixel format the host will ask for: the one selector 27 must name for this depth.
  const std::uint32_t named = fixture.bitsPerSample == 16 ? kPixelFormatBgra16 : kPixelFormatBgra8;
  // The two formats can differ: a 16-bit file requested as kPixelFormatBgra8 must still be
  // reported as kPixelFormatBgra16, while its frame must arrive in kPixelFormatBgra8.
  const std::uint32_t requested = pixelFormat != 0 ? pixelFormat : named;
  const Expectation expected = ExpectedFrame(path, requested);
  if (!expected.ok) {
    ADD_FAILURE() << "libtiff cannot serve as the oracle: " << expected.error;
    return finish();
  }
  const ImportRun run = RunImport(*plugin, path, requested);
  EXPECT_EQ(run.openResult, 0);
  if (run.openResult == 0) {
    EXPECT_EQ(run.frameSizeResult, 0);
    EXPECT_EQ(run.reportedWidth, fixture.width);
    EXPECT_EQ(run.reportedHeight, fixture.height);
    EXPECT_EQ(run.pixelFormatResult, 0);
    EXPECT_EQ(run.reportedPixelFormat, named);
    EXPECT_EQ(run.importResult, expected.importResult);
    // The oracle may expect a non-zero import result. When both sides agree on one, there is no
    // frame to compare and the test can still pass.
    if (expected.importResult == 0 && run.importResult == 0) {
      EXPECT_TRUE(run.haveFrame) << "no output frame";
      EXPECT_EQ(run.frameWidth, fixture.width);
      EXPECT_EQ(run.frameHeight, fixture.height);
      EXPECT_EQ(run.framePixelFormat, requested);
      const std::string difference = DescribeFrameDifference(
          run.pixels, expected.pixels, fixture.width, BytesPerPixel(requested));
      EXPECT_TRUE(difference.empty()) << difference;
      EXPECT_TRUE(run.cachedOutputFrame) << "the output frame was not handed to the cache once";
    }
    EXPECT_EQ(run.disposeResult, 0);
  }
  // These balances are checked even when the open failed, since a refused file must not leave
  // handles or frames behind either.
  EXPECT_EQ(run.handlesAfterDispose, 0) << "memory handles left after dispose";
  EXPECT_EQ(run.badDisposals, 0);
  EXPECT_EQ(run.framesAfterImport, 0) << "frames left beyond the host's own";
  EXPECT_EQ(run.framesAfterClear, 0);
  // Deleted whether or not the checks held, so the folder does not grow over the run. Files left
  // by the early returns above go with the folder in TearDown.
  std::remove(path.c_str());
  return finish();
}

}  // namespace corvelle::oracle
