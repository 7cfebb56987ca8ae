// A host frame read back as image rows: top row first, samples red, green, blue, alpha.
#include "cli/frame_rows.h"

#include <cstring>

namespace corvelle::cli {

// Gives access to a host frame's pixels without copying the frame: ViewOfFrame notes the pointer
// and layout, and ReadRgbaRow converts one row at a time. The view borrows the frame's memory, so
// the frame has to outlive it. Before reading a row, callers must rule out null pixels and keep y
// below the height.
FrameView ViewOfFrame(VexlFrame* frame) {
  FrameView view;
  if (frame == nullptr) return view;
  view.pixels = static_cast<const std::uint8_t*>(vexlGetPixels(frame));
  view.rowBytes = vexlGetRowbytes(frame);
  const std::int32_t width = vexlGetWidth(frame);
  const std::int32_t height = vexlGetHeight(frame);
  // A negative size becomes 0, since the cast alone would turn -1 into 4294967295.
  view.width = width > 0 ? static_cast<std::uint32_t>(width) : 0;
  view.height = height > 0 ? static_cast<std::uint32_t>(height) : 0;
  view.pixelFormat = vexlGetPixelFormat(frame);
  return view;
}

int SampleBits(std::uint32_t pixelFormat) {
  if (pixelFormat == VEXL_PIXEL_FORMAT_BGRA8) return 8;
  if (pixelFormat == VEXL_PIXEL_FORMAT_BGRA16) return 16;
  return 0;
}

std::uint32_t SampleMax(std::uint32_t pixelFormat) {
  return SampleBits(pixelFormat) == 16 ? 32768u : 255u;
}

void ReadRgbaRow(const FrameView& frame, std::uint32_t y, std::uint16_t* rgba) {
  const std::uint32_t memoryRow = frame.height - 1 - y;
  // Widened to 64 bits before multiplying, so the offset of a large frame does not overflow. With
  // height 360, y = 0 reads memory row 359.
  const std::uint8_t* row = frame.pixels + static_cast<std::int64_t>(memoryRow) * frame.rowBytes;
  if (SampleBits(frame.pixelFormat) == 16) {
    for (std::uint32_t x = 0; x < frame.width; ++x) {
      std::uint16_t bgra[4];
      std::memcpy(bgra, row + std::size_t{x} * 8, sizeof bgra);  // native byte order
      rgba[4 * x + 0] = bgra[2];
      rgba[4 * x + 1] = bgra[1];
      rgba[4 * x + 2] = bgra[0];
      rgba[4 * x + 3] = bgra[3];
    }
    return;
  }
  for (std::uint32_t x = 0; x < frame.width; ++x) {
    const std::uint8_t* bgra = row + std::size_t{x} * 4;
    rgba[4 * x + 0] = bgra[2];
    rgba[4 * x + 1] = bgra[1];
    rgba[4 * x + 2] = bgra[0];
    rgba[4 * x + 3] = bgra[3];
  }
}

}  // namespace corvelle::cli
