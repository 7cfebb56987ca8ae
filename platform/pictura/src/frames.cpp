// Host frames: creation with cleared pixels (from the pool of disposed frames' blocks), their
// properties, disposal and the copy record.
#include <atomic>
#include <mutex>
#include <new>
#include <vector>

#include "frame_internal.h"
#include "pixel_pool.h"

namespace {

// Creates and frees frames, answers queries about them, and keeps a log of copy calls. A frame
// owns its pixel buffer, and vexlDispose releases both and lowers the live count that
// vexlCreateFrame raised. The log is a vector behind a mutex, filled through RecordCopy only while
// an atomic flag is on; the flag starts off.
std::atomic<std::int64_t> gLiveFrames{0};

std::atomic<bool> gRecording{false};
std::mutex gCopiesMutex;
std::vector<VexlCopyCall> gCopies;

}  // namespace

namespace pictura::detail {

void RecordCopy(const VexlCopyCall& call) {
  // Checked before locking, so copies do not contend for the mutex while recording is off.
  if (!gRecording.load(std::memory_order_relaxed)) return;
  const std::lock_guard<std::mutex> lock(gCopiesMutex);
  // The entry keeps the frame pointers, not the frames, so it can outlive the frames it names.
  gCopies.push_back(call);
}

}  // namespace pictura::detail

extern "C" {

std::int32_t vexlBytesPerPixel(std::uint32_t pixelFormat) {
  switch (pixelFormat) {
    case VEXL_PIXEL_FORMAT_BGRA8:
      return 4;
    case VEXL_PIXEL_FORMAT_BGRA16:
      return 8;
    default:
      return 0;
  }
}

VexlFrame* vexlCreateFrame(std::int32_t width, std::int32_t height, std::uint32_t pixelFormat) {
  const std::int32_t bytesPerPixel = vexlBytesPerPixel(pixelFormat);
  if (bytesPerPixel == 0 || width < 0 || height < 0) return nullptr;
  constexpr std::int64_t kAlign = pictura::detail::kRowAlignment;
  const std::int64_t rowBytes =
      (static_cast<std::int64_t>(width) * bytesPerPixel + kAlign - 1) / kAlign * kAlign;
  if (rowBytes > INT32_MAX) return nullptr;
  const std::uint64_t total =
      static_cast<std::uint64_t>(rowBytes) * static_cast<std::uint64_t>(height);
  if (total > SIZE_MAX) return nullptr;
  auto* frame = new (std::nothrow) VexlFrame{
      width, height, pixelFormat, bytesPerPixel, static_cast<std::int32_t>(rowBytes), nullptr};
  if (frame == nullptr) return nullptr;
  // At least one byte, so an empty frame still has a pixel address.
  frame->pixels = pictura::detail::TakePixels(static_cast<std::size_t>(total));
  if (frame->pixels == nullptr) {
    delete frame;
    return nullptr;
  }
  gLiveFrames.fetch_add(1, std::memory_order_relaxed);
  return frame;
}

void* vexlGetPixels(VexlFrame* frame) { return frame != nullptr ? frame->pixels : nullptr; }

std::int32_t vexlGetRowbytes(VexlFrame* frame) { return frame != nullptr ? frame->rowBytes : 0; }

std::int32_t vexlGetWidth(VexlFrame* frame) { return frame != nullptr ? frame->width : 0; }

std::int32_t vexlGetHeight(VexlFrame* frame) { return frame != nullptr ? frame->height : 0; }

std::uint32_t vexlGetPixelFormat(VexlFrame* frame) {
  return frame != nullptr ? frame->pixelFormat : 0;
}

void vexlDispose(VexlFrame* frame) {
  if (frame == nullptr) return;
  pictura::detail::GivePixels(frame->pixels, static_cast<std::size_t>(frame->rowBytes) *
                                                 static_cast<std::size_t>(frame->height));
  delete frame;
  gLiveFrames.fetch_sub(1, std::memory_order_relaxed);
}

std::int64_t vexlLiveFrames(void) { return gLiveFrames.load(std::memory_order_relaxed); }

// Switching recording off keeps the calls already logged; vexlClearCopies empties the log.
void vexlRecordCopies(bool on) { gRecording.store(on, std::memory_order_relaxed); }

std::size_t vexlCopyCount(void) {
  const std::lock_guard<std::mutex> lock(gCopiesMutex);
  return gCopies.size();
}

VexlCopyCall vexlCopyAt(std::size_t index) {
  const std::lock_guard<std::mutex> lock(gCopiesMutex);
  // An index past the end yields a zeroed call with null frames.
  return index < gCopies.size() ? gCopies[index] : VexlCopyCall{};
}

void vexlClearCopies(void) {
  const std::lock_guard<std::mutex> lock(gCopiesMutex);
  gCopies.clear();
}

}  // extern "C"
