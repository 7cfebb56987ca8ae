// KavoFoundation stand-in: the host's file object, module object, allocator and string helper.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lunetta/lunetta.h"

#if defined(_WIN32)
#if defined(KAVO_BUILD)
#define KAVO_API __declspec(dllexport)
#else
#define KAVO_API __declspec(dllimport)
#endif
#else
#define KAVO_API __attribute__((visibility("default")))
#endif

namespace Kavo {

// Blocks of the foundation library's own heap (the module object's count cell comes from here).
class KAVO_API Allocator {
 public:
  static void* Allocate(std::size_t byteCount);
  static void Dispose(void* block, std::size_t byteCount);
  static std::int64_t LiveBlocks();
  // Dispose calls whose byte count differed from the one the block was allocated with.
  static std::int64_t MismatchedDisposals();
};

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
KAVO_API std::string MakeStdString(const Lunetta::UTF16String& text);

// A file on disk. 16 bytes; the caller allocates and constructs it, then calls Create.
class KAVO_API File {
 public:
  File();
  ~File();  // closes the file if it is still open
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // access: bit 0 read, bit 1 write (1 read, 3 read/write; without either bit the open fails).
  // share: the same bits, what other openers may do (enforced on Windows only). disposition 8:
  // open an existing file only, the one disposition there is; any other fails. attributes 1:
  // normal file. `flag` true asks for unbuffered access (ignored here). A path with a 0 unit
  // inside or naming a directory fails. A file object that is open is closed first. Below 0 on
  // failure.
  std::int32_t Create(const Lunetta::UTF16String& path, std::uint32_t access, std::uint32_t share,
                      std::uint32_t disposition, std::uint32_t attributes, bool flag);
  // Reads up to byteCount bytes at the read position; *bytesRead says how many were delivered.
  // 0 when all were delivered; -1 on an error. A read cut short by the end of the file gives -1
  // by default and 0 under testing::ShortReads::kSucceed (the two conventions a host's file
  // object may follow).
  std::int32_t Read(void* buffer, std::uint32_t byteCount, std::uint32_t* bytesRead);
  // moveMethod 0: from the start, 1: from the current position, 2: from the end. 0 on success,
  // also past the end (a later Read then delivers nothing); below 0 on failure (a negative
  // resulting position, an unknown method, a closed file), leaving the position as it was.
  std::int32_t SetFilePointer(std::int64_t offset, std::int32_t moveMethod);
  // The file's size in bytes; 0 for a closed file.
  std::uint64_t SizeOnDisk();
  void Close();

  static constexpr std::int32_t kOk = 0;
  static constexpr std::int32_t kFailed = -1;

 private:
  std::intptr_t handle_;  // file descriptor or HANDLE; -1 when closed
  std::uint32_t access_;
  [[maybe_unused]] std::uint32_t reserved_;  // keeps the object at the host's 16 bytes
};
static_assert(sizeof(File) == 16, "the host's file object is 16 bytes");

class Module;

// Shared-ownership pointer to the module object: the count cell (from Allocator) and the object.
struct ModuleRef {
  std::int32_t* countCell;
  Module* object;
};
static_assert(sizeof(ModuleRef) == 2 * sizeof(void*), "two words");

// The loaded plug-in library as the foundation library sees it: gives access to its resources.
class KAVO_API Module {
 public:
  // Creates the module object of the library `instance` (an HMODULE on Windows; on Linux any
  // address inside the library) and stores it with a new count cell of 1 in `moduleObject`.
  // The cell is a 4-byte block of Allocator (its owner returns it with Dispose(cell, 4)); the
  // object goes with operation 0. What `moduleObject` held before is overwritten, not released;
  // without memory it is left empty. Throws nothing: it runs while the library loads.
  // Resources are looked up on first use: in the PE resources of the library on Windows, else in
  // the resource section of the library's file (found from `instance`).
  static void Create(void* instance, ModuleRef* moduleObject);
  static std::int64_t LiveObjects();

  // Operation 0: deleting destructor; flags bit 0 frees the object's memory.
  virtual void Destroy(std::int32_t flags);
  // Operation 1: the library's instance value.
  virtual void* Instance() const;
  // Operation 2: the library's file path (UTF-8), "" when unknown.
  virtual const char* FilePath() const;
  // Operation 3: loads resource `id` of the named type `type` (UTF-16, 0-terminated); the data
  // and its size in *size, or null (size 0) when there is no such resource.
  virtual const void* LoadResource(std::int32_t id, const char16_t* type, std::int32_t* size);
  // Operation 4: whether the resource exists, without loading it.
  virtual bool HasResource(std::int32_t id, const char16_t* type) const;
  // Operation 5: resources loaded and not yet released.
  virtual std::int32_t LoadedResources() const;
  // Operation 6: releases data returned by LoadResource.
  virtual void ReleaseResource(const void* data);

 protected:
  Module(void* instance, std::string path);
  ~Module();

 private:
  void* instance_;
  std::string path_;
  bool sectionRead_ = false;           // Linux: whether section_ has been read from the file
  std::vector<std::uint8_t> section_;  // Linux: the library file's resource section
  std::vector<const void*> loaded_;    // data handed out by LoadResource and not yet released
};

// One resource of a library file.
struct ResourceData {
  std::string type;  // the type name, e.g. "TEXT" (numbered types as "#" and the number)
  std::int32_t id;
  std::vector<std::uint8_t> bytes;
};

// Reads the resources of the library file at `utf8Path` without loading or running it: on Windows
// from its PE resources, elsewhere from the resource section of its ELF file. Types with names
// come back with their names, ordered by type and id. An empty list with a message in *error
// (when given) when the file cannot be read or is not a library; a library without resources
// gives an empty list and an empty *error.
KAVO_API std::vector<ResourceData> ScanLibraryResources(const std::string& utf8Path,
                                                        std::string* error);

namespace testing {
// How File::Read reports a read that the end of the file cut short, with the count delivered in
// *bytesRead either way: kFail returns -1 (the default), kSucceed returns 0, as file objects
// that report success with the short count at the end of a file do. Errors other than the end
// of the file return -1 under both. Process-wide, for every File.
enum class ShortReads : std::int32_t { kFail = 0, kSucceed = 1 };
KAVO_API void SetShortReads(ShortReads convention);
KAVO_API ShortReads GetShortReads();

// Fault injection for the simulated host: fail the Nth Read or SetFilePointer from now on
// (1 = the next one), 0 = never. Counts every call on every File.
KAVO_API void FailNthRead(std::int64_t n);
KAVO_API void FailNthSeek(std::int64_t n);
// The Nth Read from now on (1 = the next one; 0 = never) delivers only the first half of what
// it asks for (rounded down), as if the file ended there, and reports it as the ShortReads
// convention says. Counts with FailNthRead; a read chosen for both fails.
KAVO_API void CutNthRead(std::int64_t n);
// Calls made so far, and files open now.
KAVO_API std::int64_t ReadCalls();
KAVO_API std::int64_t SeekCalls();
KAVO_API std::int64_t OpenFiles();
// The values of the most recent File::Create call (all zero before the first), and how many
// Create calls were made, so a test can check what a caller asked for.
struct CreateCall {
  std::uint32_t access;
  std::uint32_t share;
  std::uint32_t disposition;
  std::uint32_t attributes;
  bool flag;
};
KAVO_API CreateCall LastCreate();
KAVO_API std::int64_t CreateCalls();
}  // namespace testing

}  // namespace Kavo
