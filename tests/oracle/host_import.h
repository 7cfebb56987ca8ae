// One file taken through the host's whole cycle with the simulated host: open (39), frame size
// (45), pixel format (27), import (47) and dispose (9), with the frame read back top row first
// and the host's handle and frame accounting checked after each run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvelle_host/simulated_host.h"

namespace corvelle::oracle {

struct ImportRun {
  std::int32_t openResult = -1;
  std::int32_t frameSizeResult = -1;  // -1: not asked (the open failed)
  std::int32_t pixelFormatResult = -1;
  std::uint32_t reportedWidth = 0;  // selector 45
  std::uint32_t reportedHeight = 0;
  std::uint32_t reportedPixelFormat = 0;   // selector 27
  std::uint32_t requestedPixelFormat = 0;  // what the import asked for
  std::int32_t importResult = -1;          // -1: not asked
  std::int32_t disposeResult = -1;
  // The output frame of a successful import, top row first, width * bytes per pixel a row.
  bool haveFrame = false;
  std::uint32_t frameWidth = 0;
  std::uint32_t frameHeight = 0;
  std::uint32_t framePixelFormat = 0;
  std::vector<std::uint8_t> pixels;
  // Accounting.
  bool cachedOutputFrame = false;        // the cache holds exactly the output frame, once
  std::int64_t handlesAfterDispose = 0;  // live memory handles after selector 9
  std::int64_t framesAfterImport = 0;    // frames alive beyond those the host keeps
  std::int64_t framesAfterClear = 0;     // frames alive after the host dropped its own
  std::int64_t badDisposals = 0;
};

// Runs the cycle on `path` with a new simulated host whose file object reports reads cut short
// by the end of the file as `shortReads` says. The import asks for `pixelFormat` when given,
// else for what selector 27 named.
ImportRun RunImport(const host::PluginLibrary& plugin, const std::string& path,
                    std::optional<std::uint32_t> pixelFormat = std::nullopt,
                    Kavo::testing::ShortReads shortReads = Kavo::testing::ShortReads::kFail);

// The host frame's pixels, top row first (a host frame keeps its rows bottom-up).
std::vector<std::uint8_t> FramePixelsTopFirst(VexlFrame* frame);

// Loads the plug-in built beside the running test program; null with a message in *error.
std::unique_ptr<host::PluginLibrary> LoadBuiltPlugin(std::string* error);

}  // namespace corvelle::oracle
