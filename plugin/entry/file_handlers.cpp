// Selectors 39, 8 and 9: open a TIFF file through the host's file object, close it, drop it.
#include <cstdint>
#include <memory>
#include <new>

#include "boundary/host_block.h"
#include "boundary/host_services.h"
#include "entry/handlers.h"
#include "kavo/kavo.h"
#include "lunetta/lunetta.h"
#include "tiff/tiff_image_record.h"
#include "tiff/tiff_parser.h"

namespace corvelle::entry {

namespace {

// The open record, host-owned and byte-packed.
constexpr std::size_t kOpenPath = 12;
constexpr std::size_t kOpenRecordHandle = 36;
constexpr std::size_t kOpenAccessMode = 48;
constexpr std::size_t kOpenHostIdentifier = 52;

// Values passed to Kavo::File::Create.
constexpr std::uint32_t kAccessReadWrite = 3;
constexpr std::uint32_t kAccessRead = 1;
constexpr std::uint32_t kDispositionOpenExisting = 8;
constexpr std::uint32_t kAttributesNormal = 1;

// The file-object slot holds 0 or all ones when no file is open.
constexpr std::uint64_t kSlotClosed = ~std::uint64_t{0};

// Close comes before delete, and it also runs for a file whose Create failed, since OpenFile hands
// the object to this deleter before opening it.
struct FileCloser {
  void operator()(Kavo::File* file) const {
    file->Close();
    delete file;
  }
};
using OpenedFile = std::unique_ptr<Kavo::File, FileCloser>;

}  // namespace

// The file and the record are published only at the end: an early return writes neither the slot
// nor the open record, while the deleter closes and frees the file object.
ImportResult OpenFile(const void* hostParams, void* fileSlot, void* openRecord) {
  std::unique_ptr<Kavo::File> allocated(new (std::nothrow) Kavo::File());
  if (!allocated) return kImportOutOfMemory;
  OpenedFile file(allocated.release());

  const auto* pathUnits = boundary::LoadPointerAt<const char16_t>(openRecord, kOpenPath);
  const Lunetta::UTF16String path =
      pathUnits != nullptr ? Lunetta::UTF16String(pathUnits) : Lunetta::UTF16String();
  // Mode 1 asks for read-write (3); any other value, 0 included, asks for read access (1).
  const std::uint32_t access = boundary::LoadAt<std::uint32_t>(openRecord, kOpenAccessMode) == 1
                                   ? kAccessReadWrite
                                   : kAccessRead;
  if (file->Create(path, access, access, kDispositionOpenExisting, kAttributesNormal, false) < 0) {
    return kImportFileOpenFailed;
  }

  boundary::Handle record = boundary::LoadPointerAt<void*>(openRecord, kOpenRecordHandle);
  // A handle already in the open record is reused without reading the file again; only a null one
  // leads to a parse.
  if (record == nullptr) {
    const boundary::MemoryCallbacks memory =
        boundary::ReadMemoryCallbacks(boundary::MemoryCallbacksTable(hostParams));
    boundary::Handle parsed = nullptr;
    const ImportResult result = tiff::ParseTiffFile(file.get(), &parsed, true, memory);
    if (result != kImportOk) return result;
    // The parser reports a failed allocation as success without a record.
    if (parsed == nullptr) return kImportOutOfMemory;
    record = parsed;
  }

  // Set for a reused record as well, so the identifier follows the latest open.
  boundary::BlockOf<tiff::TiffImageRecord>(record)->hostIdentifier =
      boundary::LoadAt<std::uint32_t>(openRecord, kOpenHostIdentifier);
  boundary::StoreAt<std::uintptr_t>(openRecord, kOpenRecordHandle,
                                    reinterpret_cast<std::uintptr_t>(record));
  // release() waits until no failure return is left; from here the slot owns the file until
  // CloseFile takes it back.
  boundary::StoreAt<std::uintptr_t>(fileSlot, 0, reinterpret_cast<std::uintptr_t>(file.release()));
  return kImportOk;
}

// Can be called repeatedly: the first close leaves all ones in the slot, and the next call sees
// that value and returns before touching the freed object.
ImportResult CloseFile(void* fileSlot) {
  if (fileSlot == nullptr) return kImportOk;
  const auto value = boundary::LoadAt<std::uint64_t>(fileSlot, 0);
  if (value == 0 || value == kSlotClosed) return kImportOk;
  OpenedFile file(reinterpret_cast<Kavo::File*>(static_cast<std::uintptr_t>(value)));
  file.reset();
  boundary::StoreAt<std::uint64_t>(fileSlot, 0, kSlotClosed);
  return kImportOk;
}

// CloseFile accepts a null or already closed slot, so the record is dropped in those cases too. It
// goes back through the host's memory callbacks, read from the same table OpenFile uses for the
// parser.
ImportResult DisposeFile(const void* hostParams, void* fileSlot, void* recordHandle) {
  CloseFile(fileSlot);
  if (recordHandle != nullptr) {
    boundary::ReadMemoryCallbacks(boundary::MemoryCallbacksTable(hostParams))
        .Dispose(static_cast<boundary::Handle>(recordHandle));
  }
  return kImportOk;
}

}  // namespace corvelle::entry
