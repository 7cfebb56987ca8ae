// The whole host cycle over one file (see whole_cycle.h).
#include "whole_cycle.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "kavo/kavo.h"
#include "lunetta/lunetta.h"
#include "pictura/pictura.h"

// The plug-in's entry point, from corvelle_core linked into this program.
extern "C" std::int32_t xImportEntry(std::uint32_t selector, void* host, std::int64_t param1,
                                     std::int64_t param2);

namespace corvelle::robust {

std::unique_ptr<host::PluginLibrary> LinkedPlugin() {
  return host::PluginLibrary::FromEntry(&xImportEntry, "corvelle_core (linked)");
}

// The whole table of codes a selector may return. CycleProblems then narrows it for each selector,
// so a new code has to be added in both places.
bool IsResultCode(std::int32_t code) {
  switch (code) {
    case 0:
    case 1:
    case 3:
    case 4:
    case 5:
    case 29:
    case 30:
    case 31:
    case 33:
    case 35:
    case 301:
      return true;
    default:
      return false;
  }
}

// The codes in call order. The sweep compares these lists between its two runs; sizes and frame
// digests are not part of them.
std::vector<std::int32_t> CycleResult::All() const {
  return {open, imageInfo, frameSize, pixelFormat, description, importBgra8, importBgra16, dispose};
}

std::string CycleResult::ToString() const {
  std::ostringstream out;
  out << "open " << open << ", info " << imageInfo << ", size " << frameSize << " (" << width
      << " x " << height << "), pixel format " << pixelFormat << ", description " << description
      << ", import bgra " << importBgra8 << ", import Bgra " << importBgra16 << ", dispose "
      << dispose << (capped ? " [frame over the cap]" : "");
  return out.str();
}

// Returns an empty string when the cycle is consistent, otherwise every mismatch found. A code
// outside the table can be named twice, once here and once by the check of its selector.
std::string CycleProblems(const CycleResult& r) {
  std::ostringstream out;
  for (std::int32_t code : r.All()) {
    if (!IsResultCode(code)) out << " code " << code << " is not in the result table;";
  }
  const std::set<std::int32_t> openResults = {0, 29, 30, 33, 35};
  if (openResults.count(r.open) == 0) out << " open gave " << r.open << ";";
  // These three must succeed even when the open failed, which is why they stand outside the branch
  // below.
  if (r.imageInfo != 0) out << " image info gave " << r.imageInfo << ";";
  if (r.frameSize != 0) out << " frame size gave " << r.frameSize << ";";
  if (r.dispose != 0) out << " dispose gave " << r.dispose << ";";
  if (r.open == 0) {
    if (r.pixelFormat != 0) out << " pixel format gave " << r.pixelFormat << ";";
    if (r.description != 0) out << " description gave " << r.description << ";";
    // Over the cap the host refuses the frame, so 5 is the one acceptable answer. Below it, 5
    // would be a mismatch.
    const std::set<std::int32_t> importResults =
        r.capped ? std::set<std::int32_t>{5} : std::set<std::int32_t>{0, 1, 4};
    for (std::int32_t code : {r.importBgra8, r.importBgra16}) {
      if (importResults.count(code) == 0) out << " import gave " << code << ";";
    }
  } else {
    // A failed open leaves no record, and each later selector has a fixed answer to that. With
    // open 29, the expected list is 29, 0, 0, 301, 1, 5, 5, 0.
    if (r.pixelFormat != 301) out << " pixel format without a record gave " << r.pixelFormat << ";";
    if (r.description != 1) out << " description without a record gave " << r.description << ";";
    if (r.importBgra8 != 5 || r.importBgra16 != 5) {
      out << " import without a record did not give 5;";
    }
  }
  return out.str();
}

// FNV-1a hash over the visible pixels, row by row from the top. Width and height are not hashed
// themselves.
std::uint64_t FrameDigest(VexlFrame* frame) {
  if (frame == nullptr) return 0;
  const auto* pixels = static_cast<const std::uint8_t*>(vexlGetPixels(frame));
  const std::int32_t height = vexlGetHeight(frame);
  // Counts pixel bytes only. Padding at the end of a row stays out, as its content could differ
  // between two otherwise equal frames.
  const auto rowBytes = static_cast<std::size_t>(vexlGetWidth(frame)) *
                        static_cast<std::size_t>(vexlBytesPerPixel(vexlGetPixelFormat(frame)));
  std::uint64_t digest = 14695981039346656037ull;
  for (std::int32_t y = 0; pixels != nullptr && y < height; ++y) {
    // The signed 64-bit offset also suits a negative row stride.
    const std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * vexlGetRowbytes(frame);
    for (std::size_t i = 0; i < rowBytes; ++i) digest = (digest ^ row[i]) * 1099511628211ull;
  }
  // Zero is kept for "no frame", so a real hash of 0 is reported as 1.
  return digest == 0 ? 1 : digest;
}

namespace {

host::ImportedFrame Import(host::SimulatedHost& host, const host::PluginLibrary& plugin,
                           const host::OpenedFile& opened, std::uint32_t pixelFormat,
                           bool refuseFrame) {
  if (refuseFrame) host.FailNthFrameCreation(1, -1);
  host::ImportedFrame imported =
      host.ImportFrame(plugin, opened.fileSlot, opened.record, pixelFormat);
  // Runs after every import, so a refusal set for this one cannot carry over to the next.
  host.FailNthFrameCreation(0);
  return imported;
}

}  // namespace

// Sends the selectors in a fixed order and never stops early: after a failed open, the rest still
// run with whatever record the open returned, and CycleProblems judges their answers.
CycleResult RunWholeCycle(host::SimulatedHost& host, const host::PluginLibrary& plugin,
                          const std::u16string& path, const CycleOptions& options) {
  CycleResult result;
  host::OpenedFile opened = host.OpenFile(plugin, path);
  result.open = opened.result;

  result.imageInfo = host.GetImageInfo(plugin, opened.record).result;
  result.frameSize = host.GetFrameSize(plugin, opened.record, &result.width, &result.height);
  std::uint32_t pixelFormat = 0;
  result.pixelFormat = host.GetPixelFormat(plugin, opened.record, 0, &pixelFormat);
  std::string text;
  result.description = host.GetDescription(plugin, opened.record, &text);

  // Needs the size from GetFrameSize above. The product is taken in 64 bits, since 65536 x 65536
  // would wrap to 0 in 32. A limit of 0 means no cap, and a frame exactly at the limit passes.
  result.capped = options.maxFramePixels != 0 &&
                  std::uint64_t{result.width} * result.height > options.maxFramePixels;
  const host::ImportedFrame bgra8 = Import(host, plugin, opened, kPixelFormatBgra8, result.capped);
  result.importBgra8 = bgra8.result;
  // The digest is taken before ClearCache, so the frame pointer is not used once the cache has
  // been emptied. Clearing also lets the second import start with an empty cache.
  result.frameBgra8 = bgra8.result == 0 ? FrameDigest(bgra8.frame) : 0;
  host.ClearCache();
  const host::ImportedFrame bgra16 =
      Import(host, plugin, opened, kPixelFormatBgra16, result.capped);
  result.importBgra16 = bgra16.result;
  result.frameBgra16 = bgra16.result == 0 ? FrameDigest(bgra16.frame) : 0;
  host.ClearCache();

  // DisposeFile takes the slot by pointer, so it gets a local copy and opened stays as it was.
  std::uint64_t fileSlot = opened.fileSlot;
  result.dispose = host.DisposeFile(plugin, &fileSlot, opened.record);
  return result;
}

std::string Balance::ToString() const {
  std::ostringstream out;
  out << "handles " << handles << ", frames " << frames << ", open files " << openFiles
      << ", Kavo blocks " << kavoBlocks << ", Lunetta blocks " << lunettaBlocks;
  return out.str();
}

// Handles and frames belong to the given host, while the other three counts come from global
// calls. Compare balances only between cycles, when nothing is open.
Balance TakeBalance(const host::SimulatedHost& host) {
  Balance balance;
  balance.handles = host.LiveHandles();
  balance.frames = host.LiveFrames();
  balance.openFiles = Kavo::testing::OpenFiles();
  balance.kavoBlocks = Kavo::Allocator::LiveBlocks();
  balance.lunettaBlocks = Lunetta::utility::SmallBlockAllocator::LiveBlocks();
  return balance;
}

// An unreadable file and an empty one both give an empty vector; the corpus sweep tells them apart
// by comparing with the file size.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>());
}

bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Flushing before the check brings buffered write errors, such as a full disk, into the result.
  return static_cast<bool>(out.flush());
}

}  // namespace corvelle::robust
