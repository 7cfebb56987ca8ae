// CopyFile2, which the STL's filesystem.cpp calls for std::filesystem::copy_file and Wine 8's
// kernel32 does not export: the same copy through CopyFileExW, bound to the import slot the
// STL's call goes through.
#include <windows.h>

namespace {
HRESULT WINAPI CopyFile2OverCopyFileEx(PCWSTR from, PCWSTR to,
                                       COPYFILE2_EXTENDED_PARAMETERS* parameters) {
  DWORD flags = parameters != nullptr ? parameters->dwCopyFlags : 0;
  BOOL cancel = FALSE;
  if (CopyFileExW(from, to, nullptr, nullptr, &cancel, flags & COPY_FILE_FAIL_IF_EXISTS)) {
    return S_OK;
  }
  return HRESULT_FROM_WIN32(GetLastError());
}
}  // namespace

extern "C" decltype(&CopyFile2OverCopyFileEx) __imp_CopyFile2 = CopyFile2OverCopyFileEx;
