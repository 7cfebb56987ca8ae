// A host frame read back as image rows: top row first, samples red, green, blue, alpha.
#pragma once

#include <cstdint>

#include "pictura/pictura.h"

namespace corvelle::cli {

// The frame's memory as the host lays it out: rows bottom-up, `rowBytes` apart.
struct FrameView {
  const std::uint8_t* pixels = nullptr;
  std::int64_t rowBytes = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t pixelFormat = 0;
};

// Null pixels in the view when the frame is null.
FrameView ViewOfFrame(VexlFrame* frame);

// 8 for "bgra", 16 for "Bgra", 0 for a format the writers do not know.
int SampleBits(std::uint32_t pixelFormat);

// The largest sample value of the format: 255 for "bgra", 32768 for "Bgra".
std::uint32_t SampleMax(std::uint32_t pixelFormat);

// Image row y (0 = top: memory row height - 1 - y) as width × 4 samples R, G, B, A, as the frame
// holds them (no scaling, no clamping).
void ReadRgbaRow(const FrameView& frame, std::uint32_t y, std::uint16_t* rgba);

}  // namespace corvelle::cli
