// Host frames: creation, the bottom-up row layout, vexlStraightCopyRect with clipping, and the
// record of copy calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "pictura/pictura.h"

namespace {

// Builds host frames with known pixel values, calls the copy and query functions on them, and
// compares the resulting bytes with what the row layout and the copy rule predict. Paint writes
// through Pixel, which turns image coordinates into memory addresses, and AllBytes takes a
// snapshot that later steps compare. ExpectCopy joins these helpers: it builds the expected
// destination by hand, runs vexlStraightCopyRect, then compares whole buffers. The live-frame
// counter and the copy record outlast a single frame, so tests take a baseline of the counter or
// clear the record before relying on them. Frames are owned by a unique_ptr whose deleter calls
// vexlDispose, which brings the counter back down at scope end.
struct FrameDeleter {
  void operator()(VexlFrame* frame) const { vexlDispose(frame); }
};
using Frame = std::unique_ptr<VexlFrame, FrameDeleter>;

// A refused creation comes back as an empty Frame, so callers that depend on the frame test it
// against null before using it.
Frame Make(std::int32_t width, std::int32_t height,
           std::uint32_t format = VEXL_PIXEL_FORMAT_BGRA8) {
  return Frame(vexlCreateFrame(width, height, format));
}

// The bytes of pixel (x, y) in image coordinates: row y lies at memory row height - 1 - y.
std::uint8_t* Pixel(VexlFrame* frame, std::int32_t x, std::int32_t y) {
  auto* pixels = static_cast<std::uint8_t*>(vexlGetPixels(frame));
  const std::int32_t memoryRow = vexlGetHeight(frame) - 1 - y;
  // The row offset is widened to ptrdiff_t before it is multiplied. In a 2x3 BGRA8 frame with
  // 16-byte rows, pixel (1, 0) lies in memory row 2, at byte 2 * 16 + 1 * 4 = 36. The coordinates
  // are not checked here, so they must lie inside the frame.
  return pixels + static_cast<std::ptrdiff_t>(memoryRow) * vexlGetRowbytes(frame) +
         x * vexlBytesPerPixel(vexlGetPixelFormat(frame));
}

// Gives every pixel of the frame a value of its own (its first byte x + 16 * y + base).
void Paint(VexlFrame* frame, std::uint8_t base) {
  // Values are distinct only while the frame is at most 16 pixels wide and 16 rows high: the byte
  // wraps at 256, so row 16 repeats row 0. Padding at the row ends is not written and keeps its
  // earlier content.
  const std::int32_t bytes = vexlBytesPerPixel(vexlGetPixelFormat(frame));
  for (std::int32_t y = 0; y < vexlGetHeight(frame); ++y) {
    for (std::int32_t x = 0; x < vexlGetWidth(frame); ++x) {
      std::memset(Pixel(frame, x, y), 0, static_cast<std::size_t>(bytes));
      *Pixel(frame, x, y) = static_cast<std::uint8_t>(base + x + 16 * y);
    }
  }
}

// The copy covers full rows, padding included, so a comparison also catches writes past the last
// pixel of a row. A frame without rows or columns gives an empty vector.
std::vector<std::uint8_t> AllBytes(VexlFrame* frame) {
  const auto* pixels = static_cast<const std::uint8_t*>(vexlGetPixels(frame));
  return std::vector<std::uint8_t>(
      pixels, pixels + static_cast<std::size_t>(vexlGetRowbytes(frame)) * vexlGetHeight(frame));
}

TEST(Frames, AreCreatedClearedWithAlignedRows) {
  const std::int64_t liveBefore = vexlLiveFrames();
  struct Case {
    std::int32_t width, height;
    std::uint32_t format;
    std::int32_t bytesPerPixel;
  };
  // The widths cover a row that needs padding (5 * 4 = 20 bytes, stored as 32), one that fits
  // exactly (4 * 4 = 16), and frames with no columns or no rows, which must still be created.
  const Case cases[] = {{1, 1, VEXL_PIXEL_FORMAT_BGRA8, 4}, {5, 3, VEXL_PIXEL_FORMAT_BGRA8, 4},
                        {4, 2, VEXL_PIXEL_FORMAT_BGRA8, 4}, {3, 7, VEXL_PIXEL_FORMAT_BGRA16, 8},
                        {0, 4, VEXL_PIXEL_FORMAT_BGRA8, 4}, {6, 0, VEXL_PIXEL_FORMAT_BGRA16, 8}};
  for (const Case& c : cases) {
    Frame frame = Make(c.width, c.height, c.format);
    ASSERT_NE(frame, nullptr) << c.width << "x" << c.height;
    // The frame of the previous iteration is already disposed here, so exactly one more than the
    // baseline is alive.
    EXPECT_EQ(vexlLiveFrames(), liveBefore + 1);
    EXPECT_EQ(vexlGetWidth(frame.get()), c.width);
    EXPECT_EQ(vexlGetHeight(frame.get()), c.height);
    EXPECT_EQ(vexlGetPixelFormat(frame.get()), c.format);
    EXPECT_NE(vexlGetPixels(frame.get()), nullptr) << "even an empty frame has an address";
    const std::int32_t rowBytes = vexlGetRowbytes(frame.get());
    EXPECT_GE(rowBytes, c.width * c.bytesPerPixel);
    // Together with the checks before and after it, this strict bound leaves one possible value:
    // the smallest multiple of 16 that holds the row. For 3 pixels of 8 bytes that is 32, and for
    // width 0 it is 0.
    EXPECT_LT(rowBytes, c.width * c.bytesPerPixel + 16);
    EXPECT_EQ(rowBytes % 16, 0);
    for (std::uint8_t byte : AllBytes(frame.get())) ASSERT_EQ(byte, 0) << "pixels start cleared";
  }
  EXPECT_EQ(vexlLiveFrames(), liveBefore);
}

// Disposed frames' pixels are kept for the next frames of the same size, the most recently
// disposed ones first: a frame built on a block another frame wrote into still starts cleared,
// frames alive at once never share a block, and after frames of many other sizes the latest
// size is still reused.
TEST(Frames, ReuseDisposedPixelsClearedAndUnshared) {
  // Each temporary frame is disposed at the end of its statement, so blocks of several other sizes
  // have been given back before the size under test is first used.
  for (std::int32_t width : {3, 5, 7, 11, 13, 17}) Make(width, 2);  // each disposed at once
  void* kept = nullptr;
  for (int round = 0; round < 3; ++round) {
    Frame first = Make(37, 11);
    Frame second = Make(37, 11);
    Frame other = Make(9, 5, VEXL_PIXEL_FORMAT_BGRA16);
    ASSERT_TRUE(first && second && other);
    ASSERT_NE(vexlGetPixels(first.get()), vexlGetPixels(second.get()));
    // The first round has no earlier block to compare with. From then on kept is the address of a
    // block whose frame is gone; it is compared but not read through.
    if (round > 0) {
      // Either frame may receive the kept block, since both have the same size and the order in
      // which they get their blocks is not part of the check.
      EXPECT_TRUE(vexlGetPixels(first.get()) == kept || vexlGetPixels(second.get()) == kept)
          << "round " << round << " runs on a block of the round before";
    }
    kept = vexlGetPixels(first.get());
    for (Frame* frame : {&first, &second, &other}) {
      for (std::uint8_t byte : AllBytes(frame->get())) ASSERT_EQ(byte, 0) << "round " << round;
      const std::size_t size = static_cast<std::size_t>(vexlGetRowbytes(frame->get())) *
                               static_cast<std::size_t>(vexlGetHeight(frame->get()));
      // Dirties the whole block, padding included. Without this the zero check of the next round
      // would pass even if a reused block were not cleared.
      std::memset(vexlGetPixels(frame->get()), 0xA5, size);
    }
  }
}

TEST(Frames, RefuseFormatsAndSizesTheyCannotHold) {
  const std::int64_t liveBefore = vexlLiveFrames();
  EXPECT_EQ(vexlCreateFrame(4, 4, 0x41424344u), nullptr);
  EXPECT_EQ(vexlCreateFrame(-1, 4, VEXL_PIXEL_FORMAT_BGRA8), nullptr);
  EXPECT_EQ(vexlCreateFrame(4, -1, VEXL_PIXEL_FORMAT_BGRA8), nullptr);
  // INT32_MAX pixels of 8 bytes need about 17 billion bytes in a row, more than the 32-bit row
  // size can express, so creation has to fail rather than wrap to a small number.
  EXPECT_EQ(vexlCreateFrame(INT32_MAX, 1, VEXL_PIXEL_FORMAT_BGRA16), nullptr)
      << "row bytes beyond 32 bits";
  EXPECT_EQ(vexlLiveFrames(), liveBefore);
  EXPECT_EQ(vexlBytesPerPixel(VEXL_PIXEL_FORMAT_BGRA8), 4);
  EXPECT_EQ(vexlBytesPerPixel(VEXL_PIXEL_FORMAT_BGRA16), 8);
  EXPECT_EQ(vexlBytesPerPixel(0), 0);
  // Null is accepted by the dispose and query functions: disposal does nothing, and the queries
  // return null or 0.
  vexlDispose(nullptr);
  EXPECT_EQ(vexlGetPixels(nullptr), nullptr);
  EXPECT_EQ(vexlGetRowbytes(nullptr), 0);
}

TEST(Frames, LayRowsBottomUp) {
  Frame frame = Make(2, 3);
  Paint(frame.get(), 1);
  // Memory is read directly here instead of through Pixel, so the bottom-up rule that the helper
  // relies on is checked independently of it. With base 1, image row 2 starts with 1 + 32 = 33,
  // and that must be the first byte.
  const auto* pixels = static_cast<const std::uint8_t*>(vexlGetPixels(frame.get()));
  const std::int32_t rowBytes = vexlGetRowbytes(frame.get());
  EXPECT_EQ(pixels[0], 1 + 16 * 2) << "the first memory row is the last image row";
  EXPECT_EQ(pixels[2 * rowBytes], 1) << "the last memory row is image row 0";
  EXPECT_EQ(pixels[2 * rowBytes + 4], 2);
}

// A straight copy, checked pixel by pixel against the rule: destination pixel (x, y) of the
// rectangle takes source pixel (origin.x + x - left, origin.y + y - top) when both lie inside
// their frames; every other byte of the destination stays as it was.
void ExpectCopy(VexlFrame* source, VexlPoint origin, VexlFrame* destination, VexlRect rect,
                const char* what) {
  // Repainting removes what an earlier call copied, so one destination can serve many cases. Its
  // padding must still be zero, as at creation, because the expected frame is new and its padding
  // is compared too.
  Paint(destination, 200);
  const std::vector<std::uint8_t> sourceBefore = AllBytes(source);
  Frame expected(vexlCreateFrame(vexlGetWidth(destination), vexlGetHeight(destination),
                                 vexlGetPixelFormat(destination)));
  Paint(expected.get(), 200);
  const std::int32_t bytes = vexlBytesPerPixel(vexlGetPixelFormat(destination));
  // Only destination pixels can change, so the walk stays within the destination frame.
  const std::int64_t top = std::max<std::int64_t>(rect.top, 0);
  // The limits are 64-bit because rectangles may reach INT32_MIN and INT32_MAX. Clamping also
  // keeps the loops short for such rectangles, and an inverted or empty one gives no iterations.
  const std::int64_t bottom = std::min<std::int64_t>(rect.bottom, vexlGetHeight(destination));
  const std::int64_t left = std::max<std::int64_t>(rect.left, 0);
  const std::int64_t right = std::min<std::int64_t>(rect.right, vexlGetWidth(destination));
  for (std::int64_t y = top; y < bottom; ++y) {
    for (std::int64_t x = left; x < right; ++x) {
      // The subtraction is done in 64 bits. With left and origin.x both INT32_MIN, x = 0 gives sx
      // = 0, while the intermediate difference of 2147483648 would overflow 32 bits.
      const std::int64_t sx = origin.x + (x - rect.left);
      const std::int64_t sy = origin.y + (y - rect.top);
      if (x < 0 || y < 0 || x >= vexlGetWidth(destination) || y >= vexlGetHeight(destination) ||
          sx < 0 || sy < 0 || sx >= vexlGetWidth(source) || sy >= vexlGetHeight(source)) {
        continue;
      }
      std::memcpy(Pixel(expected.get(), static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)),
                  Pixel(source, static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy)),
                  static_cast<std::size_t>(bytes));
    }
  }
  vexlStraightCopyRect(source, origin, destination, &rect);
  EXPECT_EQ(AllBytes(destination), AllBytes(expected.get())) << what;
  EXPECT_EQ(AllBytes(source), sourceBefore) << what << ": the source is only read";
}

TEST(StraightCopyRect, CopiesTheRectangleInsideBothFrames) {
  Frame source = Make(6, 5);
  // Source first bytes run from 0 to 5 + 16 * 4 = 69 and the destination's from 200 to 254, so a
  // copied pixel cannot be mistaken for an untouched one.
  Paint(source.get(), 0);
  Frame destination = Make(7, 4);
  struct Case {
    const char* what;
    VexlPoint origin;
    VexlRect rect;
  };
  // Clipping on one side shifts the other. With the rectangle starting at (-2, -1), destination
  // (0, 0) takes source (2, 1); with origin (-3, -2), source (0, 0) lands on destination (3, 2).
  // With origin (4, 3), just the 2x2 corner of the 6x5 source is left to copy.
  const Case cases[] = {
      {"whole overlap", {0, 0}, {0, 0, 6, 4}},
      {"one pixel", {5, 4}, {6, 3, 7, 4}},
      {"inner part to another place", {1, 2}, {3, 1, 6, 3}},
      {"cut at the destination's right and bottom", {0, 0}, {4, 2, 20, 30}},
      {"cut at the source's right and bottom", {4, 3}, {0, 0, 7, 4}},
      {"destination left and top outside", {0, 0}, {-2, -1, 3, 2}},
      {"source origin outside", {-3, -2}, {0, 0, 5, 4}},
      {"entirely outside the destination", {0, 0}, {7, 0, 9, 4}},
      {"source origin past its end", {6, 0}, {0, 0, 2, 2}},
      {"empty rectangle", {0, 0}, {2, 2, 2, 4}},
      {"inverted rectangle", {0, 0}, {4, 3, 1, 1}},
      {"extreme values", {INT32_MIN, INT32_MAX}, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}},
      {"huge rectangle from the corner", {0, 0}, {0, 0, INT32_MAX, INT32_MAX}},
  };
  for (const Case& c : cases) ExpectCopy(source.get(), c.origin, destination.get(), c.rect, c.what);
}

TEST(StraightCopyRect, CopiesABandFromTheBandFrameLikeTheImporter) {
  // A 32-row band frame whose image rows 16 - n to 15 hold a band of n rows, copied to rows
  // done .. rows done + n of the output frame.
  Frame band = Make(3, 32, VEXL_PIXEL_FORMAT_BGRA16);
  Paint(band.get(), 0);
  Frame output = Make(3, 17, VEXL_PIXEL_FORMAT_BGRA16);
  ExpectCopy(band.get(), {0, 0}, output.get(), {0, 0, 3, 16}, "a band of 16");
  // For n = 1 the band starts at image row 16 - 1 = 15 and goes to output row 16. ExpectCopy
  // repaints the output first, so this band is checked on its own and not on top of the band of
  // 16.
  ExpectCopy(band.get(), {0, 15}, output.get(), {0, 16, 3, 17}, "a band of 1");
}

TEST(StraightCopyRect, CopiesNothingBetweenFormatsOrWithoutFrames) {
  Frame source = Make(2, 2, VEXL_PIXEL_FORMAT_BGRA16);
  Paint(source.get(), 1);
  Frame destination = Make(2, 2);
  const VexlRect rect{0, 0, 2, 2};
  vexlStraightCopyRect(source.get(), {0, 0}, destination.get(), &rect);
  // The source has non-zero bytes and the destination is still cleared from its creation, so a
  // single copied pixel would show up here.
  for (std::uint8_t byte : AllBytes(destination.get())) EXPECT_EQ(byte, 0);
  // These calls have no result to check; they must simply return when a frame or the rectangle is
  // null.
  vexlStraightCopyRect(nullptr, {0, 0}, destination.get(), &rect);
  vexlStraightCopyRect(destination.get(), {0, 0}, nullptr, &rect);
  vexlStraightCopyRect(destination.get(), {0, 0}, destination.get(), nullptr);
}

TEST(StraightCopyRect, RecordsEachCallWhileRecordingIsOn) {
  Frame source = Make(2, 2);
  Frame destination = Make(2, 2);
  const VexlRect first{0, 0, 2, 1};
  const VexlRect second{5, 6, 7, 8};
  // Calls left in the record would shift the indexes used below, so it is emptied before recording
  // starts.
  vexlClearCopies();
  vexlRecordCopies(true);
  vexlStraightCopyRect(source.get(), {1, 2}, destination.get(), &first);
  // The rectangle lies outside the 2x2 frame, yet the call is recorded with its arguments as
  // given, before clipping.
  vexlStraightCopyRect(destination.get(), {-1, 0}, source.get(), &second);  // copies nothing
  vexlRecordCopies(false);
  // Made after recording was switched off, so the count below stays at 2.
  vexlStraightCopyRect(source.get(), {0, 0}, destination.get(), &first);
  ASSERT_EQ(vexlCopyCount(), 2u);
  const VexlCopyCall a = vexlCopyAt(0);
  EXPECT_EQ(a.source, source.get());
  EXPECT_EQ(a.destination, destination.get());
  EXPECT_EQ(a.origin.x, 1);
  EXPECT_EQ(a.origin.y, 2);
  EXPECT_EQ(a.rect.left, 0);
  EXPECT_EQ(a.rect.right, 2);
  EXPECT_EQ(a.rect.bottom, 1);
  const VexlCopyCall b = vexlCopyAt(1);
  EXPECT_EQ(b.source, destination.get());
  EXPECT_EQ(b.origin.x, -1);
  EXPECT_EQ(b.rect.top, 6);
  EXPECT_EQ(vexlCopyAt(2).source, nullptr) << "past the record: an empty call";
  vexlClearCopies();
  EXPECT_EQ(vexlCopyCount(), 0u);
}

}  // namespace
