// Selector 47: decodes an open file's image into a host frame.
#pragma once

#include <cstddef>

#include "boundary/import_result.h"

namespace Kavo {
class File;
}

namespace corvelle::frame {

// Bytes of a compressed strip read at a time: the one input piece an import holds (no more than
// the largest strip, nor than the file). Chosen by an A/B run of the whole cycle
// (docs/performance.md).
inline constexpr std::size_t kStripPieceBytes = 262144;

// `hostParams` is the host's common block (for the memory and utility callbacks), `file` the file
// object that selector 39 opened, `frameRequest` the host's frame request record. Creates the
// output frame in the requested pixel format, decodes and converts the strips in bands of at most
// 16 rows, and hands the frame to the host's cache. Returns a result code; throws nothing the
// caller has to expect beyond std::bad_alloc from the standard library.
[[nodiscard]] ImportResult ImportFrame(const void* hostParams, Kavo::File* file,
                                       void* frameRequest);

#if defined(CORVELLE_PIECE_SIZE_HOOK)
namespace testing {
// Test builds: the bytes of a compressed strip read at a time (0 = the build's own size).
void SetStripPieceBytes(std::size_t bytes);
}  // namespace testing
#endif

}  // namespace corvelle::frame
