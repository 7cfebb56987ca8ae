// The benchmark's peers that deliver the host's frame without the plug-in: a libtiff strip
// importer, and libavcodec's TIFF decoder with libswscale (when the build found them).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host_cycle.h"

namespace corvelle::bench {

// The best libtiff-based importer: TIFFOpen; a cleared host frame of `pixelFormat` ("bgra", or
// "Bgra" for 16-bit files); every strip through TIFFReadEncodedStrip into one strip buffer and
// each of its rows converted straight into its place in the frame; TIFFClose; the frame
// dropped as the host drops it. With `picture` / `frameBytes` the frame is read back first.
bool LibtiffStripCycle(const std::string& path, std::uint32_t pixelFormat, std::string* error,
                       Picture* picture = nullptr, std::vector<std::uint8_t>* frameBytes = nullptr);

// libavcodec's TIFF decoder (one thread) and libswscale, as a video tool reads a still: the
// whole file read into a packet, decoded, and scaled (at the same size) to BGRA or, for
// 16-bit files, BGRA64 (0 to 65535) straight into a cleared frame of the host's size, rows
// bottom-up; the frame is dropped at the end. The decoder and the scaler stay open from cycle
// to cycle, as they do in a tool reading a sequence.
class AvcodecPeer {
 public:
  // Null when the benchmark was built without libavcodec (*error says so).
  static std::unique_ptr<AvcodecPeer> Create(std::string* error);
  virtual ~AvcodecPeer() = default;
  // `sixteenBit` asks for BGRA64. With `picture` the frame is read back first.
  virtual bool Run(const std::string& path, bool sixteenBit, std::string* error,
                   Picture* picture = nullptr) = 0;
  // The versions of the libraries in use, for the report.
  virtual std::string Versions() const = 0;
};

}  // namespace corvelle::bench
