// The simulated host: loads an importer plug-in and drives it through xImportEntry exactly as the
// video application does, with every parameter block laid out byte for byte.
//
// It owns HostParams, the callback directory, the memory and utility callbacks, the basic suite
// and the two frame suites ("Quorvane Vexl Creator 2 Suite" v3, "Quorvane Vexl Cache Suite" v6).
// It counts live memory handles and frames, keeps the frames handed to its cache, and injects
// faults on request. A plug-in caches the frame suites for the life of its process, so the suites
// are process-wide and route to the host that is active on the calling thread: during Call (and
// the selector helpers) the calling host, otherwise the most recently constructed one of that
// thread that is still alive. Hosts on different threads thus drive one plug-in at once; one
// host is used by one thread at a time. Since the
// plug-in acquires the suites once per process, SetOfferBasicSuite(false) only shows with a
// plug-in that has not imported yet (PluginLibrary::LoadFreshCopy).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corvelle_host/host_layout.h"
#include "kavo/kavo.h"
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
  // A plug-in linked into this program: `entry` is called directly and nothing is loaded or
  // unloaded (unit tests, fuzzers). `name` is what path() reports.
  static std::unique_ptr<PluginLibrary> FromEntry(EntryFn entry, std::string name);
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  EntryFn entry() const { return entry_; }
  const std::string& path() const { return path_; }  // the path asked for
  // The file actually loaded: the private copy for LoadFreshCopy, else path().
  const std::string& loadedPath() const { return copyPath_.empty() ? path_ : copyPath_; }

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

// A frame the plug-in handed to the cache, with the other arguments of the cache call.
struct CachedFrame {
  std::uint32_t hostIdentifier;
  VexlFrame* frame;
  std::int32_t a = 0;
  std::int32_t b = 0;
  std::int64_t c = 0;
  std::int32_t d = 0;
};

// One call of the creator suite's frame creation function, as the plug-in made it.
struct FrameCreationCall {
  std::int32_t kind = 0;
  std::uint32_t pixelFormat = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool flag = false;
  std::int32_t a = 0;
  std::int32_t b = 0;
  std::int32_t c = 0;
  std::int32_t result = 0;
  VexlFrame* frame = nullptr;  // what the call stored in the slot (null when nothing or null)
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
  // The process-wide memory callbacks table (allocate at 32, dispose at 56).
  const void* memoryCallbacks() const;

  // New blocks are filled with this, so a plug-in that relies on cleared memory is caught.
  static constexpr std::uint8_t kNewBlockFill = 0xBD;
  // Larger requests get no handle, as a real host would run out of memory long before.
  static constexpr std::size_t kMaxHandleBytes = std::size_t{1} << 30;
  // Frames whose pixel memory would be larger are not created (the creation function fails
  // with -1), as a real host would run out of memory; SetMaxFrameBytes changes the limit
  // (fuzzers keep it small so that a huge but valid header cannot exhaust the machine).
  static constexpr std::size_t kMaxFrameBytes = std::size_t{1} << 30;
  void SetMaxFrameBytes(std::size_t byteCount) { maxFrameBytes_ = byteCount; }

  // Memory handles (through the memory callbacks).
  Handle AllocateHandle(std::size_t byteCount);  // counts like the plug-in's allocations
  void DisposeHandle(Handle handle);
  std::int64_t LiveHandles() const;
  std::int64_t HandleAllocations() const;       // allocations attempted so far
  std::size_t HandleSize(Handle handle) const;  // 0 for an unknown handle
  // Disposals of a handle this host does not hold (freed twice, foreign, garbage); ignored.
  std::int64_t BadDisposals() const { return badDisposals_; }

  // How the file object reports a read that the end of the file cuts short while this host
  // calls the plug-in: -1 (kFail, the default) or success with the short count (kSucceed).
  // Set for the length of each Call and put back afterwards, so hosts of either convention can
  // live side by side.
  void SetShortReads(Kavo::testing::ShortReads convention) { shortReads_ = convention; }
  Kavo::testing::ShortReads shortReads() const { return shortReads_; }

  // Fault injection. n = 1 fails the next attempt, 0 never; each failure happens once.
  void FailNthAllocation(std::int64_t n);
  void SetOfferBasicSuite(bool offer);
  // The Nth frame creation returns `result` (and creates nothing); `nullFrame` makes it return
  // 0 with a null frame instead.
  void FailNthFrameCreation(std::int64_t n, std::int32_t result = -1, bool nullFrame = false);
  std::int64_t FrameCreations() const;  // attempted so far
  // Every call of the creator suite's function, in order.
  const std::vector<FrameCreationCall>& frameCreationCalls() const { return creationCalls_; }
  // Frame suites acquired so far through the basic suite (by name and version).
  std::int64_t SuiteAcquisitions() const;

  // The frame cache.
  const std::vector<CachedFrame>& cache() const { return cache_; }
  void ClearCache();  // disposes of the cached frames
  // Frames the host owns that the plug-in created for it and did not cache (output frames of
  // failed imports); disposed of by ClearCache too.
  const std::vector<VexlFrame*>& uncachedFrames() const { return uncachedFrames_; }
  std::int64_t LiveFrames() const;  // every frame alive in the process (pictura's count)

  // The selectors, laid out as the video application lays them out. Each record is filled with
  // kCanary before the call so that tests can see which bytes the plug-in wrote.
  std::int32_t GetFormat(const PluginLibrary& plugin, std::int64_t index,
                         std::vector<std::uint8_t>* record);
  OpenedFile OpenFile(const PluginLibrary& plugin, const std::u16string& path,
                      Handle recordHandle = nullptr, std::int32_t accessMode = 0,
                      std::uint32_t hostIdentifier = 0x484F5354);
  // The same with a UTF-8 path, converted to UTF-16 for the record (bytes that are not UTF-8
  // become U+FFFD).
  OpenedFile OpenFile(const PluginLibrary& plugin, const std::string& utf8Path,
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

  // The record of the last selector helper call above, all its bytes as the plug-in left them
  // (the open, image-info, frame-size, pixel-format, description, format or frame request
  // record; empty after CloseFile and DisposeFile, which pass none). Each record is a heap block
  // of exactly its size, so a write past its end is caught by AddressSanitizer.
  const std::vector<std::uint8_t>& lastRecord() const { return lastRecord_; }
  // The 256-byte text buffer of the last GetDescription, all of it, and the frame-format record
  // of the last ImportFrame (both canary-filled before the call).
  const std::vector<std::uint8_t>& lastTextBuffer() const { return lastTextBuffer_; }
  const std::vector<std::uint8_t>& lastFrameFormat() const { return lastFrameFormat_; }

  // Called by the process-wide suites and callbacks.
  Handle OnAllocate(std::size_t byteCount);
  void OnDispose(Handle handle);
  std::int32_t OnAcquireSuite(const char* name, std::int32_t version, const void** suite);
  std::int32_t OnCreateFrame(VexlFrame** slot, std::int32_t width, std::int32_t height,
                             std::uint32_t pixelFormat);
  // The creator suite's whole call: recorded in frameCreationCalls(), then as OnCreateFrame.
  std::int32_t OnCreateFrameCall(void** slot, std::int32_t kind, std::uint32_t pixelFormat,
                                 std::int32_t width, std::int32_t height, bool flag, std::int32_t a,
                                 std::int32_t b, std::int32_t c);
  void OnCacheFrame(std::uint32_t hostIdentifier, VexlFrame* frame);
  // The cache suite's whole call; 0, or -1 for a null frame (not kept).
  std::int32_t OnCacheFrame(const CachedFrame& entry);
  bool offersBasicSuite() const { return offerBasicSuite_; }
  static SimulatedHost* Active();  // null when no host of this thread is alive

 private:
  struct HandleInfo;
  struct Creation {
    std::int32_t result;
    bool store;  // whether the slot receives `frame`
    VexlFrame* frame;
  };
  Creation Create(std::int32_t width, std::int32_t height, std::uint32_t pixelFormat);
  HandleInfo* Find(Handle handle) const;
  void KeepOutputFrame(VexlFrame* frame);

  // HostParams and the callback directory belong to this host; the tables they lead to are
  // process-wide (a plug-in may keep what it got from them).
  std::vector<std::uint8_t> hostParams_;
  std::vector<std::uint8_t> directory_;
  std::vector<HandleInfo*> handles_;
  std::int64_t badDisposals_ = 0;
  std::int64_t handleAllocations_ = 0;
  std::int64_t failAllocationAt_ = 0;
  bool offerBasicSuite_ = true;
  Kavo::testing::ShortReads shortReads_ = Kavo::testing::ShortReads::kFail;
  std::int64_t frameCreations_ = 0;
  std::int64_t failFrameAt_ = 0;
  std::int32_t failFrameResult_ = -1;
  bool failFrameNull_ = false;
  std::int64_t suiteAcquisitions_ = 0;
  std::vector<FrameCreationCall> creationCalls_;
  std::vector<CachedFrame> cache_;
  std::vector<VexlFrame*> uncachedFrames_;
  std::size_t maxFrameBytes_ = kMaxFrameBytes;
  std::vector<std::uint8_t> lastRecord_;
  std::vector<std::uint8_t> lastTextBuffer_;
  std::vector<std::uint8_t> lastFrameFormat_;
  SimulatedHost* previous_ = nullptr;
};

}  // namespace corvelle::host
