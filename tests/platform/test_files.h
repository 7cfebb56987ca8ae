// Helpers of the platform tests: a temporary folder, files written into it, UTF-16 paths, and
// loading a test library.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "lunetta/lunetta.h"

namespace platform_test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes `bytes` to the file `name` (UTF-8) in the folder and returns its path.
  std::filesystem::path Write(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

// The path as the host passes it to Kavo::File::Create.
Lunetta::UTF16String Utf16Path(const std::filesystem::path& path);
// The path as UTF-8, as ScanLibraryResources takes it.
std::string Utf8Path(const std::filesystem::path& path);

std::string ReadBytes(const std::filesystem::path& path);

// A library loaded for the length of a test (dlopen / LoadLibraryW).
class LoadedLibrary {
 public:
  explicit LoadedLibrary(const std::string& utf8Path);
  ~LoadedLibrary();
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;
  bool loaded() const { return handle_ != nullptr; }
  // What Kavo::Module::Create takes for this library: the HMODULE on Windows, elsewhere an
  // address inside the library.
  void* instance() const;

 private:
  void* handle_ = nullptr;
};

}  // namespace platform_test
