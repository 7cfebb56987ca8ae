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

// One plug-in library, driven by a simulated host of its own.
class CorvelleCycle {
 public:
  // Loads the library at `pluginPath` (the one built beside the running program when empty);
  // with `freshCopy`, a private copy of it, so that a second cycle on the same file gets state
  // of its own. Null with a message in *error when the plug-in cannot be loaded.
  static std::unique_ptr<CorvelleCycle> Create(const std::string& pluginPath, bool freshCopy,
                                               std::string* error);

  // Selectors 39 (open), 45 (frame size), 27 (pixel format), 47 (import, in the pixel format
  // that 27 answered, or the one AskFor set), 9 (close and drop the record), then the host
  // drops the cached frame.
  // False with a message when any selector does not return kImportOk. With `picture`, the
  // output frame is read back into it before it is dropped; with `frameBytes`, its rows
  // (width times bytes per pixel each, in memory order) are copied there.
  bool Run(const std::string& path, std::string* error, Picture* picture = nullptr,
           std::vector<std::uint8_t>* frameBytes = nullptr);

  // The pixel format that Run asks selector 47 for from now on, whatever selector 27 answers;
  // 0: selector 27's answer (the default).
  void AskFor(std::uint32_t pixelFormat) { askFor_ = pixelFormat; }

  // The first `bytes` bytes of the record the plug-in keeps for the file (selector 39, then
  // selector 9). False with a message when either fails.
  bool ReadRecord(const std::string& path, std::size_t bytes, std::vector<std::uint8_t>* record,
                  std::string* error);

  // Pixels of the last successful import and the pixel format it imported in.
  std::uint64_t lastPixels() const { return lastPixels_; }
  std::uint32_t lastPixelFormat() const { return lastPixelFormat_; }
  const host::SimulatedHost& host() const { return *host_; }
  const std::string& pluginPath() const { return plugin_->path(); }

 private:
  CorvelleCycle() = default;
  std::unique_ptr<host::PluginLibrary> plugin_;
  std::unique_ptr<host::SimulatedHost> host_;
  std::uint64_t lastPixels_ = 0;
  std::uint32_t lastPixelFormat_ = 0;
  std::uint32_t askFor_ = 0;
};

// TIFFOpen, TIFFReadRGBAImageOriented (top-left) into a newly allocated raster, TIFFClose.
// The raster is allocated for every call as the host creates a new frame for every import.
bool LibtiffCycle(const std::string& path, std::string* error, Picture* picture = nullptr);

// Reads a host frame (rows bottom-up) into a top-first RGBA picture; `fullScale` is the value of
// a full channel in a frame of 8 bytes a pixel (32768 in "Bgra", 65535 when a peer wrote
// 16-bit BGRA of the full range into it).
void ReadFrame(VexlFrame* frame, Picture* picture, unsigned fullScale = 32768);

// The frame's rows, width times bytes per pixel each, in memory order.
void CopyFrameBytes(VexlFrame* frame, std::vector<std::uint8_t>* bytes);

// Compares the two decodes: same size, every channel within `tolerance` (the two round 16-bit
// samples to 8 bits differently). Empty when they agree, else a description of the first
// difference.
std::string ComparePictures(const Picture& corvelle, const Picture& libtiff, int tolerance);

// Silences libtiff's warning and error handlers (the benchmark reports failures itself).
void QuietLibtiff();

// libtiff's version, as its first line says it ("LIBTIFF, Version 4.5.0").
std::string TIFFVersionLine();

// The heap policy of every side and of the callgrind runs. A video host keeps its frame memory
// in a pool of its own; the simulated host takes every frame from the C heap. With glibc's
// defaults a frame larger than its mmap threshold (32 MiB at most) is mapped afresh for every
// import and pays a page fault for every 4 KiB on first touch, which would charge the 16-bit
// frames (66 MB) but not the 8-bit ones (33 MB, reused from the heap) with several times the
// import itself. So freed memory stays with the process (no mmap'd blocks, no trimming); the
// host still clears every new frame.
void KeepHeapMemory();

}  // namespace corvelle::bench
