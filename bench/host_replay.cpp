// Recording the host and file calls of one import (by standing in front of the host libraries'
// functions), and replaying them without the plug-in.
#include "host_replay.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "ristra/ristra.h"

namespace corvelle::bench {

namespace {

// The record being filled, or null; the frames created while recording, by creation number.
ImportRecord* gRecord = nullptr;
// A frame's index here is its number in the record. HostReplay numbers its own frames in the same
// creation order, which is how a recorded number finds its replayed frame.
std::vector<VexlFrame*> gFrames;
bool gUnknownFrame = false;

// The library's own definition of a function this program also defines.
template <typename Fn>
Fn Next(const char* symbol) {
  void* address = dlsym(RTLD_NEXT, symbol);
  if (address == nullptr) {
    // Without the library's function nothing can be measured; this is a broken build.
    std::fprintf(stderr, "corvelle_bench: no library defines %s\n", symbol);
    std::abort();
  }
  return reinterpret_cast<Fn>(address);
}

// Null and unknown frames both give -1, but only an unknown one marks the recording as unusable.
std::int32_t FrameNumber(VexlFrame* frame) {
  if (frame == nullptr) return -1;
  const auto it = std::find(gFrames.begin(), gFrames.end(), frame);
  if (it == gFrames.end()) {
    gUnknownFrame = true;
    return -1;
  }
  return static_cast<std::int32_t>(it - gFrames.begin());
}

bool SameRect(const VexlRect& a, const VexlRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

bool RecordImport(CorvelleCycle& cycle, const std::string& path, ImportRecord* record,
                  std::string* error) {
  *record = ImportRecord{};
  gFrames.clear();
  gUnknownFrame = false;
  // The count before the cycle, so that only the opens made by this cycle are judged below.
  const std::int64_t creates = Kavo::testing::CreateCalls();
  gRecord = record;
  const bool ok = cycle.Run(path, error);
  gRecord = nullptr;
  gFrames.clear();
  if (!ok) return false;
  if (gUnknownFrame) {
    *error = "the import used a frame the host did not create during it";
    return false;
  }
  // The record holds the arguments of one open, and a replay opens one file with them. A cycle
  // with two opens could not be represented.
  if (Kavo::testing::CreateCalls() != creates + 1) {
    *error = "the cycle did not open the file object exactly once";
    return false;
  }
  record->create = Kavo::testing::LastCreate();
  for (const FileCall& call : record->file) {
    if (call.kind == FileCall::Kind::kRead) {
      // Takes the size asked for, not the size received, because FileReplay's buffer must hold the
      // whole request.
      record->largestRead = std::max(record->largestRead, call.bytes);
    }
  }
  return true;
}

// Host calls are compared with host calls and file calls with file calls, each list in its own
// order. How the two interleave, the open's arguments and the byte totals are not compared. Stops
// at the first difference.
bool SameCalls(const ImportRecord& a, const ImportRecord& b, std::string* difference) {
  if (a.host.size() != b.host.size()) {
    *difference =
        std::to_string(a.host.size()) + " host calls against " + std::to_string(b.host.size());
    return false;
  }
  for (std::size_t i = 0; i < a.host.size(); ++i) {
    const HostCall& x = a.host[i];
    const HostCall& y = b.host[i];
    const bool same = x.kind == y.kind && x.frame == y.frame && x.target == y.target &&
                      x.width == y.width && x.height == y.height &&
                      x.pixelFormat == y.pixelFormat && x.origin.x == y.origin.x &&
                      x.origin.y == y.origin.y && SameRect(x.rect, y.rect) &&
                      SameRect(x.from, y.from) && SameRect(x.to, y.to);
    if (!same) {
      *difference = "host call " + std::to_string(i) + " differs";
      return false;
    }
  }
  if (a.file.size() != b.file.size()) {
    *difference =
        std::to_string(a.file.size()) + " file calls against " + std::to_string(b.file.size());
    return false;
  }
  for (std::size_t i = 0; i < a.file.size(); ++i) {
    const FileCall& x = a.file[i];
    const FileCall& y = b.file[i];
    if (x.kind != y.kind || x.offset != y.offset || x.method != y.method || x.bytes != y.bytes) {
      *difference = "file call " + std::to_string(i) + " differs";
      return false;
    }
  }
  return true;
}

bool HostReplay::Step(const HostCall& call) {
  switch (call.kind) {
    case HostCall::Kind::kCreate: {
      VexlFrame* frame = vexlCreateFrame(call.width, call.height, call.pixelFormat);
      // Stored even when null, so that the frames created after it keep their recorded numbers.
      frames_.push_back(frame);
      return frame != nullptr;
    }
    case HostCall::Kind::kMapRect: {
      // MapRect works on the rectangle in place, so it gets a copy and the record stays fit for
      // another replay. The result is dropped: the copy calls carry the rectangles recorded for
      // them.
      VexlRect rect = call.rect;
      MapRect(&rect, &call.from, &call.to);
      return true;
    }
    case HostCall::Kind::kCopy: {
      VexlRect rect = call.rect;
      // The numbers index frames_, so the create calls of both frames must have been replayed
      // first, in the recorded order.
      vexlStraightCopyRect(frames_[static_cast<std::size_t>(call.frame)], call.origin,
                           frames_[static_cast<std::size_t>(call.target)], &rect);
      return true;
    }
    case HostCall::Kind::kDispose:
      vexlDispose(frames_[static_cast<std::size_t>(call.frame)]);
      // Keeps End from disposing of the same frame a second time.
      frames_[static_cast<std::size_t>(call.frame)] = nullptr;
      return true;
  }
  return false;
}

void HostReplay::End() {
  for (VexlFrame* frame : frames_) vexlDispose(frame);  // none when the record is whole
  // The next replay must number its frames from 0 again.
  frames_.clear();
}

bool HostReplay::Run() {
  Begin();
  bool ok = true;
  // Step stands before `ok`, so the remaining calls still run after one has failed. Written the
  // other way round, the && would skip them.
  for (const HostCall& call : record_.host) ok = Step(call) && ok;
  End();
  return ok;
}

// The buffer has at least one byte, so its pointer is valid even for a record without reads.
FileReplay::FileReplay(const ImportRecord& record, const std::string& path)
    : record_(record),
      path_(std::filesystem::path(path).u16string().c_str()),
      buffer_(std::max<std::uint32_t>(record.largestRead, 1)) {}

bool FileReplay::Open(Kavo::File* file) const {
  // The access, sharing and flags of the recorded open are used again, so the file is opened the
  // way the plug-in opened it.
  const Kavo::testing::CreateCall& how = record_.create;
  return file->Create(path_, how.access, how.share, how.disposition, how.attributes, how.flag) >= 0;
}

namespace {

// Reads `count` bytes once, 32 at a time, and returns a sum of them, so that the reading is kept.
std::uint64_t ReadBack(const std::uint8_t* bytes, std::size_t count) {
  std::uint64_t lanes[4] = {0, 0, 0, 0};
  std::size_t at = 0;
  // Each round adds four 8-byte words to four separate sums. For 70 bytes, two rounds cover 64 and
  // the loop below adds the last 6 one at a time. The sums may wrap, which does no harm because
  // the total is not used as a checksum.
  for (; at + 32 <= count; at += 32) {
    for (std::size_t k = 0; k < 4; ++k) {
      std::uint64_t word;
      std::memcpy(&word, bytes + at + 8 * k, sizeof word);
      lanes[k] += word;
    }
  }
  std::uint64_t sum = lanes[0] + lanes[1] + lanes[2] + lanes[3];
  for (; at < count; ++at) sum += bytes[at];
  return sum;
}

}  // namespace

bool FileReplay::Step(Kavo::File* file, const FileCall& call, bool readBack) {
  switch (call.kind) {
    case FileCall::Kind::kSeek:
      return file->SetFilePointer(call.offset, call.method) >= 0;
    case FileCall::Kind::kRead: {
      std::uint32_t got = 0;
      (void)file->Read(buffer_.data(), call.bytes, &got);  // short reads replay as they came
      // Only bytes that arrived are summed, and never more than were asked for, which keeps the
      // reading inside the buffer.
      if (readBack) readBackSum_ += ReadBack(buffer_.data(), std::min(got, call.bytes));
      return true;
    }
    case FileCall::Kind::kSize: {
      volatile std::uint64_t size = file->SizeOnDisk();  // kept, as the plug-in keeps it
      (void)size;
      return true;
    }
  }
  return false;
}

bool FileReplay::Run() {
  Kavo::File file;
  if (!Open(&file)) return false;
  for (const FileCall& call : record_.file) {
    // Stops at the first failed call. In practice that is a seek, since Step reports reads and
    // size queries as done whatever they return.
    if (!Step(&file, call)) return false;
  }
  file.Close();
  return true;
}

bool OrderedReplay::Run() {
  Kavo::File file;
  // The open is not part of fileCallOrder, so it is done before the recorded calls begin.
  if (!file_.Open(&file)) return false;
  host_.Begin();
  bool ok = true;
  std::size_t h = 0, f = 0;
  // Each entry says which list the next call comes from, true for file and false for host. The
  // order false, true, true, false replays host[0], file[0], file[1], host[1].
  for (const bool fileCall : record_.fileCallOrder) {
    if (fileCall) {
      // Once `ok` is false, no further call is made and neither index moves. The bounds are tested
      // before the index is used.
      ok = ok && f < record_.file.size() && file_.Step(&file, record_.file[f++], readBack_);
    } else {
      ok = ok && h < record_.host.size() && host_.Step(record_.host[h++]);
    }
  }
  // Reached after a failure too, so frames whose dispose call was skipped are still released.
  host_.End();
  file.Close();
  return ok;
}

}  // namespace corvelle::bench

// The stand-ins in front of the host libraries. Each forwards to the library's definition and,
// while a record is open, appends the call to it.
extern "C" {

VexlFrame* vexlCreateFrame(std::int32_t width, std::int32_t height, std::uint32_t pixelFormat) {
  using Fn = VexlFrame* (*)(std::int32_t, std::int32_t, std::uint32_t);
  // Looked up on the first call and kept, so later calls do not pay for dlsym inside a timed
  // cycle.
  static const Fn next = corvelle::bench::Next<Fn>("vexlCreateFrame");
  VexlFrame* frame = next(width, height, pixelFormat);
  using corvelle::bench::gRecord;
  // Recorded after the call because a frame that could not be created gets no number and no entry.
  if (gRecord != nullptr && frame != nullptr) {
    corvelle::bench::HostCall call{corvelle::bench::HostCall::Kind::kCreate};
    // Read before the push below, so it is the index this frame is about to take.
    call.frame = static_cast<std::int32_t>(corvelle::bench::gFrames.size());
    call.width = width;
    call.height = height;
    call.pixelFormat = pixelFormat;
    corvelle::bench::gFrames.push_back(frame);
    gRecord->host.push_back(call);
    // Every recorded call adds one entry here and one to its own list. OrderedReplay depends on
    // the two staying in step.
    gRecord->fileCallOrder.push_back(false);
  }
  return frame;
}

void vexlDispose(VexlFrame* frame) {
  using Fn = void (*)(VexlFrame*);
  static const Fn next = corvelle::bench::Next<Fn>("vexlDispose");
  using corvelle::bench::gRecord;
  if (gRecord != nullptr && frame != nullptr) {
    corvelle::bench::HostCall call{corvelle::bench::HostCall::Kind::kDispose};
    // The number is looked up while the frame still exists. The library's dispose comes last.
    call.frame = corvelle::bench::FrameNumber(frame);
    gRecord->host.push_back(call);
    gRecord->fileCallOrder.push_back(false);
  }
  next(frame);
}

void vexlStraightCopyRect(VexlFrame* source, VexlPoint sourceOrigin, VexlFrame* destination,
                          const VexlRect* rect) {
  using Fn = void (*)(VexlFrame*, VexlPoint, VexlFrame*, const VexlRect*);
  static const Fn next = corvelle::bench::Next<Fn>("vexlStraightCopyRect");
  using corvelle::bench::gRecord;
  if (gRecord != nullptr && rect != nullptr) {
    corvelle::bench::HostCall call{corvelle::bench::HostCall::Kind::kCopy};
    call.frame = corvelle::bench::FrameNumber(source);
    call.target = corvelle::bench::FrameNumber(destination);
    call.origin = sourceOrigin;
    call.rect = *rect;
    gRecord->host.push_back(call);
    gRecord->fileCallOrder.push_back(false);
    ++gRecord->copies;
    // Counts the rectangle as given, without clipping. A rectangle 1920 wide and 8 high at 4 bytes
    // a pixel adds 61440.
    gRecord->bytesCopied +=
        static_cast<std::uint64_t>(rect->right - rect->left) *
        static_cast<std::uint64_t>(rect->bottom - rect->top) *
        static_cast<std::uint64_t>(vexlBytesPerPixel(vexlGetPixelFormat(destination)));
  }
  next(source, sourceOrigin, destination, rect);
}

void MapRect(VexlRect* rect, const VexlRect* from, const VexlRect* to) {
  using Fn = void (*)(VexlRect*, const VexlRect*, const VexlRect*);
  static const Fn next = corvelle::bench::Next<Fn>("MapRect");
  using corvelle::bench::gRecord;
  // Recorded before the call, since the library overwrites *rect and a replay needs the rectangle
  // as it went in.
  if (gRecord != nullptr && rect != nullptr && from != nullptr && to != nullptr) {
    corvelle::bench::HostCall call{corvelle::bench::HostCall::Kind::kMapRect};
    call.rect = *rect;
    call.from = *from;
    call.to = *to;
    gRecord->host.push_back(call);
    gRecord->fileCallOrder.push_back(false);
  }
  next(rect, from, to);
}

}  // extern "C"

namespace Kavo {

std::int32_t File::SetFilePointer(std::int64_t offset, std::int32_t moveMethod) {
  using Fn = std::int32_t (*)(File*, std::int64_t, std::int32_t);
  // C++ members are looked up by their mangled names, which include the parameter types. If the
  // signature changes, this string must change with it, or Next aborts on the first call.
  static const Fn next = corvelle::bench::Next<Fn>("_ZN4Kavo4File14SetFilePointerEli");
  using corvelle::bench::gRecord;
  if (gRecord != nullptr) {
    corvelle::bench::FileCall call{corvelle::bench::FileCall::Kind::kSeek};
    call.offset = offset;
    call.method = moveMethod;
    gRecord->file.push_back(call);
    gRecord->fileCallOrder.push_back(true);
  }
  // The member is called through a plain function pointer, with `this` as an explicit first
  // argument.
  return next(this, offset, moveMethod);
}

std::int32_t File::Read(void* buffer, std::uint32_t byteCount, std::uint32_t* bytesRead) {
  using Fn = std::int32_t (*)(File*, void*, std::uint32_t, std::uint32_t*);
  static const Fn next = corvelle::bench::Next<Fn>("_ZN4Kavo4File4ReadEPvjPj");
  // Called first because the number of bytes received is known only afterwards.
  const std::int32_t result = next(this, buffer, byteCount, bytesRead);
  using corvelle::bench::gRecord;
  if (gRecord != nullptr) {
    corvelle::bench::FileCall call{corvelle::bench::FileCall::Kind::kRead};
    // The call keeps the size asked for, while bytesRead below adds up what arrived. A request for
    // 65536 bytes that yields 1000 is stored as 65536 and adds 1000.
    call.bytes = byteCount;
    gRecord->file.push_back(call);
    gRecord->fileCallOrder.push_back(true);
    gRecord->bytesRead += bytesRead != nullptr ? *bytesRead : 0;
  }
  return result;
}

std::uint64_t File::SizeOnDisk() {
  using Fn = std::uint64_t (*)(File*);
  static const Fn next = corvelle::bench::Next<Fn>("_ZN4Kavo4File10SizeOnDiskEv");
  using corvelle::bench::gRecord;
  if (gRecord != nullptr) {
    // Only the fact of the call is kept. A replay asks for the size anew.
    gRecord->file.push_back(corvelle::bench::FileCall{corvelle::bench::FileCall::Kind::kSize});
    gRecord->fileCallOrder.push_back(true);
  }
  return next(this);
}

}  // namespace Kavo
