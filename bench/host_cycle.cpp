// The two import cycles the benchmark times, and the check that they decode the same picture.
#include "host_cycle.h"

#include <tiffio.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdlib>
#include <cstring>

#include "pictura/pictura.h"

namespace corvelle::bench {

namespace {

// Must stay equal to kImportOk in facts/result_codes.h, since every result the plug-in returns is
// compared with it here.
constexpr std::int32_t kImportOk = 0;

std::string Result(const char* what, std::int32_t result) {
  return std::string(what) + " returned " + std::to_string(result);
}

}  // namespace

// Every format other than BGRA16 takes the branch that reads four single bytes a pixel, so the
// caller must pass only frames of those two shapes.
void ReadFrame(VexlFrame* frame, Picture* picture, unsigned fullScale) {
  const std::int32_t width = vexlGetWidth(frame);
  const std::int32_t height = vexlGetHeight(frame);
  const std::uint32_t format = vexlGetPixelFormat(frame);
  const std::ptrdiff_t stride = vexlGetRowbytes(frame);
  const auto* pixels = static_cast<const std::uint8_t*>(vexlGetPixels(frame));
  picture->width = static_cast<std::uint32_t>(width);
  picture->height = static_cast<std::uint32_t>(height);
  picture->rgba.assign(std::size_t{picture->width} * picture->height * 4, 0);
  for (std::int32_t y = 0; y < height; ++y) {
    // Turns the bottom-up frame over: in a frame of 1080 rows, y = 0 reads row 1079. Stepping by
    // stride rather than by width skips any padding at the end of a row.
    const std::uint8_t* row = pixels + (height - 1 - y) * stride;
    std::uint8_t* out = picture->rgba.data() + std::size_t(y) * picture->width * 4;
    for (std::int32_t x = 0; x < width; ++x, out += 4) {
      unsigned bgra[4];
      if (format == VEXL_PIXEL_FORMAT_BGRA16) {
        for (int c = 0; c < 4; ++c) {
          std::uint16_t v;
          // Copied through memcpy because the row is a byte pointer, which promises neither the
          // alignment nor the type of a 16-bit load.
          std::memcpy(&v, row + (std::size_t(x) * 4 + c) * 2, 2);
          // Adding half of fullScale rounds to nearest: with fullScale 32768, v = 16384 gives
          // (4177920 + 16384) / 32768 = 128, where plain division gives 127. The product fits 32
          // bits for any v, but v must not exceed fullScale or the result passes 255 and is cut by
          // the cast below.
          bgra[c] = (v * 255u + fullScale / 2) / fullScale;
        }
      } else {
        for (int c = 0; c < 4; ++c) bgra[c] = row[std::size_t(x) * 4 + c];
      }
      out[0] = static_cast<std::uint8_t>(bgra[2]);
      out[1] = static_cast<std::uint8_t>(bgra[1]);
      out[2] = static_cast<std::uint8_t>(bgra[0]);
      out[3] = static_cast<std::uint8_t>(bgra[3]);
    }
  }
}

void CopyFrameBytes(VexlFrame* frame, std::vector<std::uint8_t>* bytes) {
  const std::size_t height = static_cast<std::size_t>(vexlGetHeight(frame));
  const std::size_t length = static_cast<std::size_t>(vexlGetWidth(frame)) *
                             static_cast<std::size_t>(vexlBytesPerPixel(vexlGetPixelFormat(frame)));
  const std::size_t stride = static_cast<std::size_t>(vexlGetRowbytes(frame));
  const auto* pixels = static_cast<const std::uint8_t*>(vexlGetPixels(frame));
  // Rows are packed without the frame's padding: at 3 pixels of 4 bytes, row m starts at m * 12
  // whatever the stride. Unlike ReadFrame, nothing is flipped or scaled.
  bytes->resize(height * length);
  for (std::size_t m = 0; m < height; ++m) {
    std::memcpy(bytes->data() + m * length, pixels + m * stride, length);
  }
}

std::unique_ptr<CorvelleCycle> CorvelleCycle::Create(const std::string& pluginPath, bool freshCopy,
                                                     std::string* error) {
  // The constructor is private, so std::make_unique cannot reach it.
  std::unique_ptr<CorvelleCycle> cycle(new CorvelleCycle);
  const std::string path = pluginPath.empty() ? host::DefaultPluginPath() : pluginPath;
  cycle->plugin_ = freshCopy ? host::PluginLibrary::LoadFreshCopy(path, error)
                             : host::PluginLibrary::Load(path, error);
  if (cycle->plugin_ == nullptr) return nullptr;
  cycle->host_ = std::make_unique<host::SimulatedHost>();
  return cycle;
}

// Once the file is open, a failing step only sets `result` and *error; control still falls through
// to the disposal below, so the record is released on every path.
bool CorvelleCycle::Run(const std::string& path, std::string* error, Picture* picture,
                        std::vector<std::uint8_t>* frameBytes) {
  host::SimulatedHost& host = *host_;
  const host::PluginLibrary& plugin = *plugin_;
  host::OpenedFile opened = host.OpenFile(plugin, path);
  if (opened.result != kImportOk) {
    *error = Result("selector 39 (open)", opened.result);
    return false;
  }
  std::uint32_t width = 0, height = 0, pixelFormat = 0;
  std::int32_t result = host.GetFrameSize(plugin, opened.record, &width, &height);
  if (result == kImportOk) {
    result = host.GetPixelFormat(plugin, opened.record, 0, &pixelFormat);
    if (result != kImportOk) *error = Result("selector 27 (pixel format)", result);
    // Selector 27 is asked even when AskFor has set a format, so the sequence of selectors stays
    // the same and only the import's argument changes.
    if (askFor_ != 0) pixelFormat = askFor_;
  } else {
    *error = Result("selector 45 (frame size)", result);
  }
  host::ImportedFrame imported;
  if (result == kImportOk) {
    imported = host.ImportFrame(plugin, opened.fileSlot, opened.record, pixelFormat);
    result = imported.result;
    if (result != kImportOk) *error = Result("selector 47 (import)", result);
  }
  // With a null frame, the outputs keep whatever the caller passed in.
  if (result == kImportOk && imported.frame != nullptr) {
    if (picture != nullptr) ReadFrame(imported.frame, picture);
    if (frameBytes != nullptr) CopyFrameBytes(imported.frame, frameBytes);
  }
  // Both read-backs must come before this point, because ClearCache drops the frame they read.
  const std::int32_t disposed = host.DisposeFile(plugin, &opened.fileSlot, opened.record);
  host.ClearCache();
  // Tested before `disposed`, so *error keeps the message of the first failure and not that of the
  // close.
  if (result != kImportOk) return false;
  if (disposed != kImportOk) {
    *error = Result("selector 9 (close)", disposed);
    return false;
  }
  // Set only after the close has succeeded too, so a failed cycle leaves the previous values.
  // Widening first matters: 65536 x 65536 would wrap to 0 in 32 bits.
  lastPixels_ = std::uint64_t{width} * height;
  lastPixelFormat_ = pixelFormat;
  return true;
}

bool CorvelleCycle::ReadRecord(const std::string& path, std::size_t bytes,
                               std::vector<std::uint8_t>* record, std::string* error) {
  host::SimulatedHost& host = *host_;
  host::OpenedFile opened = host.OpenFile(*plugin_, path);
  // The record is a pointer to a pointer, so both levels are checked before the block is read.
  if (opened.result != kImportOk || opened.record == nullptr || *opened.record == nullptr) {
    *error = Result("selector 39 (open)", opened.result);
    return false;
  }
  const auto* block = static_cast<const std::uint8_t*>(*opened.record);
  // Copied out before selector 9 drops the record. Nothing here checks the length, so `bytes` must
  // not exceed the record's size.
  record->assign(block, block + bytes);
  const std::int32_t disposed = host.DisposeFile(*plugin_, &opened.fileSlot, opened.record);
  if (disposed != kImportOk) {
    *error = Result("selector 9 (close)", disposed);
    return false;
  }
  return true;
}

bool LibtiffCycle(const std::string& path, std::string* error, Picture* picture) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (tif == nullptr) {
    *error = "TIFFOpen failed";
    return false;
  }
  std::uint32_t width = 0, height = 0;
  // A missing tag leaves its variable at 0, which is why both start there.
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  const std::size_t pixels = std::size_t{width} * height;
  // Not cleared: libtiff writes every pixel, and clearing would add a pass libtiff's callers
  // need not make.
  std::unique_ptr<std::uint32_t[]> raster(new std::uint32_t[pixels > 0 ? pixels : 1]);
  // The final 0 tells libtiff not to stop at the first decoding error, so a nonzero result does
  // not prove that every strip decoded. The top-left orientation matches Picture's row order.
  const int ok =
      TIFFReadRGBAImageOriented(tif, width, height, raster.get(), ORIENTATION_TOPLEFT, 0);
  TIFFClose(tif);
  if (ok == 0) {
    *error = "TIFFReadRGBAImageOriented failed";
    return false;
  }
  // The unpacking runs only on request, so a cycle without `picture` does no work beyond libtiff's
  // own.
  if (picture != nullptr) {
    picture->width = width;
    picture->height = height;
    picture->rgba.resize(pixels * 4);
    for (std::size_t i = 0; i < pixels; ++i) {
      const std::uint32_t p = raster[i];
      picture->rgba[i * 4 + 0] = static_cast<std::uint8_t>(TIFFGetR(p));
      picture->rgba[i * 4 + 1] = static_cast<std::uint8_t>(TIFFGetG(p));
      picture->rgba[i * 4 + 2] = static_cast<std::uint8_t>(TIFFGetB(p));
      picture->rgba[i * 4 + 3] = static_cast<std::uint8_t>(TIFFGetA(p));
    }
  }
  return true;
}

std::string ComparePictures(const Picture& corvelle, const Picture& libtiff, int tolerance) {
  if (corvelle.width != libtiff.width || corvelle.height != libtiff.height) {
    return "size " + std::to_string(corvelle.width) + "x" + std::to_string(corvelle.height) +
           " against libtiff's " + std::to_string(libtiff.width) + "x" +
           std::to_string(libtiff.height);
  }
  static const char* const kChannels[] = {"red", "green", "blue", "alpha"};
  // Both pictures must hold width * height * 4 bytes, as only the first one's size bounds the
  // loop.
  for (std::size_t i = 0; i < corvelle.rgba.size(); ++i) {
    // Widened to int so the difference can go negative before abs; a difference equal to the
    // tolerance still passes.
    const int difference = std::abs(int{corvelle.rgba[i]} - int{libtiff.rgba[i]});
    if (difference > tolerance) {
      const std::size_t pixel = i / 4;
      // For width 2, i = 9 is pixel 2 and channel 1, reported as green at (0, 1).
      return std::string(kChannels[i % 4]) + " at (" + std::to_string(pixel % corvelle.width) +
             ", " + std::to_string(pixel / corvelle.width) + ") is " +
             std::to_string(corvelle.rgba[i]) + ", libtiff has " + std::to_string(libtiff.rgba[i]);
    }
  }
  return {};
}

std::string TIFFVersionLine() {
  const std::string version = TIFFGetVersion();
  // Without a newline, find gives npos and substr returns the whole string.
  return version.substr(0, version.find('\n'));
}

void KeepHeapMemory() {
#if defined(__GLIBC__)
  // Call this before the first large allocation: blocks already mapped are not affected. Other C
  // libraries keep their defaults.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}

void QuietLibtiff() {
  // The handlers are global to the process, so afterwards libtiff's failures show only in return
  // values, as LibtiffCycle checks them.
  TIFFSetWarningHandler(nullptr);
  TIFFSetErrorHandler(nullptr);
}

}  // namespace corvelle::bench
