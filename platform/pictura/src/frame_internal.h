// The frame object behind the VexlFrame handle, shared by the frame and copy functions.
#pragma once

#include <cstdint>

#include "pictura/pictura.h"

struct VexlFrame {
  std::int32_t width;
  std::int32_t height;
  std::uint32_t pixelFormat;
  std::int32_t bytesPerPixel;
  std::int32_t rowBytes;  // at least width * bytesPerPixel, a multiple of kRowAlignment
  std::uint8_t* pixels;   // height * rowBytes bytes, rows bottom-up
};

namespace pictura::detail {

// Rows start on 16-byte boundaries, as host frames do, so row bytes may exceed the pixels'
// width: code that steps rows by width * bytes per pixel instead of the row bytes shows up.
inline constexpr std::int32_t kRowAlignment = 16;

// Adds the call to the copy record when recording is on.
void RecordCopy(const VexlCopyCall& call);

}  // namespace pictura::detail
