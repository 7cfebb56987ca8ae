// Kavo::Module on Windows: the library's PE resources through the resource functions, and the
// scan of a library file's resources without running it (loaded as a data file).
#include <windows.h>

#include <algorithm>

#include "kavo/kavo.h"
#include "module_internal.h"

namespace Kavo {

namespace detail {

namespace {

// The first call measures and the second fills. The explicit length leaves the terminator out of
// the result; a length of 0 would make the conversion fail, so it is handled first.
std::string WideToUtf8(const wchar_t* text, int length) {
  if (length <= 0) return std::string();
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string out(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), bytes, nullptr, nullptr);
  return out;
}

// Malformed UTF-8 gives an empty string instead of a path with replaced characters, which could
// name another file. ScanLibraryResources treats the empty path as a failed load.
std::wstring Utf8ToWide(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int length = static_cast<int>(text.size());
  const int units =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  if (units <= 0) return std::wstring();
  std::wstring out(static_cast<std::size_t>(units), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, out.data(), units);
  return out;
}

// wchar_t is 16 bits on Windows, so the units can be reinterpreted as they are. A numeric type
// held in the pointer value also passes through unchanged.
const wchar_t* AsWide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

// The resource's data and size within `module`, or null.
const void* FindData(HMODULE module, const wchar_t* name, const wchar_t* type, DWORD* size) {
  *size = 0;
  // A null module would make FindResourceW search the program's own executable instead of failing.
  if (module == nullptr || type == nullptr) return nullptr;
  HRSRC found = ::FindResourceW(module, name, type);
  if (found == nullptr) return nullptr;
  HGLOBAL loaded = ::LoadResource(module, found);
  if (loaded == nullptr) return nullptr;
  // LockResource gives a pointer into the mapped module, not a copy. It holds only while the
  // module stays loaded, and there is nothing to free.
  const void* data = ::LockResource(loaded);
  if (data != nullptr) *size = ::SizeofResource(module, found);
  return data;
}

struct ScanState {
  std::vector<ResourceData>* out;
};

// A type is either a string or a number of up to 16 bits stored in the pointer itself, so the test
// must come before any dereference. Number 10 becomes "#10".
std::string TypeName(const wchar_t* type) {
  if (IS_INTRESOURCE(type)) {
    std::string name(1, '#');
    name += std::to_string(static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(type)));
    return name;
  }
  return WideToUtf8(type, static_cast<int>(::wcslen(type)));
}

BOOL CALLBACK OnResourceName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param) {
  // Resources are identified by number; resources with names are not part of this interface.
  if (!IS_INTRESOURCE(name)) return TRUE;
  auto* state = reinterpret_cast<ScanState*>(param);
  DWORD size = 0;
  const auto* data = static_cast<const std::uint8_t*>(FindData(module, name, type, &size));
  ResourceData resource;
  resource.type = TypeName(type);
  resource.id = static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(name));
  // The bytes are copied here because the mapping is gone once the scan frees the module. A
  // resource whose data cannot be reached is still listed, with no bytes.
  if (data != nullptr) resource.bytes.assign(data, data + size);
  state->out->push_back(std::move(resource));
  return TRUE;
}

BOOL CALLBACK OnResourceType(HMODULE module, LPWSTR type, LONG_PTR param) {
  ::EnumResourceNamesW(module, type, OnResourceName, param);
  // The result of the inner enumeration is ignored and TRUE returned, so a type whose names cannot
  // be listed does not stop the remaining types.
  return TRUE;
}

}  // namespace

std::string LibraryPath(void* instance) {
  if (instance == nullptr) return std::string();
  // Only a first guess at the size; the loop doubles it from 260 to 520 and so on.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(static_cast<HMODULE>(instance), path.data(),
                                              static_cast<DWORD>(path.size()));
    if (length == 0) return std::string();
    // With too small a buffer the function cuts the path and returns the full buffer size. Only a
    // length below that size proves the path is complete.
    if (length < path.size()) return WideToUtf8(path.data(), static_cast<int>(length));
    if (path.size() >= 32768) return std::string();  // longer than any Windows path
    path.resize(path.size() * 2);
  }
}

}  // namespace detail

const void* Module::LoadResource(std::int32_t id, const char16_t* type, std::int32_t* size) {
  if (size != nullptr) *size = 0;
  // MAKEINTRESOURCEW keeps just the low 16 bits, so without this check 65537 would find resource
  // 1.
  if (id < 0 || id > 0xFFFF) return nullptr;  // resource ids are 16-bit
  DWORD found = 0;
  const void* data = detail::FindData(static_cast<HMODULE>(instance_), MAKEINTRESOURCEW(id),
                                      detail::AsWide(type), &found);
  if (data == nullptr || found > static_cast<DWORD>(INT32_MAX)) return nullptr;
  // Each successful load adds an entry, even for the same pointer, and ReleaseResource removes one
  // at a time. Two loads therefore need two releases before LoadedResources falls back.
  loaded_.push_back(data);
  if (size != nullptr) *size = static_cast<std::int32_t>(found);
  return data;
}

// Stops after the lookup, so asking neither loads the data nor changes the record of loaded
// resources.
bool Module::HasResource(std::int32_t id, const char16_t* type) const {
  if (id < 0 || id > 0xFFFF || type == nullptr || instance_ == nullptr) return false;
  return ::FindResourceW(static_cast<HMODULE>(instance_), MAKEINTRESOURCEW(id),
                         detail::AsWide(type)) != nullptr;
}

std::vector<ResourceData> ScanLibraryResources(const std::string& utf8Path, std::string* error) {
  if (error != nullptr) error->clear();
  std::vector<ResourceData> out;
  const std::wstring path = detail::Utf8ToWide(utf8Path);
  // Loading as a data file maps the resources without running DllMain or resolving imports.
  HMODULE module =
      path.empty() ? nullptr : ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) {
    if (error != nullptr) {
      *error = utf8Path + ": cannot be loaded as a library (error " +
               std::to_string(::GetLastError()) + ")";
    }
    return out;
  }
  // The enumeration finishes before this function returns, so passing the address of a local
  // through the callbacks' parameter is valid.
  detail::ScanState state{&out};
  // No resources at all makes the enumeration fail with nothing found: an empty list.
  ::EnumResourceTypesW(module, detail::OnResourceType, reinterpret_cast<LONG_PTR>(&state));
  ::FreeLibrary(module);
  // Makes the order independent of the enumeration. Types compare as text, so "#10" comes before
  // "#2"; within a type the ids compare as numbers.
  std::sort(out.begin(), out.end(), [](const ResourceData& a, const ResourceData& b) {
    return a.type != b.type ? a.type < b.type : a.id < b.id;
  });
  return out;
}

}  // namespace Kavo
