// One run of the simulated host over a plug-in: loading, registration and the per-file cycle.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvelle_host/simulated_host.h"

namespace corvelle::cli {

// A file type the plug-in registered through selector 14.
struct RegisteredFormat {
  std::uint32_t fileType = 0;
  std::string name;
  std::string shortName;
  std::vector<std::string> extensions;
};

// What the host learned about one file, in the order it asks (39, 45, 27, 37, 12, then 47).
struct FileReport {
  std::string file;  // as named by the user (UTF-8)
  std::int32_t openResult = -1;
  bool opened() const { return openResult == 0; }
  // The answers below are meaningful only when the file opened.
  std::int32_t frameSizeResult = -1;
  std::uint32_t frameWidth = 0;
  std::uint32_t frameHeight = 0;
  std::int32_t pixelFormatResult = -1;
  std::uint32_t pixelFormat = 0;
  std::int32_t imageInfoResult = -1;
  std::uint16_t depth = 0;
  std::uint8_t alphaKind = 0;
  std::int32_t descriptionResult = -1;
  std::string description;
  // Set when the frame was imported (selector 47 was called).
  std::optional<std::int32_t> importResult;
  std::uint32_t importFormat = 0;  // the pixel format the host asked for
  VexlFrame* frame = nullptr;      // the output frame (the host's) when the import succeeded
  double ms = 0;                   // the whole cycle, open to dispose
};

// The host's view of the file: the open result, else the import result when there was one.
std::int32_t FinalResult(const FileReport& report);

// How one file is taken through the host.
struct CycleOptions {
  bool import = false;
  // The pixel format put into the frame request; the plug-in's answer to selector 27 when empty.
  std::optional<std::uint32_t> format;
};

class HostSession {
 public:
  // Loads the plug-in and asks it for its formats (selector 14 from index 0 until it answers
  // kImportNoMoreIndices). Null with a message when the library cannot be loaded or registers
  // no format.
  static std::unique_ptr<HostSession> Start(const std::string& pluginPath, std::string* error);
  // The same with a plug-in linked into the program (PluginLibrary::FromEntry, for tests); the
  // session sends it selector 1 at the end, as PluginLibrary does for the libraries it loads.
  static std::unique_ptr<HostSession> StartLinked(std::unique_ptr<host::PluginLibrary> plugin,
                                                  std::string* error);
  // Selector 1, then the library is unloaded.
  ~HostSession();
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  const std::vector<RegisteredFormat>& formats() const { return formats_; }
  const std::string& pluginPath() const { return plugin_->path(); }

  // Opens the file (39), asks 45, 27, 37 and 12, imports (47) when asked to, and disposes of the
  // file and its record (9). The imported frame stays valid until ReleaseFrames().
  FileReport Run(const std::string& file, const CycleOptions& options);

  // The bench cycle 39, 45, 27, 47, 9: the import's result (or the open's when it failed) and
  // the time it took. Releases the frame afterwards, outside the time measured.
  std::int32_t TimedCycle(const std::string& file, double* ms);

  // Disposes of the frames the plug-in handed to the host.
  void ReleaseFrames() { host_.ClearCache(); }
  host::SimulatedHost& host() { return host_; }

 private:
  HostSession() = default;
  static std::unique_ptr<HostSession> Start(std::unique_ptr<host::PluginLibrary> plugin,
                                            bool sendShutdown, std::string* error);
  bool sendShutdown_ = false;
  // The host outlives the plug-in, so the library's last call still finds its HostParams.
  host::SimulatedHost host_;
  std::unique_ptr<host::PluginLibrary> plugin_;
  std::vector<RegisteredFormat> formats_;
};

// "bgra" / "Bgra": a four-character code held as a little-endian value, its first character in
// the low byte. Characters outside printable ASCII come out as '?'.
std::string PixelFormatText(std::uint32_t code);
// "TIFF" for 0x54494646: a type code read most significant byte first.
std::string TypeCodeText(std::uint32_t code);

}  // namespace corvelle::cli
