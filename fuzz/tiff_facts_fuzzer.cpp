// corvelle-host's own reader of the TIFF header and first directory (host/cli/tiff_facts.h) on
// arbitrary files, held to the plug-in: the input is also run through the whole host cycle, and
// where the reader gives a reason, the kind of refusal it names must be the plug-in's code.
//
// Aborts when the reader reads outside the input, gives an empty line, counts more images than
// its bound, or disagrees with the plug-in: a refusal (29, 30, 33, 35) that the parser does not
// give, or one the parser gives without a reason; an import failure (1) that the import does not
// meet, or one it meets without a reason (where the host created the frame).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/tiff_facts.h"
#include "cycle_state.h"
#include "facts/result_codes.h"
#include "kavo/kavo.h"
#include "whole_cycle.h"

namespace {

// Every read the reader makes must lie inside the file; a read outside is a fault here (the
// reader is meant to check offsets itself before it asks).
class CheckedSource final : public corvelle::cli::ByteSource {
 public:
  CheckedSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    if (offset > size_ || out.size() > size_ - offset) return false;
    read_ += out.size();
    if (!out.empty()) std::copy_n(data_ + offset, out.size(), out.begin());
    return true;
  }
  std::uint64_t read() const { return read_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::uint64_t read_ = 0;
};

using corvelle::fuzz::kMaxFramePixels;

corvelle::fuzz::CycleState& State() { return corvelle::fuzz::State("corvelle-facts-fuzz"); }

[[noreturn]] void Fail(const char* what, const corvelle::cli::TiffFacts& facts,
                       const corvelle::robust::CycleResult& cycle) {
  std::fprintf(stderr, "tiff facts fuzzer: %s\n  plug-in: %s\n", what, cycle.ToString().c_str());
  for (const auto& finding : facts.findings) {
    std::fprintf(stderr, "  reader: %d: %s\n", finding.result, finding.text.c_str());
  }
  std::abort();
}

bool IsRefusal(std::int32_t code) {
  return code == corvelle::kImportBadFormat || code == corvelle::kImportUnsupportedEncoding ||
         code == corvelle::kImportFileReadFailed || code == corvelle::kImportUnsupportedDepth;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvelle::cli;
  CheckedSource source(data, size);
  const TiffFacts facts = ExamineTiff(source);
  for (const Finding& finding : facts.findings) {
    if (finding.text.empty()) std::abort();
  }
  for (const Warning& warning : facts.warnings) {
    if (warning.text.empty()) std::abort();
  }
  if (facts.imageCount > kMaxImagesCounted) std::abort();
  // A directory's worth, the BitsPerSample values, two strip tables, the colour map's planes, the
  // sample formats and the chain's heads.
  constexpr std::uint64_t kMostRead =
      8 + 2 + 65535 * 12 + 8 + 2 * 32767 * 4 + 3 * 512 + 8 + 6 * 10000;
  if (source.read() > kMostRead) std::abort();

  corvelle::fuzz::CycleState& state = State();
  if (!corvelle::robust::WriteFileBytes(state.path.string(),
                                        std::vector<std::uint8_t>(data, data + size))) {
    std::abort();
  }
  const bool shortReadsSucceed = size > 0 && (data[size - 1] & 1) != 0;
  state.host.SetShortReads(shortReadsSucceed ? Kavo::testing::ShortReads::kSucceed
                                             : Kavo::testing::ShortReads::kFail);
  const corvelle::robust::CycleResult cycle = corvelle::robust::RunWholeCycle(
      state.host, *state.plugin, state.path.u16string(), {kMaxFramePixels});

  const Finding* refusal = nullptr;
  const Finding* importFailure = nullptr;
  for (const Finding& finding : facts.findings) {
    if (IsRefusal(finding.result) && refusal == nullptr) refusal = &finding;
    if (finding.result == corvelle::kImportFailed) importFailure = &finding;
  }
  if (refusal != nullptr && refusal->result != cycle.open) {
    Fail("the reason names another refusal than the plug-in's", facts, cycle);
  }
  if (IsRefusal(cycle.open) && refusal == nullptr) {
    Fail("the plug-in refused the file and the reader gives no reason", facts, cycle);
  }
  if (cycle.open == corvelle::kImportOk && !cycle.capped &&
      cycle.importBgra8 != corvelle::kImportFrameSetupFailed) {
    if (importFailure != nullptr && cycle.importBgra8 != corvelle::kImportFailed) {
      Fail("the reason names an import failure that the import does not meet", facts, cycle);
    }
    if (importFailure == nullptr && cycle.importBgra8 == corvelle::kImportFailed) {
      Fail("the import failed and the reader gives no reason", facts, cycle);
    }
  }
  return 0;
}
