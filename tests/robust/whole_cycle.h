// The whole host cycle over one file, as the video application runs it: open (39), image info
// (37), frame size (45), pixel format (27), description (12), import as "bgra" and as "Bgra" (47),
// dispose (9). Shared by the robustness tests, the crasher replays and the whole-cycle fuzzer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corvelle_host/simulated_host.h"

namespace corvelle::robust {

inline constexpr std::uint32_t kPixelFormatBgra8 = 0x61726762u;   // "bgra"
inline constexpr std::uint32_t kPixelFormatBgra16 = 0x61726742u;  // "Bgra"

// The plug-in's code linked into this program (corvelle_core), driven through its xImportEntry.
std::unique_ptr<host::PluginLibrary> LinkedPlugin();

// Whether `code` is one of the result codes that the per-file selectors may return:
// 0, 1, 3, 4, 5, 29, 30, 31, 33, 35 and 301.
bool IsResultCode(std::int32_t code);

struct CycleResult {
  std::int32_t open = -1;
  std::int32_t imageInfo = -1;
  std::int32_t frameSize = -1;
  std::int32_t pixelFormat = -1;
  std::int32_t description = -1;
  std::int32_t importBgra8 = -1;
  std::int32_t importBgra16 = -1;
  std::int32_t dispose = -1;
  std::uint32_t width = 0;  // as selector 45 reported it (0 when it wrote nothing)
  std::uint32_t height = 0;
  bool capped = false;  // the frame was larger than the cap: both creations were made to fail
  // A digest of each import's output frame (its pixels row by row), 0 when it gave no frame.
  std::uint64_t frameBgra8 = 0;
  std::uint64_t frameBgra16 = 0;

  std::vector<std::int32_t> All() const;
  std::string ToString() const;
};

struct CycleOptions {
  // Output frames of more pixels than this are refused by the host (frame creation fails with
  // -1), so a tiny file that claims a huge image costs no huge frame. 0: no cap.
  std::uint64_t maxFramePixels = 0;
};

// A digest (64-bit FNV-1a) of a frame's pixels, row by row without the rows' padding; 0 for none.
std::uint64_t FrameDigest(VexlFrame* frame);

// Runs the cycle on the file at `path` and, at the end, clears the host's cache so that every
// frame the plug-in handed over is disposed of. The selectors after 39 are called whatever 39
// returned (with the record handle and file slot it left), as a host that ignores failures
// would; each must still answer sensibly.
CycleResult RunWholeCycle(host::SimulatedHost& host, const host::PluginLibrary& plugin,
                          const std::u16string& path, const CycleOptions& options = {});

// What is wrong with one cycle's results on a file that exists and is read without injected
// faults, or "" when nothing is: every code is in the result table; open gives 0, 29, 30, 33 or
// 35; the property selectors answer from the record when there is one (0) and as without a
// record when there is none (37 and 45: 0, 27: 301, 12: 1, 47: 5); an import of an opened file
// gives 0, 1 or 4 (5 when the host was made to refuse the frame); dispose gives 0.
std::string CycleProblems(const CycleResult& result);

// What the cycle must leave as it found it: host handles, frames, open files and the blocks of
// the host libraries' allocators.
struct Balance {
  std::int64_t handles = 0;
  std::int64_t frames = 0;
  std::int64_t openFiles = 0;
  std::int64_t kavoBlocks = 0;
  std::int64_t lunettaBlocks = 0;

  bool operator==(const Balance&) const = default;
  std::string ToString() const;
};
Balance TakeBalance(const host::SimulatedHost& host);

// The file's bytes (empty when it cannot be read).
std::vector<std::uint8_t> ReadFileBytes(const std::string& path);
// Writes `bytes` to `path`, replacing it; false on failure.
bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace corvelle::robust
