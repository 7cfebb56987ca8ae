// Loading plug-ins: by path (the real plug-in built beside this test), as a private copy, and
// linked in; selector 1 before unloading.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "corvelle_host/simulated_host.h"
#include "fake_plugin.h"
#include "kavo/kavo.h"
#include "pictura/pictura.h"

namespace corvelle::testing {
namespace {

using host::PluginLibrary;
using host::SimulatedHost;

// Tests host::PluginLibrary from opening a library to unloading it: by path, as a private copy,
// and around an entry linked into the test. Paths cross the host's interface as UTF-8 strings and
// are handled here as std::filesystem::path, with Utf8Path turning the first into the second.
// Tests that need the real plug-in skip themselves when it is not there, while the linked-in case
// runs on FakePlugin. Several tests use an inner block so that hosts and libraries are gone before
// files are deleted or live counts are compared.
std::filesystem::path Utf8Path(const std::string& utf8) {
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

// A name in the temporary folder that no concurrent run of this test (another build's) uses.
std::filesystem::path TempName(const std::string& utf8Stem, const std::string& extension) {
  // Drawn once per process, so the same stem and extension give the same path on each call; two
  // files in one run need different stems.
  static const std::string run = std::to_string(std::random_device{}());
  return std::filesystem::temp_directory_path() / Utf8Path(utf8Stem + "-" + run + extension);
}

// Looks only for the file. A plug-in that is present but does not load makes the tests fail
// instead of skipping them.
bool PluginBuilt() { return std::filesystem::exists(Utf8Path(host::DefaultPluginPath())); }

// A macro because GTEST_SKIP returns from the function it stands in, so it must expand in the test
// body itself. The expansion is an if without braces, and an else written after it would attach to
// that if.
#define SKIP_WITHOUT_PLUGIN() \
  if (!PluginBuilt())         \
  GTEST_SKIP() << "the plug-in is not built beside this test: " << host::DefaultPluginPath()

// Needs no built plug-in, since only the folder has to exist. The comparison with parent_path also
// requires ExecutableDirectory to end without a separator: as paths, "/a/b/" and "/a/b" are not
// equal.
TEST(PluginLibrary, DefaultPathIsThePlugInBesideTheExecutable) {
  const std::filesystem::path folder = Utf8Path(host::ExecutableDirectory());
  EXPECT_TRUE(std::filesystem::is_directory(folder)) << host::ExecutableDirectory();
  const std::filesystem::path plugin = Utf8Path(host::DefaultPluginPath());
  EXPECT_EQ(plugin.parent_path(), folder);
#if defined(_WIN32)
  EXPECT_EQ(plugin.filename(), "corvelle.dll");
#else
  EXPECT_EQ(plugin.filename(), "libcorvelle.so");
#endif
}

TEST(PluginLibrary, LinkedInEntryIsCalledAndNeverShutDown) {
  int shutdowns = 0;
  {
    // Counts into a local of the test, which outlives the plug-in because the plug-in lives in the
    // inner block.
    FakePlugin plugin([&](std::uint32_t selector, void*, std::int64_t, std::int64_t) {
      if (selector == 1) ++shutdowns;
      return 400;
    });
    EXPECT_EQ((*plugin).path(), "fake plug-in");
    EXPECT_EQ((*plugin).loadedPath(), "fake plug-in");
    SimulatedHost host;
    EXPECT_EQ(host.Call(*plugin, 0, 0, 0), 400);
    // The reset has to happen while the behaviour is still installed. ~FakePlugin clears it before
    // the library member is destroyed, so a selector 1 sent at that point would get FakeEntry's 3
    // and never be counted.
    plugin.library.reset();  // nothing was loaded, so nothing is unloaded or shut down
  }
  EXPECT_EQ(shutdowns, 0);
  // A null entry gives no library at all, so callers must check the result before calling through
  // it.
  EXPECT_EQ(PluginLibrary::FromEntry(nullptr, "none"), nullptr);
}

TEST(PluginLibrary, LoadFailuresSayWhy) {
  std::string error;
  const std::string missing =
      (Utf8Path(host::ExecutableDirectory()) / "no-such-plugin.so").string();
  EXPECT_EQ(PluginLibrary::Load(missing, &error), nullptr);
  // Only the stem of the file name is matched, which leaves the wording around it free to differ
  // between platforms.
  EXPECT_NE(error.find("no-such-plugin"), std::string::npos) << error;
  // Without clearing, the next check could pass on the text left by the first failure.
  error.clear();
  EXPECT_EQ(PluginLibrary::LoadFreshCopy(missing, &error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(PluginLibrary::Load(missing, nullptr), nullptr);  // the message is optional

  // A file that is no library at all.
  const std::filesystem::path junk = TempName("corvelle-host-test-junk", ".so");
  // The unnamed stream is destroyed at the end of this statement, so the text is written and the
  // file closed before Load opens it.
  std::ofstream(junk) << "not a library";
  error.clear();
  EXPECT_EQ(PluginLibrary::Load(junk.string(), &error), nullptr);
  EXPECT_FALSE(error.empty());
  // Reached even when a check above fails, because those are EXPECTs and do not leave the test.
  std::filesystem::remove(junk);
}

TEST(PluginLibrary, LibraryWithoutTheEntryIsRefused) {
  // The Kavo stand-in is a library built beside this test that exports no xImportEntry.
  const std::filesystem::path folder = Utf8Path(host::ExecutableDirectory());
  std::filesystem::path library;
  // The loop does not stop at the first hit: where several of these files exist, the last name in
  // the list wins.
  for (const char* name : {"libkavo.so", "libkavo.dll", "kavo.dll"}) {
    if (std::filesystem::exists(folder / name)) library = folder / name;
  }
  if (library.empty()) GTEST_SKIP() << "no Kavo library in " << folder.string();
  std::string error;
  EXPECT_EQ(PluginLibrary::Load(library.string(), &error), nullptr);
  // Naming the missing symbol tells this refusal apart from a file that could not be opened.
  EXPECT_NE(error.find("xImportEntry"), std::string::npos) << error;
}

TEST(PluginLibrary, RealPlugInLoadsAndAnswers) {
  SKIP_WITHOUT_PLUGIN();
  std::string error;
  auto plugin = PluginLibrary::Load(host::DefaultPluginPath(), &error);
  ASSERT_NE(plugin, nullptr) << error;
  EXPECT_EQ(plugin->path(), host::DefaultPluginPath());
  // Load uses the file where it lies, so both paths agree; LoadFreshCopy is where they differ.
  EXPECT_EQ(plugin->loadedPath(), plugin->path());
  SimulatedHost host;
  EXPECT_EQ(host.Call(*plugin, 0, 0, 0), 400);
  EXPECT_EQ(host.Call(*plugin, 28, 0, 0), 100);
  std::vector<std::uint8_t> record;
  // Index 1 is refused with 301, and the record must come back exactly as the host filled it, 512
  // bytes of 0xA5: a refusal writes nothing.
  EXPECT_EQ(host.GetFormat(*plugin, 1, &record), 301);
  EXPECT_EQ(record, std::vector<std::uint8_t>(512, 0xA5));
}

TEST(PluginLibrary, FreshCopyIsAPrivateFileRemovedAfterUnloading) {
  SKIP_WITHOUT_PLUGIN();
  std::string error;
  auto first = PluginLibrary::LoadFreshCopy(host::DefaultPluginPath(), &error);
  ASSERT_NE(first, nullptr) << error;
  auto second = PluginLibrary::LoadFreshCopy(host::DefaultPluginPath(), &error);
  ASSERT_NE(second, nullptr) << error;
  EXPECT_EQ(first->path(), host::DefaultPluginPath());
  EXPECT_NE(first->loadedPath(), first->path());
  EXPECT_NE(first->loadedPath(), second->loadedPath());
  // Both libraries must be loaded at this point. Had the first been unloaded, the second could lie
  // at the same address and the comparison would mean nothing.
  EXPECT_NE(first->entry(), second->entry());  // two modules, each with its own state
  // Taken before the reset, since first is null afterwards. The file can only be deleted once its
  // library is unloaded on Windows, so that order matters inside the reset too.
  const std::filesystem::path copy = Utf8Path(first->loadedPath());
  EXPECT_TRUE(std::filesystem::exists(copy));
  first.reset();
  EXPECT_FALSE(std::filesystem::exists(copy));
}

TEST(PluginLibrary, PathsOutsideAsciiAreUtf8) {
  SKIP_WITHOUT_PLUGIN();
  // A folder and file named in UTF-8 (on Windows the loader gets them as UTF-16).
  const std::string folderName = "corvelle-h\xC3\xB6st-\xE6\x97\xA5";
  const std::filesystem::path folder = TempName(folderName, "");
  std::filesystem::create_directories(folder);
  const std::filesystem::path source = Utf8Path(host::DefaultPluginPath());
  // Keeps the extension of the real plug-in, so the same code names a .so or a .dll.
  const std::filesystem::path copy =
      folder / Utf8Path("pl\xC3\xBCg-in" + source.extension().string());
  std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);
  // u8string gives UTF-8 on every platform, whereas string() would use the narrow native encoding
  // on Windows. Its char8_t units are then copied byte for byte into the plain string that the
  // host takes.
  const std::u8string utf8 = copy.u8string();
  const std::string utf8Path(reinterpret_cast<const char*>(utf8.data()), utf8.size());
  {
    // Both libraries are released at the end of this block, before remove_all; Windows does not
    // delete a library file that is still loaded.
    std::string error;
    auto loaded = PluginLibrary::Load(utf8Path, &error);
    ASSERT_NE(loaded, nullptr) << error;
    auto fresh = PluginLibrary::LoadFreshCopy(utf8Path, &error);
    ASSERT_NE(fresh, nullptr) << error;
    SimulatedHost host;
    EXPECT_EQ(host.Call(*loaded, 0, 0, 0), 400);
    EXPECT_EQ(host.Call(*fresh, 0, 0, 0), 400);
  }
  std::filesystem::remove_all(folder);
}

// A 2 x 2 greyscale TIFF (little-endian, 8 bits, one uncompressed strip) holding 0, 85, 170, 255.
std::vector<std::uint8_t> TinyGreyTiff() {
  // The header: byte order "II", the number 42, the first directory's offset 8, then at byte 8 the
  // directory's entry count, 9. The count must match the number of entry calls below.
  std::vector<std::uint8_t> bytes = {'I', 'I', 42, 0, 8, 0, 0, 0, 9, 0};
  // Appends one 12-byte directory entry: tag, type, a count fixed at 1, and the value.
  // Little-endian order puts a 16-bit value in the first two of the four value bytes, where TIFF
  // expects it, so one layout serves both types.
  const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
    const std::uint8_t field[12] = {static_cast<std::uint8_t>(tag),
                                    static_cast<std::uint8_t>(tag >> 8),
                                    static_cast<std::uint8_t>(type),
                                    0,
                                    1,
                                    0,
                                    0,
                                    0,
                                    static_cast<std::uint8_t>(value),
                                    static_cast<std::uint8_t>(value >> 8),
                                    static_cast<std::uint8_t>(value >> 16),
                                    static_cast<std::uint8_t>(value >> 24)};
    bytes.insert(bytes.end(), field, field + 12);
  };
  constexpr std::uint16_t kShort = 3, kLong = 4;
  // Where the pixels start: 10 bytes of header and count, 9 entries of 12 bytes, and the 4-byte
  // offset of the next directory, 10 + 108 + 4 = 122. Adding an entry changes the 9 here and in
  // the header.
  constexpr std::uint32_t kPixels = 10 + 9 * 12 + 4;
  // TIFF wants the entries in ascending tag order, so a new one goes in its place by number, not
  // at the end.
  entry(256, kShort, 2);       // ImageWidth
  entry(257, kShort, 2);       // ImageLength
  entry(258, kShort, 8);       // BitsPerSample
  entry(259, kShort, 1);       // Compression: none
  entry(262, kShort, 1);       // PhotometricInterpretation: BlackIsZero
  entry(273, kLong, kPixels);  // StripOffsets
  entry(277, kShort, 1);       // SamplesPerPixel
  entry(278, kShort, 2);       // RowsPerStrip
  entry(279, kLong, 4);        // StripByteCounts
  bytes.insert(bytes.end(), {0, 0, 0, 0, 0, 85, 170, 255});  // no next directory, the pixels
  return bytes;
}

TEST(PluginLibrary, WholeCycleWithTheRealPlugIn) {
  SKIP_WITHOUT_PLUGIN();
  std::string error;
  auto plugin = PluginLibrary::LoadFreshCopy(host::DefaultPluginPath(), &error);
  ASSERT_NE(plugin, nullptr) << error;
  // A file name outside ASCII, handed to OpenFile as UTF-8.
  const std::filesystem::path file = TempName("corvelle-h\xC3\xB6st-cycle", ".tif");
  {
    // The stream closes with this block, so the whole file is on disk before the plug-in opens it.
    const std::vector<std::uint8_t> bytes = TinyGreyTiff();
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  const std::u8string utf8 = file.u8string();
  // The count covers more than this test's host, so the checks below compare against this starting
  // value instead of 0.
  const std::int64_t framesBefore = vexlLiveFrames();
  {
    SimulatedHost host;
    // The identifier 0x0BADCAFE given here has to travel through the plug-in and come back with
    // the cached frame below.
    const host::OpenedFile opened =
        host.OpenFile(*plugin, std::string(reinterpret_cast<const char*>(utf8.data()), utf8.size()),
                      nullptr, 0, 0x0BADCAFE);
    ASSERT_EQ(opened.result, 0);
    ASSERT_NE(opened.record, nullptr);
    std::uint32_t width = 0, height = 0, format = 0;
    EXPECT_EQ(host.GetFrameSize(*plugin, opened.record, &width, &height), 0);
    EXPECT_EQ(width, 2u);
    EXPECT_EQ(height, 2u);
    EXPECT_EQ(host.GetPixelFormat(*plugin, opened.record, 0, &format), 0);
    EXPECT_EQ(format, kBgra8);

    const host::ImportedFrame imported =
        host.ImportFrame(*plugin, opened.fileSlot, opened.record, format);
    ASSERT_EQ(imported.result, 0);
    ASSERT_NE(imported.frame, nullptr);
    ASSERT_EQ(host.cache().size(), 1u);
    EXPECT_EQ(host.cache()[0].frame, imported.frame);
    EXPECT_EQ(host.cache()[0].hostIdentifier, 0x0BADCAFEu);
    // The output frame and the band frame, each with the arguments (2, format, w, h, false, 0,
    // 1, 1): the plug-in and this host agree on the creation function's arguments.
    ASSERT_EQ(host.frameCreationCalls().size(), 2u);
    for (const host::FrameCreationCall& call : host.frameCreationCalls()) {
      EXPECT_EQ(call.kind, 2);
      EXPECT_EQ(call.pixelFormat, kBgra8);
      EXPECT_EQ(call.width, 2);
      EXPECT_FALSE(call.flag);
      EXPECT_EQ(call.a, 0);
      EXPECT_EQ(call.b, 1);
      EXPECT_EQ(call.c, 1);
    }
    EXPECT_EQ(host.frameCreationCalls()[0].height, 2);
    // The band frame is 32 rows high although the image has only 2, so its height does not follow
    // the image's.
    EXPECT_EQ(host.frameCreationCalls()[1].height, 32);

    // Rows lie bottom-up: memory row 0 is image row 1 (170, 255).
    const auto* pixels = static_cast<const std::uint8_t*>(vexlGetPixels(imported.frame));
    const std::int32_t rowBytes = vexlGetRowbytes(imported.frame);
    // Two pixels of four bytes make 8 bytes a row. The next row is found through rowBytes, which
    // may be larger than 8.
    const std::vector<std::uint8_t> bottom(pixels, pixels + 8);
    const std::vector<std::uint8_t> top(pixels + rowBytes, pixels + rowBytes + 8);
    // Each grey value is repeated for blue, green and red and followed by an alpha of 255, so 170
    // becomes 170, 170, 170, 255.
    EXPECT_EQ(bottom, (std::vector<std::uint8_t>{170, 170, 170, 255, 255, 255, 255, 255}));
    EXPECT_EQ(top, (std::vector<std::uint8_t>{0, 0, 0, 255, 85, 85, 85, 255}));

    // A copy, because DisposeFile takes the slot by address and the plug-in overwrites it with all
    // ones, while opened is const.
    std::uint64_t slot = opened.fileSlot;
    EXPECT_EQ(host.DisposeFile(*plugin, &slot, opened.record), 0);
    EXPECT_EQ(slot, ~std::uint64_t{0});
    // No live handle means the plug-in gave back the file's record as well as whatever else it
    // allocated.
    EXPECT_EQ(host.LiveHandles(), 0);
    EXPECT_EQ(host.BadDisposals(), 0);
    EXPECT_EQ(host.LiveFrames(), framesBefore + 1);  // the cached output frame only
  }
  // The host's destructor has now released the cached frame, so the count is back at its start.
  EXPECT_EQ(vexlLiveFrames(), framesBefore);
  std::filesystem::remove(file);
}

TEST(PluginLibrary, UnloadingSendsShutdownFirst) {
  SKIP_WITHOUT_PLUGIN();
  // Loading a fresh copy creates its module object; only selector 1 releases it (the plug-in
  // does nothing at process detach), so a balanced count shows that unloading sent it.
  const std::int64_t modulesBefore = Kavo::Module::LiveObjects();
  const std::int64_t blocksBefore = Kavo::Allocator::LiveBlocks();
  std::string error;
  auto plugin = PluginLibrary::LoadFreshCopy(host::DefaultPluginPath(), &error);
  ASSERT_NE(plugin, nullptr) << error;
  // The test can see the plug-in's module object only because both use the same Kavo library and
  // so share its counters.
  EXPECT_EQ(Kavo::Module::LiveObjects(), modulesBefore + 1);
  plugin.reset();
  EXPECT_EQ(Kavo::Module::LiveObjects(), modulesBefore);
  EXPECT_EQ(Kavo::Allocator::LiveBlocks(), blocksBefore);
}

}  // namespace
}  // namespace corvelle::testing
