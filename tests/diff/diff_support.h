// Shared set-up of the differential tests: the plug-in loaded once, a fixture folder for the
// run, and the check that one fixture imports to exactly the frame libtiff's samples give.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "corvelle_host/simulated_host.h"
#include "tiff_fixture.h"
#include "tiff_oracle.h"

namespace corvelle::oracle {

// Loads the plug-in and makes the fixture folder before the first test; removes the folder and
// prints how many fixtures matched after the last.
class DiffEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;

  static const host::PluginLibrary* plugin() { return plugin_.get(); }
  static std::string FixturePath(const std::string& name);
  // Fixtures compared and fixtures whose frame matched, per group, printed at the end.
  static void CountCase(const std::string& group, bool matched);

 private:
  static inline std::unique_ptr<host::PluginLibrary> plugin_;
  static inline std::string folder_;
};

// A pixel kind and a compression scheme of the fixtures.
struct Kind {
  const char* name;
  std::uint16_t bits, samples, photometric;
};
struct Scheme {
  const char* name;
  std::uint16_t compression, predictor;
};

// One fixture of a parameterised test, named for GoogleTest.
struct DiffCase {
  std::string name;
  TiffFixture fixture;
  std::uint32_t pixelFormat = 0;  // 0: the format selector 27 names
};
inline void PrintTo(const DiffCase& c, std::ostream* out) { *out << c.name; }

// The fixture of `kind` compressed with `scheme`, and its readable name:
// scheme_kind_order_strips_wWIDTH[_hHEIGHT]_content.
DiffCase MakeCase(const Kind& kind, const Scheme& scheme, ByteOrder order,
                  std::uint32_t rowsPerStrip, std::uint32_t width, std::uint32_t height,
                  Content content, std::uint32_t seed, bool nameHeight = false);

// Writes `fixture` as `name`.tif, imports it through the simulated host (asking for
// `pixelFormat`, or selector 27's answer when 0) and expects the result and the frame that the
// oracle derives, plus balanced handles and frames. Adds failures; true when all held.
bool ImportMatchesOracle(const std::string& group, const std::string& name,
                         const TiffFixture& fixture, std::uint32_t pixelFormat = 0);

}  // namespace corvelle::oracle
