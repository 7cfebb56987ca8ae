// The pixel blocks of disposed frames, kept for the next frames of the same size.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pictura::detail {

// A zeroed block of at least `bytes` bytes (one when `bytes` is 0): a kept block of that size
// class when there is one, else a new one. Null when memory runs out.
std::uint8_t* TakePixels(std::size_t bytes);

// Gives a frame's block back: kept for reuse while the pool has room, else freed.
void GivePixels(std::uint8_t* pixels, std::size_t bytes);

}  // namespace pictura::detail
