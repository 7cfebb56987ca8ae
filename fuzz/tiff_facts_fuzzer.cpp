// corvelle-host's own reader of the TIFF header and first directory (host/cli/tiff_facts.h) on
// arbitrary files. Aborts when it reads outside the input, gives an empty line for a result, or
// counts more images than its bound.
#include <algorithm>
#include <cstdlib>

#include "cli/tiff_facts.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvelle::cli;
  CheckedSource source(data, size);
  const TiffFacts facts = ExamineTiff(source);
  for (const Finding& finding : facts.findings) {
    if (finding.text.empty()) std::abort();
    if (ReasonFor(facts, finding.result).empty()) std::abort();
  }
  if (facts.imageCount > kMaxImagesCounted) std::abort();
  // A directory's worth, the BitsPerSample values, two strip tables and the chain's heads.
  constexpr std::uint64_t kMostRead = 8 + 2 + 65535 * 12 + 8 + 2 * 32767 * 4 + 6 * 10000;
  if (source.read() > kMostRead) std::abort();
  return 0;
}
