// The selector helpers lay out each record at its documented offsets, canary-filled, and hand
// back what the plug-in wrote.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "corvelle_host/simulated_host.h"
#include "fake_plugin.h"
#include "pictura/pictura.h"

namespace corvelle::testing {
namespace {

using host::SimulatedHost;
using Field = std::pair<std::size_t, std::size_t>;  // offset, width

// Bytes outside `fields` hold the canary 0xA5.
::testing::AssertionResult CanaryOutside(const std::uint8_t* block, std::size_t size,
                                         const std::vector<Field>& fields) {
  // Tests each byte against each field, so the fields may come in any order. A field is a
  // half-open range: {12, 8} covers bytes 12 to 19, and byte 20 must hold the canary again. An
  // empty list requires the canary in the whole block. The search stops at the first stray byte.
  for (std::size_t i = 0; i < size; ++i) {
    bool inField = false;
    for (auto [offset, width] : fields) inField |= i >= offset && i < offset + width;
    if (!inField && block[i] != 0xA5) {
      // The conversion to int prints the byte as a number; a uint8_t would be streamed as a
      // character.
      return ::testing::AssertionFailure() << "byte " << i << " is " << int{block[i]};
    }
  }
  return ::testing::AssertionSuccess();
}

// What a fake plug-in notes during a call, for the test to check once the host has returned. The
// layout starts out as a success, so it proves nothing unless the selector is checked too: that
// stays 0 when no call was made.
struct Seen {
  std::uint32_t selector = 0;
  // -7 differs from the 0 that many selectors pass, so a parameter that was never recorded cannot
  // be taken for a correct 0.
  std::int64_t p1 = -7, p2 = -7;
  ::testing::AssertionResult layout = ::testing::AssertionSuccess();
};

TEST(Selectors, OpenFileRecord) {
  SimulatedHost host;
  // Only the address of this cell is used, as a recognisable non-null pointer; the same goes for
  // fileCell.
  int recordCell = 0;
  void* const oldRecord = &recordCell;
  int fileCell = 0;
  Seen seen;
  std::u16string path;
  std::int32_t accessMode = 0;
  std::uint32_t identifier = 0;
  void* recordIn = nullptr;
  FakePlugin plugin([&](std::uint32_t selector, void*, std::int64_t p1, std::int64_t p2) {
    seen.selector = selector;
    auto* record = static_cast<std::uint8_t*>(AsPointer(p2));
    auto* slot = static_cast<std::uint64_t*>(AsPointer(p1));
    if (*slot != 0) return 99;  // the host's slot starts empty
    // Must run before the fake writes to the record, because the 0 stored in byte 63 below would
    // count as a stray byte. The fields are the path pointer, the record handle, the access mode
    // and the identifier.
    seen.layout = CanaryOutside(record, 64, {{12, 8}, {36, 8}, {48, 4}, {52, 4}});
    // Copies the text up to its terminating 0 while the call is running, so the later comparison
    // does not depend on how long the host keeps its buffer.
    path = static_cast<const char16_t*>(PointerAt(record, 12));
    recordIn = PointerAt(record, 36);
    accessMode = LoadAt<std::int32_t>(record, 48);
    identifier = LoadAt<std::uint32_t>(record, 52);
    *slot = reinterpret_cast<std::uintptr_t>(&fileCell);
    // Replaces the handle read just above; the host has to read the field back after the call to
    // report it as opened.record.
    StoreAt<std::uint64_t>(record, 36, reinterpret_cast<std::uintptr_t>(oldRecord));
    record[63] = 0;  // the last byte of the record is the plug-in's to reach
    return 0;
  });
  const host::OpenedFile opened =
      host.OpenFile(*plugin, std::u16string(u"C:\\pics\\a.tif"), nullptr, 1, 0xCAFE);
  EXPECT_EQ(seen.selector, 39u);
  EXPECT_TRUE(seen.layout);
  EXPECT_EQ(opened.result, 0);
  EXPECT_EQ(path, u"C:\\pics\\a.tif");
  EXPECT_EQ(recordIn, nullptr);
  EXPECT_EQ(accessMode, 1);
  EXPECT_EQ(identifier, 0xCAFEu);
  EXPECT_EQ(opened.fileSlot, reinterpret_cast<std::uintptr_t>(&fileCell));
  EXPECT_EQ(opened.record, oldRecord);
  ASSERT_EQ(host.lastRecord().size(), 64u);
  EXPECT_EQ(host.lastRecord()[63], 0);

  // The defaults: access mode 0, the identifier "HOST"; a handle passed in arrives at 36.
  host.OpenFile(*plugin, std::u16string(u"x"), static_cast<host::Handle>(oldRecord));
  // These values come from the second call. Had its slot not started empty, the fake would have
  // returned 99 early and left 1 and 0xCAFE in place.
  EXPECT_EQ(accessMode, 0);
  EXPECT_EQ(identifier, 0x484F5354u);
  EXPECT_EQ(recordIn, oldRecord);
}

// One row of the conversion table. The name becomes part of the test's name, so it must be unique
// and hold only letters, digits and underscores.
struct Utf8Case {
  const char* name;
  std::string utf8;
  std::u16string utf16;
};

class Utf8Paths : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Paths, ArriveAsUtf16EndedByZero) {
  const Utf8Case& c = GetParam();
  SimulatedHost host;
  std::u16string path;
  // Counts on from 0 without being reset in the fake, so the fake may be called only once per
  // case.
  std::size_t units = 0;
  FakePlugin plugin([&](std::uint32_t, void*, std::int64_t, std::int64_t p2) {
    const auto* text = static_cast<const char16_t*>(PointerAt(AsPointer(p2), 12));
    while (text[units] != 0) ++units;
    path.assign(text, units);
    // Differs from the 3 that FakeEntry returns without a behaviour, so the result shows that this
    // function ran, which matters for the empty path, where nothing else would.
    return 31;
  });
  EXPECT_EQ(host.OpenFile(*plugin, c.utf8).result, 31);
  EXPECT_EQ(path, c.utf16);
  EXPECT_EQ(units, c.utf16.size());
}

// U+1F600 shows the pair arithmetic: less 0x10000 it is 0xF600, whose upper ten bits 0x3D give
// D83D and lower ten bits 0x200 give DE00. Malformed input is never dropped: each offending byte
// becomes one U+FFFD, so the overlong C0 AF gives two, the surrogate ED A0 80 three, and the
// sequence cut off after E6 97 two. Valid text around it survives, as in "a\x80z".
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Paths,
    ::testing::Values(Utf8Case{"ascii", "/tmp/a.tif", u"/tmp/a.tif"}, Utf8Case{"empty", "", u""},
                      Utf8Case{"two_byte", "caf\xC3\xA9.tif", u"caf\u00E9.tif"},
                      Utf8Case{"three_byte", "\xE6\x97\xA5\xE6\x9C\xAC", u"\u65E5\u672C"},
                      Utf8Case{"four_byte_pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
                      Utf8Case{"highest", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
                      Utf8Case{"stray_continuation", "a\x80z", u"a\uFFFDz"},
                      Utf8Case{"overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
                      Utf8Case{"surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
                      Utf8Case{"above_unicode", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
                      Utf8Case{"cut_at_end", "ab\xE6\x97", u"ab\uFFFD\uFFFD"},
                      Utf8Case{"invalid_lead", "\xFF\xFE", u"\uFFFD\uFFFD"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Selectors, CloseAndDisposePassTheSlotAndTheHandle) {
  SimulatedHost host;
  std::uint64_t slot = 0x1111;
  host::Handle handle = host.AllocateHandle(8);
  std::vector<Seen> calls;
  FakePlugin plugin([&](std::uint32_t selector, void*, std::int64_t p1, std::int64_t p2) {
    // Kept in call order, so entry 0 is the close and entry 1 the disposal.
    calls.push_back({selector, p1, p2});
    *static_cast<std::uint64_t*>(AsPointer(p1)) = ~std::uint64_t{0};
    return 0;
  });
  EXPECT_EQ(host.CloseFile(*plugin, &slot), 0);
  EXPECT_EQ(slot, ~std::uint64_t{0});
  slot = 0x2222;
  EXPECT_EQ(host.DisposeFile(*plugin, &slot, handle), 0);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].selector, 8u);
  // The plug-in gets the address of the caller's own variable, not of a copy; that is how the
  // all-ones value reaches slot.
  EXPECT_EQ(AsPointer(calls[0].p1), &slot);
  EXPECT_EQ(calls[0].p2, 0);
  EXPECT_EQ(calls[1].selector, 9u);
  EXPECT_EQ(AsPointer(calls[1].p1), &slot);
  EXPECT_EQ(AsPointer(calls[1].p2), handle);
  // The fake only records the handle and does not free it, so the test still owns it.
  host.DisposeHandle(handle);
}

TEST(Selectors, ImageInfoRecord) {
  SimulatedHost host;
  host::Handle handle = host.AllocateHandle(8);
  Seen seen;
  void* handleSeen = nullptr;
  FakePlugin plugin([&](std::uint32_t selector, void*, std::int64_t p1, std::int64_t p2) {
    seen = {selector, p1, p2};
    auto* record = static_cast<std::uint8_t*>(AsPointer(p2));
    // The handle lies at byte 198, which is not a multiple of 8, so it has to be read by copying
    // bytes, as PointerAt does through LoadAt.
    seen.layout = CanaryOutside(record, 208, {{198, 8}});
    handleSeen = PointerAt(record, 198);
    // From here on the fake fills in the fields that ImageInfo's accessors read back: width at 2,
    // height at 6, depth at 12 and alpha kind at 22.
    record[0] = 1;
    StoreAt<std::uint32_t>(record, 2, 40000);
    StoreAt<std::uint32_t>(record, 6, 3);
    StoreAt<std::uint16_t>(record, 12, 64);
    record[22] = 5;
    // The last of the 208 bytes, to show that the whole record can be written and comes back.
    record[207] = 0x42;
    return 0;
  });
  const host::ImageInfo info = host.GetImageInfo(*plugin, handle);
  EXPECT_EQ(seen.selector, 37u);
  EXPECT_EQ(seen.p1, 0);
  EXPECT_TRUE(seen.layout);
  EXPECT_EQ(handleSeen, handle);
  EXPECT_EQ(info.result, 0);
  ASSERT_EQ(info.block.size(), 208u);
  EXPECT_EQ(info.frameWidth(), 40000u);
  EXPECT_EQ(info.frameHeight(), 3u);
  EXPECT_EQ(info.depth(), 64);
  EXPECT_EQ(info.alphaKind(), 5);
  EXPECT_EQ(info.block[207], 0x42);
  // Byte 1 lies between two written fields and still holds the canary, so the block is handed over
  // as the plug-in left it.
  EXPECT_EQ(info.block[1], 0xA5);
  EXPECT_EQ(host.lastRecord(), info.block);
  host.DisposeHandle(handle);
}

TEST(Selectors, FrameSizeRecordIsTheFirstParameter) {
  SimulatedHost host;
  host::Handle handle = host.AllocateHandle(8);
  Seen seen;
  void* handleSeen = nullptr;
  FakePlugin plugin([&](std::uint32_t selector, void*, std::int64_t p1, std::int64_t p2) {
    seen = {selector, p1, p2};
    // The record is found through p1 here; p2, which carries it for most other selectors, is 0.
    auto* record = static_cast<std::uint8_t*>(AsPointer(p1));
    seen.layout = CanaryOutside(record, 32, {{0, 8}});
    handleSeen = PointerAt(record, 0);
    StoreAt<std::uint32_t>(record, 24, 640);
    StoreAt<std::uint32_t>(record, 28, 480);
    return 0;
  });
  std::uint32_t width = 0, height = 0;
  EXPECT_EQ(host.GetFrameSize(*plugin, handle, &width, &height), 0);
  EXPECT_EQ(seen.selector, 45u);
  EXPECT_EQ(seen.p2, 0);
  EXPECT_TRUE(seen.layout);
  EXPECT_EQ(handleSeen, handle);
  EXPECT_EQ(width, 640u);
  EXPECT_EQ(height, 480u);
  host.DisposeHandle(handle);

  // Nothing written: the caller sees the canary.
  FakePlugin silent([](std::uint32_t, void*, std::int64_t, std::int64_t) { return 0; });
  // The second FakePlugin has replaced the shared behaviour, so both plug-in objects now run the
  // silent one. It reports success without writing, and each size is then four canary bytes,
  // 0xA5A5A5A5.
  EXPECT_EQ(host.GetFrameSize(*silent, nullptr, &width, &height), 0);
  EXPECT_EQ(width, 0xA5A5A5A5u);
  EXPECT_EQ(height, 0xA5A5A5A5u);
}

TEST(Selectors, PixelFormatRecord) {
  SimulatedHost host;
  host::Handle handle = host.AllocateHandle(8);
  Seen seen;
  FakePlugin plugin([&](std::uint32_t selector, void*, std::int64_t p1, std::int64_t p2) {
    seen = {selector, p1, p2};
    auto* record = static_cast<std::uint8_t*>(AsPointer(p2));
    seen.layout = CanaryOutside(record, 16, {{0, 8}});
    // Refuses a wrong handle or any index other than 0, so the 0 expected from the first call also
    // proves that the handle arrived.
    if (PointerAt(record, 0) != handle || p1 != 0) return 301;
    StoreAt<std::uint32_t>(record, 8, kBgra16);
    return 0;
  });
  std::uint32_t format = 0;
  EXPECT_EQ(host.GetPixelFormat(*plugin, handle, 0, &format), 0);
  EXPECT_EQ(seen.selector, 27u);
  EXPECT_TRUE(seen.layout);
  EXPECT_EQ(format, kBgra16);
  EXPECT_EQ(host.GetPixelFormat(*plugin, handle, 1, &format), 301);
  EXPECT_EQ(seen.p1, 1);
  host.DisposeHandle(handle);
}

TEST(Selectors, DescriptionRecordAndTextBuffer) {
  SimulatedHost host;
  host::Handle handle = host.AllocateHandle(8);
  Seen seen;
  bool bufferFresh = false;
  FakePlugin plugin([&](std::uint32_t selector, void*, std::int64_t p1, std::int64_t p2) {
    seen = {selector, p1, p2};
    auto* record = static_cast<std::uint8_t*>(AsPointer(p2));
    seen.layout = CanaryOutside(record, 32, {{0, 8}, {20, 8}});
    auto* text = static_cast<std::uint8_t*>(PointerAt(record, 20));
    // Checked before the text is written, and with no fields, so all 256 bytes of the buffer must
    // be untouched on arrival.
    bufferFresh = static_cast<bool>(CanaryOutside(text, 256, {}));
    // Leaves the buffer alone when there is no handle, which the second call below relies on.
    if (PointerAt(record, 0) == nullptr) return 1;
    // The text has 18 characters, so 19 bytes include the terminating 0 and byte 19 is the first
    // one left untouched.
    std::memcpy(text, "Compression = LZW\n", 19);
    text[255] = 'z';  // the buffer's last byte is in reach
    return 0;
  });
  std::string text;
  EXPECT_EQ(host.GetDescription(*plugin, handle, &text), 0);
  EXPECT_EQ(seen.selector, 12u);
  EXPECT_EQ(seen.p1, 0);
  EXPECT_TRUE(seen.layout);
  EXPECT_TRUE(bufferFresh);
  // The text ends at the first 0, so the 'z' in the last byte of the buffer does not appear in it.
  EXPECT_EQ(text, "Compression = LZW\n");
  ASSERT_EQ(host.lastTextBuffer().size(), 256u);
  EXPECT_EQ(host.lastTextBuffer()[19], 0xA5);
  EXPECT_EQ(host.lastTextBuffer()[255], 'z');

  // Nothing written: no 0 in the buffer, so the text is the whole untouched buffer.
  EXPECT_EQ(host.GetDescription(*plugin, nullptr, &text), 1);
  EXPECT_EQ(text, std::string(256, '\xA5'));
  host.DisposeHandle(handle);
}

TEST(Selectors, FormatRecord) {
  SimulatedHost host;
  Seen seen;
  FakePlugin plugin([&](std::uint32_t selector, void*, std::int64_t p1, std::int64_t p2) {
    seen = {selector, p1, p2};
    auto* record = static_cast<std::uint8_t*>(AsPointer(p2));
    seen.layout = CanaryOutside(record, 512, {});
    // Returns before the first write, so the record of a refused index stays all canary.
    if (p1 != 0) return 301;
    StoreAt<std::uint32_t>(record, 0, 0x54494646);
    record[511] = 0;
    return 0;
  });
  std::vector<std::uint8_t> record;
  EXPECT_EQ(host.GetFormat(*plugin, 0, &record), 0);
  EXPECT_EQ(seen.selector, 14u);
  EXPECT_TRUE(seen.layout);
  ASSERT_EQ(record.size(), 512u);
  // The number 0x54494646 is stored with its lowest byte first, as 46 46 49 54, which reads
  // "FFIT".
  EXPECT_EQ(std::string(record.begin(), record.begin() + 4), "FFIT");
  EXPECT_EQ(record[511], 0);
  EXPECT_EQ(host.GetFormat(*plugin, 1, &record), 301);
  EXPECT_EQ(seen.p1, 1);
  // The first call wrote to its record, so a full canary here means that each call starts from a
  // newly filled one.
  EXPECT_EQ(record, std::vector<std::uint8_t>(512, 0xA5));
  EXPECT_EQ(host.GetFormat(*plugin, 0, nullptr), 0);  // the record is optional
}

// A plug-in's import as the description has it: create the output frame into the host's slot,
// then (when asked to succeed) cache it with the record's identifier.
struct ImportScript {
  // When false, the fake returns result at once and neither creates nor caches a frame.
  bool createOutput = true;
  // When false, the frame stays in the host's slot without being handed to the cache.
  bool cache = true;
  std::int32_t result = 0;
};

TEST(Selectors, FrameRequestRecord) {
  const std::int64_t liveBefore = vexlLiveFrames();
  {
    SimulatedHost host;
    host::Handle handle = host.AllocateHandle(8);
    Seen seen;
    std::uint32_t requested = 0;
    bool formatLayout = false;
    // The fake captures this by reference, so changing it between imports changes what the next
    // one does.
    ImportScript script;
    FakePlugin plugin(
        [&](std::uint32_t selector, void* hostParams, std::int64_t p1, std::int64_t p2) {
          seen = {selector, p1, p2};
          auto* request = static_cast<std::uint8_t*>(AsPointer(p2));
          // The request holds three pointers: the handle at 0, the format record at 20 and the
          // address of the host's output slot at 36.
          seen.layout = CanaryOutside(request, 48, {{0, 8}, {20, 8}, {36, 8}});
          const auto* format = static_cast<const std::uint8_t*>(PointerAt(request, 20));
          // The format record is a block of its own, 16 bytes long, in which the host sets only
          // the pixel format at 8.
          formatLayout = static_cast<bool>(CanaryOutside(format, 16, {{8, 4}}));
          requested = LoadAt<std::uint32_t>(format, 8);
          // The field points to the slot, not to a frame; the creation function stores the new
          // frame through it.
          void** outputSlot = static_cast<void**>(PointerAt(request, 36));
          if (*outputSlot != nullptr) return 98;  // the host's slot starts empty
          if (!script.createOutput) return script.result;
          const HostServices services(hostParams);
          const void* creator = services.Suite(kCreatorName, 3);
          const void* cache = services.Suite(kCacheName, 6);
          if (HostServices::First<HostServices::Create>(creator)(outputSlot, 2, requested, 4, 2,
                                                                 false, 0, 1, 1) != 0) {
            return 5;
          }
          if (script.cache) {
            HostServices::First<HostServices::Cache>(cache)(7, 0, *outputSlot, 0, 0, 0);
          }
          return script.result;
        });

    const host::ImportedFrame imported = host.ImportFrame(*plugin, 0xF11E, handle, kBgra16);
    EXPECT_EQ(seen.selector, 47u);
    EXPECT_EQ(seen.p1, 0xF11E);  // the file object itself
    EXPECT_TRUE(seen.layout);
    EXPECT_TRUE(formatLayout);
    EXPECT_EQ(PointerAt(host.lastRecord().data(), 0), handle);
    EXPECT_EQ(requested, kBgra16);
    EXPECT_EQ(imported.result, 0);
    ASSERT_NE(imported.frame, nullptr);
    EXPECT_EQ(vexlGetPixelFormat(imported.frame), kBgra16);
    ASSERT_EQ(host.cache().size(), 1u);
    EXPECT_EQ(host.cache()[0].frame, imported.frame);
    // A frame the plug-in has cached is listed in the cache only, so it is not released twice.
    EXPECT_TRUE(host.uncachedFrames().empty());

    // A failed import leaves its output frame with the host, uncached.
    script.cache = false;
    script.result = 1;
    const host::ImportedFrame failed = host.ImportFrame(*plugin, 0xF11E, handle, kBgra8);
    EXPECT_EQ(failed.result, 1);
    ASSERT_NE(failed.frame, nullptr);
    ASSERT_EQ(host.uncachedFrames().size(), 1u);
    EXPECT_EQ(host.uncachedFrames()[0], failed.frame);
    // The failed import adds nothing to the cache; the one entry is from the first import.
    EXPECT_EQ(host.cache().size(), 1u);

    // No frame created: nothing kept.
    script.createOutput = false;
    script.result = 5;
    const host::ImportedFrame none = host.ImportFrame(*plugin, 0xF11E, handle, kBgra8);
    EXPECT_EQ(none.result, 5);
    EXPECT_EQ(none.frame, nullptr);
    // Still the frame of the failed import before this one.
    EXPECT_EQ(host.uncachedFrames().size(), 1u);

    // One cached frame and one uncached; the import that created nothing adds none.
    EXPECT_EQ(host.LiveFrames(), liveBefore + 2);
    // Releases the uncached frames along with the cached ones, which is why the count drops by
    // two.
    host.ClearCache();
    EXPECT_EQ(host.LiveFrames(), liveBefore);
    EXPECT_TRUE(host.uncachedFrames().empty());

    // One left for the destructor.
    script = ImportScript{true, false, 1};
    host.ImportFrame(*plugin, 0, handle, kBgra8);
    EXPECT_EQ(host.LiveFrames(), liveBefore + 1);
    // Has to happen inside the block, while the host that allocated the handle still exists.
    host.DisposeHandle(handle);
  }
  EXPECT_EQ(vexlLiveFrames(), liveBefore);
}

TEST(Selectors, FrameRequestSlotScribbledByThePlugInIsNotTakenAsAFrame) {
  SimulatedHost host;
  // An int on the stack: an address that is not null but was never returned by the frame creation
  // function.
  int notAFrame = 0;
  FakePlugin plugin([&](std::uint32_t, void*, std::int64_t, std::int64_t p2) {
    void** outputSlot = static_cast<void**>(PointerAt(AsPointer(p2), 36));
    *outputSlot = &notAFrame;
    return 1;
  });
  const host::ImportedFrame imported = host.ImportFrame(*plugin, 0, nullptr, kBgra8);
  // The caller is given the slot's value as it stands, so a non-null frame from a failed import
  // need not be a real one.
  EXPECT_EQ(imported.frame, reinterpret_cast<VexlFrame*>(&notAFrame));
  EXPECT_TRUE(host.uncachedFrames().empty());  // never disposed of as a frame
}

}  // namespace
}  // namespace corvelle::testing
