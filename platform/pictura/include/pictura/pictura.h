// Pictura stand-in: host frames and the frame functions the plug-in calls.
//
// A frame's rows lie bottom-up in memory: the row at pixels + m * rowBytes is image row
// (height - 1 - m). Pixel memory is cleared when a frame is created. Rows start on 16-byte
// boundaries, so rowBytes may exceed width * bytes per pixel (by up to 15 bytes).
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#if defined(PICTURA_BUILD)
#define PICTURA_API __declspec(dllexport)
#else
#define PICTURA_API __declspec(dllimport)
#endif
#else
#define PICTURA_API __attribute__((visibility("default")))
#endif

extern "C" {

typedef struct VexlFrame VexlFrame;

// A point and a rectangle in image coordinates (y grows downwards, right and bottom exclusive).
typedef struct VexlPoint {
  std::int32_t x;
  std::int32_t y;
} VexlPoint;

typedef struct VexlRect {
  std::int32_t left;
  std::int32_t top;
  std::int32_t right;
  std::int32_t bottom;
} VexlRect;

// Four-character pixel formats as little-endian 32-bit values.
#define VEXL_PIXEL_FORMAT_BGRA8 0x61726762u  /* "bgra": 4 x 8 bits */
#define VEXL_PIXEL_FORMAT_BGRA16 0x61726742u /* "Bgra": 4 x 16 bits, 0 to 32768 */

// Used by the plug-in.
PICTURA_API void* vexlGetPixels(VexlFrame* frame);
PICTURA_API std::int32_t vexlGetRowbytes(VexlFrame* frame);
PICTURA_API void vexlDispose(VexlFrame* frame);
// Copies rect's size of pixels from `source` at `sourceOrigin` into `destination` at `rect`,
// row by row without scaling. What lies outside either frame is not copied; frames of different
// pixel formats, null frames or a null rect copy nothing (the call is still recorded when it has
// a rect).
PICTURA_API void vexlStraightCopyRect(VexlFrame* source, VexlPoint sourceOrigin,
                                      VexlFrame* destination, const VexlRect* rect);

// Used by the simulated host.
// Bytes per pixel of a pixel format: 4 for "bgra", 8 for "Bgra", 0 for any other.
PICTURA_API std::int32_t vexlBytesPerPixel(std::uint32_t pixelFormat);
// A cleared frame, or null for an unknown pixel format, a negative size or no memory.
PICTURA_API VexlFrame* vexlCreateFrame(std::int32_t width, std::int32_t height,
                                       std::uint32_t pixelFormat);
PICTURA_API std::int32_t vexlGetWidth(VexlFrame* frame);
PICTURA_API std::int32_t vexlGetHeight(VexlFrame* frame);
PICTURA_API std::uint32_t vexlGetPixelFormat(VexlFrame* frame);
// Frames created and not yet disposed of.
PICTURA_API std::int64_t vexlLiveFrames(void);

// The copy calls received since the last clear, for tests that check the band pattern.
typedef struct VexlCopyCall {
  VexlFrame* source;
  VexlFrame* destination;
  VexlPoint origin;
  VexlRect rect;
} VexlCopyCall;
PICTURA_API void vexlRecordCopies(bool on);
PICTURA_API std::size_t vexlCopyCount(void);
PICTURA_API VexlCopyCall vexlCopyAt(std::size_t index);
PICTURA_API void vexlClearCopies(void);

}  // extern "C"
