// Kavo::File on Windows: a CreateFileW handle with the host's access, share and open values.
#include <windows.h>

#include <limits>

#include "fault_hooks.h"
#include "file_common.h"
#include "kavo/kavo.h"

namespace Kavo {

namespace {
constexpr std::intptr_t kClosed = detail::kClosedHandle;
using detail::kAccessRead;
using detail::kAccessWrite;

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
}  // namespace

File::File() : handle_(kClosed), access_(0), reserved_(0) {}

File::~File() { Close(); }

std::int32_t File::Create(const Lunetta::UTF16String& path, std::uint32_t access,
                          std::uint32_t share, std::uint32_t disposition, std::uint32_t attributes,
                          bool flag) {
  // Recorded ahead of the checks, so LastCreate also shows requests that were refused. Whatever
  // was open is then closed, even if the new request fails.
  detail::RecordCreate(access, share, disposition, attributes, flag);
  Close();
  DWORD desiredAccess = 0;
  // The host's bits 1 and 2 are translated one by one, so 3 asks for both GENERIC_READ and
  // GENERIC_WRITE.
  if (access & kAccessRead) desiredAccess |= GENERIC_READ;
  if (access & kAccessWrite) desiredAccess |= GENERIC_WRITE;
  if (desiredAccess == 0 || detail::RefusedRequest(path, disposition)) return kFailed;
  DWORD shareMode = 0;
  // The share argument uses the same two bits as access. A share of 0 leaves the mode at 0, which
  // makes the open exclusive.
  if (share & kAccessRead) shareMode |= FILE_SHARE_READ;
  if (share & kAccessWrite) shareMode |= FILE_SHARE_WRITE;
  // Unbuffered access (`flag`) would demand sector-aligned reads, which callers do not make, so
  // it is not passed on.
  HANDLE file = ::CreateFileW(reinterpret_cast<const wchar_t*>(path.c_str()), desiredAccess,
                              shareMode, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // CreateFileW signals failure with this value rather than null. It equals kClosed, so a handle
  // stored below can never look like a closed file.
  if (file == INVALID_HANDLE_VALUE) return kFailed;
  handle_ = reinterpret_cast<std::intptr_t>(file);
  access_ = access;
  detail::CountFileOpened();
  return kOk;
}

std::int32_t File::Read(void* buffer, std::uint32_t byteCount, std::uint32_t* bytesRead) {
  if (bytesRead != nullptr) *bytesRead = 0;
  // The plan is drawn before the state checks, so even a call that fails on a closed handle uses
  // up one step of an armed countdown.
  const detail::ReadPlan plan = detail::CountRead(byteCount);
  if (plan.fail) return kFailed;
  if (handle_ == kClosed || (buffer == nullptr && byteCount > 0)) return kFailed;
  auto* out = static_cast<unsigned char*>(buffer);
  std::uint32_t done = 0;
  bool error = false;
  // Repeats until the limit is reached or ReadFile succeeds with 0 bytes, its sign for the end of
  // a file. With byteCount 8 and a cut limit of 4, the loop stops at 4 and the result comes from
  // ShortReadResult.
  while (done < plan.limit) {
    DWORD got = 0;
    if (!::ReadFile(AsHandle(handle_), out + done, plan.limit - done, &got, nullptr)) {
      error = true;
      break;
    }
    if (got == 0) break;  // the end of the file
    done += got;
  }
  // Set on the error path too, so the caller learns how much of the buffer was filled.
  if (bytesRead != nullptr) *bytesRead = done;
  if (error) return kFailed;
  return done == byteCount ? kOk : detail::ShortReadResult();
}

std::int32_t File::SetFilePointer(std::int64_t offset, std::int32_t moveMethod) {
  if (detail::CountSeekAndCheckFailure()) return kFailed;
  if (handle_ == kClosed) return kFailed;
  std::int64_t base = 0;
  if (moveMethod == 1) {
    LARGE_INTEGER zero{};
    LARGE_INTEGER position{};
    // Moving by zero from the current position changes nothing and returns where the pointer
    // stands.
    if (!::SetFilePointerEx(AsHandle(handle_), zero, &position, FILE_CURRENT)) return kFailed;
    base = position.QuadPart;
  } else if (moveMethod == 2) {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(AsHandle(handle_), &size)) return kFailed;
    base = size.QuadPart;
  } else if (moveMethod != 0) {
    return kFailed;
  }
  // Tested before adding, because signed overflow is undefined. A base of INT64_MAX - 5 accepts an
  // offset of 5 and refuses 6.
  if (offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset) return kFailed;
  LARGE_INTEGER target{};
  target.QuadPart = base + offset;
  if (target.QuadPart < 0) return kFailed;
  // The target is already absolute, so the move is made from the start of the file whatever
  // moveMethod was.
  return ::SetFilePointerEx(AsHandle(handle_), target, nullptr, FILE_BEGIN) ? kOk : kFailed;
}

std::uint64_t File::SizeOnDisk() {
  // Callers cannot tell this 0 from an empty file or a failed size query.
  if (handle_ == kClosed) return 0;
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(AsHandle(handle_), &size)) return 0;
  return static_cast<std::uint64_t>(size.QuadPart);
}

void File::Close() {
  // Keeps the opened and closed counts paired: a second Close, or the destructor after one, does
  // nothing.
  if (handle_ == kClosed) return;
  ::CloseHandle(AsHandle(handle_));
  handle_ = kClosed;
  access_ = 0;
  detail::CountFileClosed();
}

}  // namespace Kavo
