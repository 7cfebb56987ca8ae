// The simulated host's cycle for one file.
#include "host_import.h"

#include <cstring>

#include "pictura/pictura.h"

namespace corvelle::oracle {

// Gives tightly packed rows, width * bytesPerPixel bytes each, or an empty vector when a dimension
// or the pixel size is not positive or there are no pixels.
std::vector<std::uint8_t> FramePixelsTopFirst(VexlFrame* frame) {
  const std::int32_t width = vexlGetWidth(frame), height = vexlGetHeight(frame);
  const std::int32_t bytesPerPixel = vexlBytesPerPixel(vexlGetPixelFormat(frame));
  const std::int32_t stride = vexlGetRowbytes(frame);
  const auto* pixels = static_cast<const std::uint8_t*>(vexlGetPixels(frame));
  if (width <= 0 || height <= 0 || bytesPerPixel <= 0 || pixels == nullptr) return {};
  // Rows are read stride bytes apart but only rowBytes of each are copied, so row padding never
  // reaches a comparison.
  const std::size_t rowBytes =
      static_cast<std::size_t>(width) * static_cast<std::size_t>(bytesPerPixel);
  std::vector<std::uint8_t> out(rowBytes * static_cast<std::size_t>(height));
  for (std::int32_t y = 0; y < height; ++y) {
    // Image row y lies at memory row height - 1 - y.
    const std::uint8_t* row =
        pixels + static_cast<std::ptrdiff_t>(height - 1 - y) * static_cast<std::ptrdiff_t>(stride);
    std::memcpy(out.data() + static_cast<std::size_t>(y) * rowBytes, row, rowBytes);
  }
  return out;
}

// Each step's result is stored rather than acted on, except that a failed open skips everything up
// to and including the dispose, leaving those fields at their defaults.
ImportRun RunImport(const host::PluginLibrary& plugin, const std::string& path,
                    std::optional<std::uint32_t> pixelFormat,
                    Kavo::testing::ShortReads shortReads) {
  ImportRun run;
  // A baseline, so that frames already alive are not charged to this run. If 5 were alive before
  // and 6 are after an import whose one frame is cached, framesAfterImport is 6 - 5 - 1 - 0 = 0.
  const std::int64_t framesBefore = vexlLiveFrames();
  {
    host::SimulatedHost host;
    host.SetShortReads(shortReads);
    host::OpenedFile opened = host.OpenFile(plugin, path);
    run.openResult = opened.result;
    if (opened.result == 0) {
      run.frameSizeResult =
          host.GetFrameSize(plugin, opened.record, &run.reportedWidth, &run.reportedHeight);
      run.pixelFormatResult =
          host.GetPixelFormat(plugin, opened.record, 0, &run.reportedPixelFormat);
      // The fallback needs the format query to have run first; if that query stored nothing, the
      // import asks for 0.
      run.requestedPixelFormat = pixelFormat.value_or(run.reportedPixelFormat);
      const host::ImportedFrame imported =
          host.ImportFrame(plugin, opened.fileSlot, opened.record, run.requestedPixelFormat);
      run.importResult = imported.result;
      if (imported.result == 0 && imported.frame != nullptr) {
        run.haveFrame = true;
        run.frameWidth = static_cast<std::uint32_t>(vexlGetWidth(imported.frame));
        run.frameHeight = static_cast<std::uint32_t>(vexlGetHeight(imported.frame));
        run.framePixelFormat = vexlGetPixelFormat(imported.frame);
        // The pixels are copied out now, while the host still keeps the frame; ClearCache comes
        // later.
        run.pixels = FramePixelsTopFirst(imported.frame);
      }
      run.cachedOutputFrame = imported.result == 0 && host.cache().size() == 1 &&
                              host.cache()[0].frame == imported.frame;
      // The band frame is gone; what is left is the output frame, kept by the host either in
      // its cache or as the frame of a failed import.
      run.framesAfterImport = vexlLiveFrames() - framesBefore -
                              static_cast<std::int64_t>(host.cache().size()) -
                              static_cast<std::int64_t>(host.uncachedFrames().size());
      // Runs after a failed import too, because the open succeeded and its record still has to be
      // released.
      run.disposeResult = host.DisposeFile(plugin, &opened.fileSlot, opened.record);
    }
    // Read after the dispose but before the cache is cleared, and also when the open failed, so
    // handles left by a failed open are counted.
    run.handlesAfterDispose = host.LiveHandles();
    run.badDisposals = host.BadDisposals();
    host.ClearCache();
    run.framesAfterClear = vexlLiveFrames() - framesBefore;
  }
  return run;
}

std::unique_ptr<host::PluginLibrary> LoadBuiltPlugin(std::string* error) {
  return host::PluginLibrary::Load(host::DefaultPluginPath(), error);
}

}  // namespace corvelle::oracle
