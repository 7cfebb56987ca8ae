// Which path the LZW decoder takes in this run of the codecs tests. CTest runs them twice: on the
// widest path this machine has, and with CORVELLE_TEST_LZW_PATH=portable on the portable one, so
// that a machine with AVX-512 holds both builds of the decoder to every test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codecs/lzw_paths.h"

namespace {

using corvelle::codecs::LzwPath;

class LzwPathEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* asked = std::getenv("CORVELLE_TEST_LZW_PATH");
    const bool portable = asked != nullptr && std::strcmp(asked, "portable") == 0;
    corvelle::codecs::testing::LimitLzwPath(portable ? LzwPath::kPortable : LzwPath::kAvx512);
    const bool wide = !portable && corvelle::codecs::LzwPathAvailable(LzwPath::kAvx512);
    std::printf("[ lzw path ] %s\n", wide ? "AVX-512" : "portable");
  }
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new LzwPathEnvironment);

}  // namespace
