// Image properties (selectors 37, 45, 27): answered from the record alone.
#include <cstdint>
#include <ostream>
#include <vector>

#include "corvelle_host/host_layout.h"
#include "plugin_fixture.h"

namespace corvelle::testing {
namespace {

namespace layout = host::layout;

// Checks the image info block, the frame size and the pixel format that the plug-in derives from
// hand-made records. The parameterised test puts all three questions to one record, so the answers
// have to agree with each other; the remaining tests cover a missing record and format indices
// other than 0. The host helpers fill the output memory with a known pattern before the call,
// which is how a field left alone is told from one that was written.
struct InfoCase {
  const char* name;
  std::uint16_t width, height, bits, samples;
  // From here on the fields are expected answers, while those above go into the record. Depth is
  // bits times samples: 16 * 3 = 48 for rgb16.
  std::uint16_t depth;
  // In the cases below this is 1 for rgba8 and for the three 16-bit kinds, even those without a
  // fourth sample, and 5 for the others.
  std::uint8_t alphaKind;
  std::uint32_t pixelFormat;
};

// GoogleTest prints each parameter when it registers the tests; without this it would print the
// struct's bytes, padding included (bytes never written, which memcheck reports).
void PrintTo(const InfoCase& c, std::ostream* out) { *out << c.name; }

// Records with 16 bits per sample expect the second value and those with 8 or fewer the first,
// whatever the number of samples.
constexpr std::uint32_t kBgra = 0x61726762, kBgra16 = 0x61726742;

class Properties : public PluginTest, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(Properties, InfoSizeAndPixelFormatFollowTheRecord) {
  const InfoCase& c = GetParam();
  host::Handle record = MakeRecord(c.width, c.height, c.bits, c.samples);

  const host::ImageInfo info = host_.GetImageInfo(plugin(), record);
  ASSERT_EQ(info.result, 0);
  EXPECT_EQ(info.block[layout::kInfoValid], 1);
  EXPECT_EQ(info.frameWidth(), c.width);
  EXPECT_EQ(info.frameHeight(), c.height);
  EXPECT_EQ(info.depth(), c.depth);
  EXPECT_EQ(info.alphaKind(), c.alphaKind);
  EXPECT_EQ(info.block[layout::kInfoFlagA], 0);
  EXPECT_EQ(info.block[layout::kInfoFlagB], 1);
  std::uint32_t always = 0;
  // The block is plain bytes and the offset need not suit a 32-bit read, so the value is copied
  // out.
  std::memcpy(&always, &info.block[layout::kInfoAlways], 4);
  EXPECT_EQ(always, 1u);
  // Bytes the selector does not name stay as the host left them.
  const std::vector<std::pair<std::size_t, std::size_t>> written = {
      {layout::kInfoValid, 1},  {layout::kInfoFrameWidth, 4}, {layout::kInfoFrameHeight, 4},
      {layout::kInfoDepth, 2},  {layout::kInfoAlphaKind, 1},  {layout::kInfoFlagA, 1},
      {layout::kInfoFlagB, 1},  {layout::kInfoAlways, 4},     {layout::kInfoRecordHandle, 8}};
  // A byte counts as named when it lies in one of the half-open ranges above. The record handle's
  // eight bytes are among them, as the block carries the handle too.
  for (std::size_t i = 0; i < info.block.size(); ++i) {
    bool named = false;
    for (auto [offset, width] : written) named |= i >= offset && i < offset + width;
    if (!named) {
      EXPECT_EQ(info.block[i], layout::kCanary) << "byte " << i;
    }
  }

  std::uint32_t width = 0, height = 0;
  EXPECT_EQ(host_.GetFrameSize(plugin(), record, &width, &height), 0);
  EXPECT_EQ(width, c.width);
  EXPECT_EQ(height, c.height);

  std::uint32_t format = 0;
  EXPECT_EQ(host_.GetPixelFormat(plugin(), record, 0, &format), 0);
  EXPECT_EQ(format, c.pixelFormat);
  host_.DisposeHandle(record);
}

// The width of 40000 does not fit a signed 16-bit number and would come back as -25536 if treated
// as one. The empty case shows that a frame of 0 by 0 is answered like any other.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Properties,
    ::testing::Values(InfoCase{"bilevel", 9, 4, 1, 1, 1, 5, kBgra},
                      InfoCase{"grey4", 3, 2, 4, 1, 4, 5, kBgra},
                      InfoCase{"grey8", 17, 3, 8, 1, 8, 5, kBgra},
                      InfoCase{"rgb8", 640, 480, 8, 3, 24, 5, kBgra},
                      InfoCase{"rgba8", 2, 2, 8, 4, 32, 1, kBgra},
                      InfoCase{"grey16", 5, 5, 16, 1, 16, 1, kBgra16},
                      InfoCase{"rgb16", 100, 1, 16, 3, 48, 1, kBgra16},
                      InfoCase{"rgba16", 100, 2, 16, 4, 64, 1, kBgra16},
                      InfoCase{"wide", 40000, 1, 1, 1, 1, 5, kBgra},
                      InfoCase{"empty", 0, 0, 8, 3, 24, 5, kBgra}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(PluginTest, ImageInfoWithoutRecordWritesOnlyItsFirstField) {
  const host::ImageInfo info = host_.GetImageInfo(plugin(), nullptr);
  EXPECT_EQ(info.result, 0);
  for (std::size_t i = 0; i < layout::kInfoRecordHandle; ++i) {
    const bool always = i >= layout::kInfoAlways && i < layout::kInfoAlways + 4;
    // The value 1 is stored low byte first, so the first of its four bytes is 1 and the other
    // three are 0.
    EXPECT_EQ(info.block[i], always ? (i == layout::kInfoAlways ? 1 : 0) : layout::kCanary)
        << "byte " << i;
  }
}

TEST_F(PluginTest, FrameSizeWithoutRecordWritesNothing) {
  std::uint32_t width = 77, height = 88;
  EXPECT_EQ(host_.GetFrameSize(plugin(), nullptr, &width, &height), 0);
  // Neither 77 nor 88 is expected back: the helper returns its own pre-filled values, and finding
  // that fill shows the selector wrote nothing.
  const std::uint32_t untouched = 0xA5A5A5A5;
  EXPECT_EQ(width, untouched);
  EXPECT_EQ(height, untouched);
}

TEST_F(PluginTest, PixelFormatAnswersIndexZeroOnly) {
  host::Handle record = MakeRecord(4, 4, 16, 3);
  std::uint32_t format = 0;
  EXPECT_EQ(host_.GetPixelFormat(plugin(), record, 1, &format), 301);
  EXPECT_EQ(format, 0xA5A5A5A5u) << "nothing written for index 1";
  EXPECT_EQ(host_.GetPixelFormat(plugin(), record, -1, &format), 301);
  // A missing record gets the same 301 as a wrong index, whereas the frame size selector returns 0
  // without one.
  EXPECT_EQ(host_.GetPixelFormat(plugin(), nullptr, 0, &format), 301);
  EXPECT_EQ(format, 0xA5A5A5A5u);
  // The same record succeeds with index 0, so the first two refusals were due to the index alone.
  EXPECT_EQ(host_.GetPixelFormat(plugin(), record, 0, &format), 0);
  EXPECT_EQ(format, kBgra16);
  host_.DisposeHandle(record);
}

}  // namespace
}  // namespace corvelle::testing
