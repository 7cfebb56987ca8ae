// std::nothrow, the tag of the non-throwing allocation functions.
#include <new>

namespace std {
nothrow_t const nothrow{};
}
