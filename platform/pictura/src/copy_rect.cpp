// vexlStraightCopyRect: one memcpy per row of the part of the rectangle inside both frames.
#include <algorithm>
#include <cstring>

#include "frame_internal.h"

namespace {

// Address of pixel (x, y) in image coordinates; rows lie bottom-up in memory.
std::uint8_t* PixelAt(VexlFrame* frame, std::int64_t x, std::int64_t y) {
  const std::int64_t memoryRow = frame->height - 1 - y;
  return frame->pixels + memoryRow * frame->rowBytes + x * frame->bytesPerPixel;
}

}  // namespace

extern "C" {

void vexlStraightCopyRect(VexlFrame* source, VexlPoint sourceOrigin, VexlFrame* destination,
                          const VexlRect* rect) {
  if (rect != nullptr) {
    pictura::detail::RecordCopy(VexlCopyCall{source, destination, sourceOrigin, *rect});
  }
  if (source == nullptr || destination == nullptr || rect == nullptr) return;
  // Copying between layouts would need a conversion, which a straight copy does not do.
  if (source->pixelFormat != destination->pixelFormat) return;

  // 64-bit throughout: the rectangle and origin are the caller's values and may be extreme.
  std::int64_t destX = rect->left;
  std::int64_t destY = rect->top;
  std::int64_t sourceX = sourceOrigin.x;
  std::int64_t sourceY = sourceOrigin.y;
  std::int64_t width = static_cast<std::int64_t>(rect->right) - rect->left;
  std::int64_t height = static_cast<std::int64_t>(rect->bottom) - rect->top;
  // Drop what lies left of or above either frame, moving both corners together.
  const std::int64_t skipX = std::max<std::int64_t>({0, -destX, -sourceX});
  const std::int64_t skipY = std::max<std::int64_t>({0, -destY, -sourceY});
  destX += skipX;
  sourceX += skipX;
  width -= skipX;
  destY += skipY;
  sourceY += skipY;
  height -= skipY;
  // Then what lies right of or below either frame.
  width = std::min({width, destination->width - destX, source->width - sourceX});
  height = std::min({height, destination->height - destY, source->height - sourceY});
  if (width <= 0 || height <= 0) return;

  const std::size_t rowLength = static_cast<std::size_t>(width * source->bytesPerPixel);
  for (std::int64_t row = 0; row < height; ++row) {
    std::memmove(PixelAt(destination, destX, destY + row), PixelAt(source, sourceX, sourceY + row),
                 rowLength);
  }
}

}  // extern "C"
