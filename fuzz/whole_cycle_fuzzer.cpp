// Whole-cycle fuzzer: arbitrary bytes as a file on disk, then every per-file selector as the video
// application calls them (39, 37, 45, 27, 12, 47 as "bgra" and as "Bgra", 9) through the
// plug-in's xImportEntry with the simulated host. Aborts when a selector answers outside the
// result table or out of the pattern its open result implies, and when a handle, a frame or an
// open file outlives the input. The lowest bit of the input's last byte chooses how the file
// object reports a read cut short by the end of the file (1: as success with the short count,
// 0: as a failure), so both conventions are fuzzed; the file is the whole input either way.
// Compressed strips are read in pieces of a size drawn from the input (at least 1/256 of it).
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cycle_state.h"
#include "frame/frame_import.h"
#include "kavo/kavo.h"
#include "support/piece_sizes.h"
#include "whole_cycle.h"

namespace {

using corvelle::robust::CycleResult;

using corvelle::fuzz::kMaxFramePixels;

corvelle::fuzz::CycleState& State() { return corvelle::fuzz::State("corvelle-fuzz"); }

[[noreturn]] void Fail(const std::string& what, const CycleResult& result) {
  std::fprintf(
      stderr, "whole-cycle fuzzer: %s\n  results: %s (short reads %s)\n", what.c_str(),
      result.ToString().c_str(),
      State().host.shortReads() == Kavo::testing::ShortReads::kSucceed ? "succeed" : "fail");
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  corvelle::fuzz::CycleState& state = State();
  if (!corvelle::robust::WriteFileBytes(state.path.string(),
                                        std::vector<std::uint8_t>(data, data + size))) {
    std::fprintf(stderr, "whole-cycle fuzzer: cannot write %s\n", state.path.string().c_str());
    std::abort();
  }
  const bool shortReadsSucceed = size > 0 && (data[size - 1] & 1) != 0;
  state.host.SetShortReads(shortReadsSucceed ? Kavo::testing::ShortReads::kSucceed
                                             : Kavo::testing::ShortReads::kFail);
#if defined(CORVELLE_PIECE_SIZE_HOOK)
  // No more than about 256 pieces to the file, so that one-byte pieces of a large input do not
  // make each run slow.
  corvelle::frame::testing::SetStripPieceBytes(
      std::max(corvelle::testing::PieceBytesDrawnFrom(data, size), size / 256));
#endif
  const CycleResult result = corvelle::robust::RunWholeCycle(
      state.host, *state.plugin, state.path.u16string(), {kMaxFramePixels});

  const std::string problems = corvelle::robust::CycleProblems(result);
  if (!problems.empty()) Fail(problems, result);
  if (state.host.LiveHandles() != 0) Fail("host memory handles leaked", result);
  if (state.host.LiveFrames() != 0) Fail("frames leaked", result);
  if (state.host.BadDisposals() != 0)
    Fail("a handle was disposed of that the host does not hold", result);
  if (Kavo::testing::OpenFiles() != 0) Fail("a file object was left open", result);
  return 0;
}
