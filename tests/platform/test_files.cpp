// Helpers of the platform tests.
#include "test_files.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace platform_test {

// Gives the platform tests a folder of their own to write files into, their paths in the encodings
// the tested calls take, and a library that stays loaded as long as its object lives. A test
// writes bytes through TempDir and passes on the returned path, converted by Utf16Path or
// Utf8Path. File names arrive as UTF-8 and go through std::u8string, since std::filesystem on
// Windows would read a plain std::string in the narrow code page.
TempDir::TempDir() {
  // The counter keeps two folders made within one clock tick apart, across threads too because it
  // is atomic.
  static std::atomic<int> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  path_ = std::filesystem::temp_directory_path() /
          ("corvelle-platform-" + std::to_string(stamp) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // With an error code, remove_all does not throw on a failed deletion, which in a destructor
  // would end the program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::Write(const std::string& name, const std::string& bytes) const {
  const std::u8string utf8Name(name.begin(), name.end());
  const std::filesystem::path file = path_ / std::filesystem::path(utf8Name);
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return file;
}

Lunetta::UTF16String Utf16Path(const std::filesystem::path& path) {
  const std::u16string units = path.u16string();
  return Lunetta::UTF16String(units.data(), units.size());
}

std::string Utf8Path(const std::filesystem::path& path) {
  const std::u8string units = path.u8string();
  return std::string(units.begin(), units.end());
}

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

#if defined(_WIN32)

LoadedLibrary::LoadedLibrary(const std::string& utf8Path) {
  const std::u8string units(utf8Path.begin(), utf8Path.end());
  handle_ = ::LoadLibraryW(std::filesystem::path(units).c_str());
}

LoadedLibrary::~LoadedLibrary() {
  if (handle_ != nullptr) ::FreeLibrary(static_cast<HMODULE>(handle_));
}

void* LoadedLibrary::instance() const { return handle_; }

#else

LoadedLibrary::LoadedLibrary(const std::string& utf8Path) {
  handle_ = ::dlopen(utf8Path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

LoadedLibrary::~LoadedLibrary() {
  if (handle_ != nullptr) ::dlclose(handle_);
}

void* LoadedLibrary::instance() const {
  if (handle_ == nullptr) return nullptr;
  using Anchor = const void* (*)();
  // A dlopen handle need not be an address inside the library, so the library's own exported
  // function is asked for one.
  auto anchor = reinterpret_cast<Anchor>(::dlsym(handle_, "platform_fixture_anchor"));
  return anchor != nullptr ? const_cast<void*>(anchor()) : nullptr;
}

#endif

}  // namespace platform_test
