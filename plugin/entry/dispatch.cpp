// xImportEntry: the plug-in's one exported function, dispatching on the selector.
#include <cstdint>
#include <new>

#include "boundary/import_result.h"
#include "cpu/compiler.h"
#include "entry/handlers.h"
#include "entry/module_object.h"
#include "frame/frame_import.h"
#include "kavo/kavo.h"


namespace corvelle::entry {

namespace {

// The host sends pointers and plain integers through the same two 64-bit parameters. Going through
// intptr_t first brings the value to pointer width, so a 32-bit build drops the upper half.
void* AsPointer(std::int64_t value) {
  return reinterpret_cast<void*>(static_cast<std::intptr_t>(value));
}

// The selector alone decides how param1 and param2 are read: GetFormat and GetPixelFormat take
// param1 as an index, the other handlers that use it take it as a pointer. A parameter the handler
// has no use for is ignored.
std::int32_t Dispatch(std::uint32_t selector, void* host, std::int64_t param1,
                      std::int64_t param2) {
  switch (selector) {
    case 0:
      return kAnswerSelector0;
    case 28:
      return kAnswerSelector28;
    case 36:
      return kAnswerSelector36;
    case kSelectorShutdown:
      return Shutdown();
    case kSelectorCloseFile:
      return CloseFile(AsPointer(param1));
    case kSelectorDisposeFile:
      return DisposeFile(host, AsPointer(param1), AsPointer(param2));
    case kSelectorGetDescription:
      return GetDescription(AsPointer(param2));
    case kSelectorGetFormat:
      return GetFormat(param1, AsPointer(param2));
    case kSelectorGetPixelFormat:
      return GetPixelFormat(param1, AsPointer(param2));
    case kSelectorGetImageInfo:
      return GetImageInfo(AsPointer(param2));
    case kSelectorOpenFile:
      return OpenFile(host, AsPointer(param1), AsPointer(param2));
    case kSelectorGetFrameSize:
      return GetFrameSize(AsPointer(param1));
    case kSelectorImportFrame:
      return frame::ImportFrame(host, static_cast<Kavo::File*>(AsPointer(param1)),
                                AsPointer(param2));
    // An unknown selector gets this answer without host or either parameter being touched.
    default:
      return kImportUnsupported;
  }
}

}  // namespace

ImportResult Shutdown() {
  // Assigning the empty reference drops this holder's count; a ModuleReference still alive keeps
  // the object until it goes too.
  AssignModuleRef(ModuleObject(), Kavo::ModuleRef{nullptr, nullptr});
  return kImportOk;
}

}  // namespace corvelle::entry

// Every handler reports failure by result code; nothing thrown inside (a failed allocation in a
// standard container, say) may cross into the host.
extern "C" CORVELLE_EXPORT std::int32_t xImportEntry(std::uint32_t selector, void* host,
                                                     std::int64_t param1, std::int64_t param2) {
  try {
    return corvelle::entry::Dispatch(selector, host, param1, param2);
  } catch (const std::bad_alloc&) {
    // Running out of memory keeps its own code, so the host can tell it from the general failure
    // below.
    return corvelle::kImportOutOfMemory;
  } catch (...) {
    return corvelle::kImportFailed;
  }
}
