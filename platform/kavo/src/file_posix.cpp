// Kavo::File on POSIX: UTF-16 paths become UTF-8, reads and seeks go to a file descriptor.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "fault_hooks.h"
#include "file_common.h"
#include "kavo/kavo.h"

namespace Kavo {

namespace {
constexpr std::intptr_t kClosed = detail::kClosedHandle;
using detail::kAccessRead;
using detail::kAccessWrite;

int Descriptor(std::intptr_t handle) { return static_cast<int>(handle); }
}  // namespace

File::File() : handle_(kClosed), access_(0), reserved_(0) {}

File::~File() { Close(); }

// The call is recorded before any check, so refused requests count too. The old file is closed
// next, which means a failed Create leaves the object closed rather than on its previous file.
std::int32_t File::Create(const Lunetta::UTF16String& path, std::uint32_t access,
                          std::uint32_t share, std::uint32_t disposition, std::uint32_t attributes,
                          bool flag) {
  detail::RecordCreate(access, share, disposition, attributes, flag);
  Close();
  int flags = 0;
  // Bits other than read and write are ignored here; a request with neither of the two fails.
  switch (access & (kAccessRead | kAccessWrite)) {
    case kAccessRead:
      flags = O_RDONLY;
      break;
    case kAccessWrite:
      flags = O_WRONLY;
      break;
    case kAccessRead | kAccessWrite:
      flags = O_RDWR;
      break;
    default:
      return kFailed;
  }
  if (detail::RefusedRequest(path, disposition)) return kFailed;
  const std::string utf8 = MakeStdString(path);
  int fd = -1;
  do {
    // O_CLOEXEC keeps the descriptor from leaking into programs started by exec. An open
    // interrupted by a signal is simply repeated.
    fd = ::open(utf8.c_str(), flags | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return kFailed;
  struct stat info {};
  // POSIX lets a directory be opened for reading, so it is refused here. The descriptor is not yet
  // in handle_, so Close would not release it and this branch has to.
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return kFailed;
  }
  handle_ = fd;
  access_ = access;
  detail::CountFileOpened();
  return kOk;
}

std::int32_t File::Read(void* buffer, std::uint32_t byteCount, std::uint32_t* bytesRead) {
  if (bytesRead != nullptr) *bytesRead = 0;
  // Counting comes before the handle and buffer checks, so a call on a closed file also advances
  // the injected failures.
  const detail::ReadPlan plan = detail::CountRead(byteCount);
  if (plan.fail) return kFailed;
  if (handle_ == kClosed || (buffer == nullptr && byteCount > 0)) return kFailed;
  auto* out = static_cast<unsigned char*>(buffer);
  std::uint32_t done = 0;
  bool error = false;
  // One read may deliver less than asked without being at the end, hence the loop up to the
  // planned limit.
  while (done < plan.limit) {
    const ssize_t got = ::read(Descriptor(handle_), out + done, plan.limit - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = true;
    if (got <= 0) break;  // an error, or the end of the file
    done += static_cast<std::uint32_t>(got);
  }
  // Bytes that arrived before an error are reported as well, even though the call then fails.
  if (bytesRead != nullptr) *bytesRead = done;
  if (error) return kFailed;
  // Compared with the request, not the limit: a read of 10 cut to 5 ends with done = 5 and counts
  // as short.
  return done == byteCount ? kOk : detail::ShortReadResult();
}

// Move methods 0, 1 and 2 count from the start, the current position and the end. All are turned
// into an absolute target, so the range checks happen once.
std::int32_t File::SetFilePointer(std::int64_t offset, std::int32_t moveMethod) {
  if (detail::CountSeekAndCheckFailure()) return kFailed;
  if (handle_ == kClosed) return kFailed;
  const int fd = Descriptor(handle_);
  std::int64_t base = 0;
  if (moveMethod == 1) {
    base = ::lseek(fd, 0, SEEK_CUR);
  } else if (moveMethod == 2) {
    struct stat info {};
    base = ::fstat(fd, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : -1;
  } else if (moveMethod != 0) {
    return kFailed;
  }
  if (base < 0) return kFailed;
  // Only a positive offset can overflow, since base is not negative at this point.
  if (offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset) return kFailed;
  const std::int64_t target = base + offset;
  if (target < 0) return kFailed;
  return ::lseek(fd, static_cast<off_t>(target), SEEK_SET) < 0 ? kFailed : kOk;
}

std::uint64_t File::SizeOnDisk() {
  // A result of 0 can mean a closed file, a failed query or an empty file.
  if (handle_ == kClosed) return 0;
  struct stat info {};
  if (::fstat(Descriptor(handle_), &info) != 0) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

void File::Close() {
  // Makes repeated calls harmless, so Create and the destructor can both call this and each opened
  // file is counted as closed once.
  if (handle_ == kClosed) return;
  ::close(Descriptor(handle_));
  handle_ = kClosed;
  access_ = 0;
  detail::CountFileClosed();
}

}  // namespace Kavo
