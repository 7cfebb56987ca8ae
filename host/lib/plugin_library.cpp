// Loading a plug-in library by path, as the video application does: the operating system's
// loader, then the one export xImportEntry. Selector 1 is sent before unloading.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "corvelle_host/host_layout.h"
#include "corvelle_host/simulated_host.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace corvelle::host {

namespace {

// Turns a plug-in path into a PluginLibrary that holds the module and its entry function, and
// undoes this on destruction. The platform block supplies OpenModule, FindEntry, CloseModule and
// ProcessId in two variants, so the class code below it is the same on both systems. Load does the
// real work; LoadFreshCopy first duplicates the file and then goes through Load, while FromEntry
// bypasses the loader. Paths travel as UTF-8 strings and become native only at the system calls.
// Load failures come back as null, with the text in the caller's error string.
constexpr std::uint32_t kSelectorShutdown = 1;

// Goes through char8_t because a path built from plain char is read in the native narrow encoding,
// which on Windows need not be UTF-8.
std::filesystem::path PathFromUtf8(const std::string& utf8) {
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string PathToUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// Callers may pass a null error when they don't want the text; on success the string is left as it
// was.
void SetError(std::string* error, std::string message) {
  if (error != nullptr) *error = std::move(message);
}

#if defined(_WIN32)

std::wstring WideFromUtf8(const std::string& utf8) {
  if (utf8.empty()) return {};
  // The first call only measures, the second converts. The byte count is passed explicitly, so the
  // result counts no terminator and can size the string directly; a failed conversion gives 0 and
  // thus an empty string.
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) {
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        length);
  }
  return wide;
}

std::string Utf8FromWide(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) {
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length,
                        nullptr, nullptr);
  }
  return utf8;
}

void* OpenModule(const std::string& utf8Path, std::string* error) {
  const std::wstring wide = WideFromUtf8(utf8Path);
  HMODULE module = LoadLibraryW(wide.c_str());
  if (module == nullptr) {
    SetError(error, "cannot load " + utf8Path + " (error " + std::to_string(GetLastError()) + ")");
  }
  return reinterpret_cast<void*>(module);
}

void* FindEntry(void* module) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), "xImportEntry"));
}

void CloseModule(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }

std::uint64_t ProcessId() { return GetCurrentProcessId(); }

#else

void* OpenModule(const std::string& utf8Path, std::string* error) {
  // RTLD_LOCAL: the plug-in's symbols stay its own, as they do in a DLL.
  void* module = dlopen(utf8Path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    // The text is copied into a string at once, since a later dl call may overwrite the loader's
    // buffer.
    const char* text = dlerror();
    std::string reason = text != nullptr ? text : "unknown";
    // The loader's message starts with the file it tried ("/x/y.so: cannot open shared object
    // file"), which the message names already.
    if (const std::size_t colon = reason.find(": "); colon != std::string::npos) {
      const std::string named = reason.substr(0, colon);
      const std::size_t slash = utf8Path.find_last_of('/');
      const std::string base = slash == std::string::npos ? utf8Path : utf8Path.substr(slash + 1);
      // The prefix goes only if it ends in the requested file name. For "/x/y.so" the text
      // "/x/y.so: cannot open" becomes "cannot open", whereas "libdep.so: cannot open" stays
      // whole, because there the name tells which dependency is missing.
      if (!base.empty() && named.size() >= base.size() &&
          named.compare(named.size() - base.size(), base.size(), base) == 0) {
        reason.erase(0, colon + 2);
      }
    }
    SetError(error, "cannot load " + utf8Path + ": " + reason);
  }
  return module;
}

void* FindEntry(void* module) { return dlsym(module, "xImportEntry"); }

void CloseModule(void* module) { dlclose(module); }

std::uint64_t ProcessId() { return static_cast<std::uint64_t>(getpid()); }

#endif

// A name for a private copy of `source` in the temporary folder that no other copy (of this or
// another process) has; the copy is made without overwriting anything.
std::string CopyToFreshFile(const std::filesystem::path& source, std::string* error) {
  // Numbers the copies within this process; the process id in the name keeps processes apart. For
  // libcorvelle.so in process 42 the first name is "libcorvelle-fresh-42-0.so".
  static std::atomic<std::uint64_t> counter{0};
  std::error_code code;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(code);
  if (code) {
    SetError(error, "no temporary folder: " + code.message());
    return {};
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = PathToUtf8(source.stem()) + "-fresh-" + std::to_string(ProcessId()) +
                             "-" + std::to_string(counter.fetch_add(1)) +
                             PathToUtf8(source.extension());
    const std::filesystem::path target = folder / PathFromUtf8(name);
    code.clear();
    if (std::filesystem::copy_file(source, target, std::filesystem::copy_options::none, code)) {
      return PathToUtf8(target);
    }
    // Only a name already taken, say by a file left from an earlier process with the same id, is
    // worth another number. Other errors, such as a missing source, would repeat on each attempt.
    if (code != std::errc::file_exists) {
      SetError(error, "cannot copy " + PathToUtf8(source) + " to " + PathToUtf8(target) + ": " +
                          code.message());
      return {};
    }
  }
  SetError(error, "cannot find a free temporary name for a copy of " + PathToUtf8(source));
  return {};
}

}  // namespace

std::unique_ptr<PluginLibrary> PluginLibrary::Load(const std::string& utf8Path,
                                                   std::string* error) {
  void* module = OpenModule(utf8Path, error);
  if (module == nullptr) return nullptr;
  void* entry = FindEntry(module);
  // Without an entry there is nothing to send selector 1 to, so the module is closed directly and
  // no PluginLibrary is made.
  if (entry == nullptr) {
    SetError(error, utf8Path + " has no xImportEntry");
    CloseModule(module);
    return nullptr;
  }
  // The constructor is private, so std::make_unique cannot be used here.
  std::unique_ptr<PluginLibrary> library(new PluginLibrary());
  library->module_ = module;
  library->entry_ = reinterpret_cast<EntryFn>(entry);
  library->path_ = utf8Path;
  return library;
}

std::unique_ptr<PluginLibrary> PluginLibrary::LoadFreshCopy(const std::string& utf8Path,
                                                            std::string* error) {
  // The system loader hands back the already loaded module when asked for the same file again, so
  // separate static state needs a separate file.
  const std::string copy = CopyToFreshFile(PathFromUtf8(utf8Path), error);
  if (copy.empty()) return nullptr;
  std::unique_ptr<PluginLibrary> library = Load(copy, error);
  if (library == nullptr) {
    // No object exists yet whose destructor would remove the copy, so it is deleted here; the
    // error_code overload keeps a failed removal from throwing.
    std::error_code ignored;
    std::filesystem::remove(PathFromUtf8(copy), ignored);
    return nullptr;
  }
  // Load recorded the copy as the path. Swapping in the requested one keeps path() as the caller
  // knows it, and setting copyPath_ hands the file's removal to the destructor.
  library->path_ = utf8Path;
  library->copyPath_ = copy;
  return library;
}

std::unique_ptr<PluginLibrary> PluginLibrary::FromEntry(EntryFn entry, std::string name) {
  if (entry == nullptr) return nullptr;
  // module_ stays null, which makes the destructor skip both selector 1 and the unloading.
  std::unique_ptr<PluginLibrary> library(new PluginLibrary());
  library->entry_ = entry;
  library->path_ = std::move(name);
  return library;
}

PluginLibrary::~PluginLibrary() {
  if (module_ != nullptr) {
    // The video application sends selector 1 before it unloads a plug-in, so the plug-in
    // releases its module object. It passes its HostParams; without a host alive, a block of
    // host fill stands in (selector 1 reads none of it).
    std::vector<std::uint8_t> standIn(layout::kHostParamsSize, layout::kHostBlockFill);
    SimulatedHost* host = SimulatedHost::Active();
    // Must precede CloseModule, after which entry_ points into unmapped code. The entry is called
    // directly, not through SimulatedHost::Call, so neither the active host nor the short-read
    // convention is switched.
    entry_(kSelectorShutdown, host != nullptr ? host->hostParams() : standIn.data(), 0, 0);
    CloseModule(module_);
  }
  // Comes after the unloading because Windows refuses to delete a library that is still loaded.
  if (!copyPath_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(PathFromUtf8(copyPath_), ignored);
  }
}

std::string ExecutableDirectory() {
#if defined(_WIN32)
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return ".";
    // A truncated path reports the full buffer size, so only a smaller length proves that the path
    // fitted. Otherwise the buffer doubles, from 260 to 520 characters and so on, and the query is
    // repeated.
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  return Utf8FromWide(std::filesystem::path(buffer).parent_path().wstring());
#else
  std::error_code code;
  // On Linux this link leads to the running binary, whatever the working directory or argv[0]. If
  // it can't be read, "." stands for the working directory.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", code);
  if (code) return ".";
  return PathToUtf8(self.parent_path());
#endif
}

std::string DefaultPluginPath() {
#if defined(_WIN32)
  constexpr const char* kPluginFile = "corvelle.dll";
#else
  constexpr const char* kPluginFile = "libcorvelle.so";
#endif
  // The result always has a folder part, even "./libcorvelle.so" in the fallback case; the slash
  // makes dlopen open that file instead of searching the library path. Whether the file exists
  // only shows when it is loaded.
  return PathToUtf8(PathFromUtf8(ExecutableDirectory()) / kPluginFile);
}

}  // namespace corvelle::host
