// One file's import cycle, the way each side of the benchmark does it: Corvelle through the
// simulated host, and libtiff's RGBA reader.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corvelle_host/simulated_host.h"

namespace corvelle::bench {

// A decoded image, top row first, four channels a pixel, with the channel values scaled to
// 0 to 255 (Corvelle's "Bgra" range 0 to 32768 is scaled down), in the order red, green, blue,
// alpha. Used only to check that both sides decode the same picture.
struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// The plug-in built beside the running program, driven by one simulated host.
class CorvelleCycle {
 public:
  // Null with a message in *error when the plug-in cannot be loaded.
  static std::unique_ptr<CorvelleCycle> Create(std::string* error);

  // Selectors 39 (open), 45 (frame size), 27 (pixel format), 47 (import, in the pixel format
  // that 27 answered), 9 (close and drop the record), then the host drops the cached frame.
  // False with a message when any selector does not return kImportOk. With `picture`, the
  // output frame is read back into it before it is dropped.
  bool Run(const std::string& path, std::string* error, Picture* picture = nullptr);

  // Pixels of the last successful import and its pixel format.
  std::uint64_t lastPixels() const { return lastPixels_; }
  std::uint32_t lastPixelFormat() const { return lastPixelFormat_; }

 private:
  CorvelleCycle() = default;
  std::unique_ptr<host::PluginLibrary> plugin_;
  std::unique_ptr<host::SimulatedHost> host_;
  std::uint64_t lastPixels_ = 0;
  std::uint32_t lastPixelFormat_ = 0;
};

// TIFFOpen, TIFFReadRGBAImageOriented (top-left) into a newly allocated raster, TIFFClose.
// The raster is allocated for every call as the host creates a new frame for every import.
bool LibtiffCycle(const std::string& path, std::string* error, Picture* picture = nullptr);

// Compares the two decodes: same size, every channel within `tolerance` (the two round 16-bit
// samples to 8 bits differently). Empty when they agree, else a description of the first
// difference.
std::string ComparePictures(const Picture& corvelle, const Picture& libtiff, int tolerance);

// Silences libtiff's warning and error handlers (the benchmark reports failures itself).
void QuietLibtiff();

}  // namespace corvelle::bench
