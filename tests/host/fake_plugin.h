// A plug-in entry linked into the test: each test says what it does when the host calls it, and
// reads the host's blocks at the byte offsets the video application documents (written here as
// plain numbers, independently of the host's own layout header).
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

#include "corvelle_host/simulated_host.h"

namespace corvelle::testing {

using Behaviour = std::function<std::int32_t(std::uint32_t selector, void* host, std::int64_t p1,
                                             std::int64_t p2)>;

inline Behaviour& CurrentBehaviour() {
  static Behaviour behaviour;
  return behaviour;
}

inline std::int32_t FakeEntry(std::uint32_t selector, void* host, std::int64_t p1,
                              std::int64_t p2) {
  const Behaviour& behaviour = CurrentBehaviour();
  return behaviour ? behaviour(selector, host, p1, p2) : 3;
}

// The fake plug-in, with `behaviour` until it is destroyed.
struct FakePlugin {
  explicit FakePlugin(Behaviour behaviour = {}) {
    CurrentBehaviour() = std::move(behaviour);
    library = host::PluginLibrary::FromEntry(&FakeEntry, "fake plug-in");
  }
  ~FakePlugin() { CurrentBehaviour() = {}; }
  FakePlugin(const FakePlugin&) = delete;
  FakePlugin& operator=(const FakePlugin&) = delete;
  const host::PluginLibrary& operator*() const { return *library; }
  std::unique_ptr<host::PluginLibrary> library;
};

template <typename T>
T LoadAt(const void* block, std::size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const std::uint8_t*>(block) + offset, sizeof value);
  return value;
}

template <typename T>
void StoreAt(void* block, std::size_t offset, T value) {
  std::memcpy(static_cast<std::uint8_t*>(block) + offset, &value, sizeof value);
}

inline void* PointerAt(const void* block, std::size_t offset) {
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(LoadAt<std::uint64_t>(block, offset)));
}

inline void* AsPointer(std::int64_t param) {
  return reinterpret_cast<void*>(static_cast<std::intptr_t>(param));
}

// What a plug-in finds through HostParams: the directory at 12, memory callbacks at directory 4
// (allocate at 32, dispose at 56), utility callbacks at directory 28 (basic suite at 56).
struct HostServices {
  using Allocate = void** (*)(std::size_t);
  using Dispose = void (*)(void**);
  using GetBasicSuite = const void* (*)();
  using Acquire = std::int32_t (*)(const char*, std::int32_t, const void**);
  using Create = std::int32_t (*)(void**, std::int32_t, std::uint32_t, std::int32_t, std::int32_t,
                                  bool, std::int32_t, std::int32_t, std::int32_t);
  using Cache = std::int32_t (*)(std::uint32_t, std::int32_t, void*, std::int32_t, std::int64_t,
                                 std::int32_t);

  explicit HostServices(const void* hostParams) {
    directory = PointerAt(hostParams, 12);
    memory = PointerAt(directory, 4);
    utility = PointerAt(directory, 28);
    allocate = reinterpret_cast<Allocate>(PointerAt(memory, 32));
    dispose = reinterpret_cast<Dispose>(PointerAt(memory, 56));
    getBasicSuite = reinterpret_cast<GetBasicSuite>(PointerAt(utility, 56));
  }
  // The first function of a suite block.
  template <typename Fn>
  static Fn First(const void* suite) {
    return reinterpret_cast<Fn>(PointerAt(suite, 0));
  }
  // Acquires a suite through the basic suite; null when there is none.
  const void* Suite(const char* name, std::int32_t version) const {
    const void* basic = getBasicSuite();
    if (basic == nullptr) return nullptr;
    const void* suite = nullptr;
    return First<Acquire>(basic)(name, version, &suite) == 0 ? suite : nullptr;
  }

  void* directory;
  void* memory;
  void* utility;
  Allocate allocate;
  Dispose dispose;
  GetBasicSuite getBasicSuite;
};

inline constexpr const char* kCreatorName = "Quorvane Vexl Creator 2 Suite";
inline constexpr const char* kCacheName = "Quorvane Vexl Cache Suite";
inline constexpr std::uint32_t kBgra8 = 0x61726762;   // "bgra"
inline constexpr std::uint32_t kBgra16 = 0x61726742;  // "Bgra"

}  // namespace corvelle::testing
