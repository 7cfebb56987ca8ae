// The host's share and the file-reading share of an import, measured by replaying the calls a
// real import made, without the plug-in.
//
// While recording, the benchmark program stands in front of the host libraries for the calls
// that cost time (it defines vexlCreateFrame, vexlStraightCopyRect, MapRect, vexlDispose and
// Kavo::File's SetFilePointer, Read and SizeOnDisk itself, exports them, and forwards each to the
// library's own definition). A plug-in the program loads binds to these first, so one real
// import through the simulated host leaves the exact sequence of its frame creations, band
// copies and disposals, and of its seeks and reads with their offsets and sizes. Outside
// recording the stand-ins cost one predictable branch and an indirect call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host_cycle.h"
#include "kavo/kavo.h"
#include "pictura/pictura.h"

namespace corvelle::bench {

// One host call of the import, in the order made. Frames are numbered by creation.
struct HostCall {
  enum class Kind { kCreate, kMapRect, kCopy, kDispose } kind;
  std::int32_t frame = -1;   // kCreate: the new frame; kCopy: the source; kDispose: the frame
  std::int32_t target = -1;  // kCopy: the destination frame
  std::int32_t width = 0, height = 0;         // kCreate
  std::uint32_t pixelFormat = 0;              // kCreate
  VexlPoint origin{0, 0};                     // kCopy
  VexlRect rect{0, 0, 0, 0};                  // kCopy, kMapRect: the rectangle before the call
  VexlRect from{0, 0, 0, 0}, to{0, 0, 0, 0};  // kMapRect
};

// One call of the file object, in the order made.
struct FileCall {
  enum class Kind { kSeek, kRead, kSize } kind;
  std::int64_t offset = 0;  // kSeek
  std::int32_t method = 0;  // kSeek
  std::uint32_t bytes = 0;  // kRead: bytes asked for
};

// What one whole cycle of the plug-in asked of the host and of the file (selectors 39 to 9 and
// the host dropping the frame).
struct ImportRecord {
  std::vector<HostCall> host;
  std::vector<FileCall> file;
  // Both lists merged in the order the calls were made: for each call, true for a file call
  // (the next of `file`), false for a host call (the next of `host`).
  std::vector<bool> fileCallOrder;
  Kavo::testing::CreateCall create{};  // how the file object was opened
  std::uint32_t largestRead = 0;
  std::uint64_t bytesRead = 0;
  std::uint64_t bytesCopied = 0;  // by the band copies
  std::size_t copies = 0;
};

// Runs one cycle of `cycle` on `path` while recording. False with a message when the cycle fails
// or a call names a frame that was never created.
bool RecordImport(CorvelleCycle& cycle, const std::string& path, ImportRecord* record,
                  std::string* error);

// Whether two records make the same host calls with the same values (frames by creation number)
// and the same file calls; when not, *difference says where.
bool SameCalls(const ImportRecord& a, const ImportRecord& b, std::string* difference);

// Replays the host calls: creates the frames, maps every rectangle, makes every band copy between
// the replayed frames and disposes of them, in the recorded order.
class HostReplay {
 public:
  explicit HostReplay(const ImportRecord& record) : record_(record) {}
  bool Run();

  // One host call against the frames replayed so far (Run's step; frames_ starts empty).
  bool Step(const HostCall& call);
  void Begin() { frames_.clear(); }
  void End();

 private:
  const ImportRecord& record_;
  std::vector<VexlFrame*> frames_;
};

// Replays the file calls through a Kavo::File opened as the plug-in opened it: every seek and
// read with the recorded values (reads into one buffer of the largest read's size), then closes.
class FileReplay {
 public:
  FileReplay(const ImportRecord& record, const std::string& path);
  bool Run();

  // Opens the file object as the plug-in opened it; one recorded call on it. With `readBack`,
  // the bytes a read delivered are then read once more, as the least a decoder or a conversion
  // does with them.
  bool Open(Kavo::File* file) const;
  bool Step(Kavo::File* file, const FileCall& call, bool readBack = false);

 private:
  const ImportRecord& record_;
  Lunetta::UTF16String path_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t readBackSum_ = 0;  // kept, so the reading back is not left out
};

// Replays both lists in the order the import made the calls, the file object opened first and
// closed last: the host's and the file reads' shares together, with the cache state each leaves
// to the other (a read that follows the clearing of a new frame finds the cache full of the
// frame's lines, as in the import). With `readBack` (compressed files), every byte read is
// read back once right after its read: the decoder reads every byte of a strip at least once,
// from wherever the read and the host's calls have left it (for a one-strip file, a strip of
// tens of megabytes that does not fit the cache). Uncompressed bytes are read by the
// conversion itself, which the conversion floor times, so they are not read back here.
class OrderedReplay {
 public:
  OrderedReplay(const ImportRecord& record, const std::string& path, bool readBack)
      : record_(record), host_(record), file_(record, path), readBack_(readBack) {}
  bool Run();

 private:
  const ImportRecord& record_;
  HostReplay host_;
  FileReplay file_;
  bool readBack_;
};

}  // namespace corvelle::bench
