// The simulated host: loads an importer plug-in and drives it through xImportEntry exactly as the
// video application does, with every parameter block laid out byte for byte.
//
// It owns HostParams, the callback directory, the memory and utility callbacks, the basic suite
// and the two frame suites ("Quorvane Vexl Creator 2 Suite" v3, "Quorvane Vexl Cache Suite" v6).
// It counts live memory handles and frames, keeps the frames handed to its cache, and injects
// faults on request. A plug-in caches the frame suites for the life of its process, so the suites
// are process-wide and route to the host that is active (the most recently constructed one that
// is still alive); use one SimulatedHost at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corvelle_host/host_layout.h"
#include "pictura/pictura.h"

namespace corvelle::host {

using Handle = void**;
using EntryFn = std::int32_t (*)(std::uint32_t selector, void* host, std::int64_t param1,
                                 std::int64_t param2);

// A plug-in library loaded by path (dlopen / LoadLibraryW); unloaded on destruction.
class PluginLibrary {
 public:
  // Null with a message in *error when the library cannot be loaded or has no xImportEntry.
  static std::unique_ptr<PluginLibrary> Load(const std::string& utf8Path, std::string* error);
  // Loads a private copy of the library (copied to a temporary file), so that its process-wide
  // state starts empty whatever other copies have done.
  static std::unique_ptr<PluginLibrary> LoadFreshCopy(const std::string& utf8Path,
                                                      std::string* error);
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  EntryFn entry() const { return entry_; }
  const std::string& path() const { return path_; }

 private:
  PluginLibrary() = default;
  void* module_ = nullptr;
  EntryFn entry_ = nullptr;
  std::string path_;
  std::string copyPath_;  // removed on destruction when not empty
};

// The default plug-in path: the library built beside the running executable
// (libcorvelle.so / corvelle.dll).
std::string DefaultPluginPath();
// The running executable's folder (UTF-8).
std::string ExecutableDirectory();

// A frame the plug-in handed to the cache.
struct CachedFrame {
  std::uint32_t hostIdentifier;
  VexlFrame* frame;
};

// Results of the per-file selectors, as the host sees them.
struct OpenedFile {
  std::int32_t result = -1;
  std::uint64_t fileSlot = 0;  // the file-object slot after the call (0: never written)
  Handle record = nullptr;     // recordHandle after the call
};

struct ImageInfo {
  std::int32_t result = -1;
  std::vector<std::uint8_t> block;  // the whole record after the call (canary-filled before)
  std::uint32_t frameWidth() const;
  std::uint32_t frameHeight() const;
  std::uint16_t depth() const;
  std::uint8_t alphaKind() const;
};

struct ImportedFrame {
  std::int32_t result = -1;
  VexlFrame* frame = nullptr;  // the output frame slot after the call (owned by the host)
};

class SimulatedHost {
 public:
  SimulatedHost();
  ~SimulatedHost();  // disposes of cached frames and frames still held
  SimulatedHost(const SimulatedHost&) = delete;
  SimulatedHost& operator=(const SimulatedHost&) = delete;

  // Calls the plug-in with this host's HostParams.
  std::int32_t Call(const PluginLibrary& plugin, std::uint32_t selector, std::int64_t param1,
                    std::int64_t param2);
  void* hostParams() { return hostParams_.data(); }
  const void* memoryCallbacks() const { return memory_.data(); }

  // Memory handles (through the memory callbacks).
  Handle AllocateHandle(std::size_t byteCount);  // counts like the plug-in's allocations
  void DisposeHandle(Handle handle);
  std::int64_t LiveHandles() const;
  std::int64_t HandleAllocations() const;  // allocations attempted so far
  std::size_t HandleSize(Handle handle) const;  // 0 for an unknown handle

  // Fault injection. n = 1 fails the next attempt, 0 never; each failure happens once.
  void FailNthAllocation(std::int64_t n);
  void SetOfferBasicSuite(bool offer);
  // The Nth frame creation returns `result` (and creates nothing); `nullFrame` makes it return
  // 0 with a null frame instead.
  void FailNthFrameCreation(std::int64_t n, std::int32_t result = -1, bool nullFrame = false);
  std::int64_t FrameCreations() const;  // attempted so far
  // Frame suites acquired so far through the basic suite (by name and version).
  std::int64_t SuiteAcquisitions() const;

  // The frame cache.
  const std::vector<CachedFrame>& cache() const { return cache_; }
  void ClearCache();  // disposes of the cached frames
  // Frames the host owns that the plug-in created for it and did not cache (output frames of
  // failed imports); disposed of by ClearCache too.
  std::int64_t LiveFrames() const;  // every frame alive in the process (pictura's count)

  // The selectors, laid out as the video application lays them out. Each record is filled with
  // kCanary before the call so that tests can see which bytes the plug-in wrote.
  std::int32_t GetFormat(const PluginLibrary& plugin, std::int64_t index,
                         std::vector<std::uint8_t>* record);
  OpenedFile OpenFile(const PluginLibrary& plugin, const std::u16string& path,
                      Handle recordHandle = nullptr, std::int32_t accessMode = 0,
                      std::uint32_t hostIdentifier = 0x484F5354);
  std::int32_t CloseFile(const PluginLibrary& plugin, std::uint64_t* fileSlot);
  std::int32_t DisposeFile(const PluginLibrary& plugin, std::uint64_t* fileSlot, Handle record);
  ImageInfo GetImageInfo(const PluginLibrary& plugin, Handle record);
  std::int32_t GetFrameSize(const PluginLibrary& plugin, Handle record, std::uint32_t* width,
                            std::uint32_t* height);
  std::int32_t GetPixelFormat(const PluginLibrary& plugin, Handle record, std::int64_t index,
                              std::uint32_t* pixelFormat);
  // The description text as written into a 256-byte buffer (up to its first 0).
  std::int32_t GetDescription(const PluginLibrary& plugin, Handle record, std::string* text);
  ImportedFrame ImportFrame(const PluginLibrary& plugin, std::uint64_t fileSlot, Handle record,
                            std::uint32_t pixelFormat);

  // Called by the process-wide suites and callbacks.
  Handle OnAllocate(std::size_t byteCount);
  void OnDispose(Handle handle);
  std::int32_t OnAcquireSuite(const char* name, std::int32_t version, const void** suite);
  std::int32_t OnCreateFrame(VexlFrame** slot, std::int32_t width, std::int32_t height,
                             std::uint32_t pixelFormat);
  void OnCacheFrame(std::uint32_t hostIdentifier, VexlFrame* frame);
  bool offersBasicSuite() const { return offerBasicSuite_; }
  static SimulatedHost* Active();

 private:
  struct HandleInfo;
  std::vector<std::uint8_t> hostParams_;
  std::vector<std::uint8_t> directory_;
  std::vector<std::uint8_t> memory_;
  std::vector<std::uint8_t> utility_;
  std::vector<HandleInfo*> handles_;
  std::int64_t handleAllocations_ = 0;
  std::int64_t failAllocationAt_ = 0;
  bool offerBasicSuite_ = true;
  std::int64_t frameCreations_ = 0;
  std::int64_t failFrameAt_ = 0;
  std::int32_t failFrameResult_ = -1;
  bool failFrameNull_ = false;
  std::int64_t suiteAcquisitions_ = 0;
  std::vector<CachedFrame> cache_;
  std::vector<VexlFrame*> uncachedFrames_;
  SimulatedHost* previous_ = nullptr;
};

}  // namespace corvelle::host
