// Shared set-up of the differential tests: the plug-in loaded once, a fixture folder for the
// run, and the check that one fixture imports to exactly the frame libtiff's samples give.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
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

// Writes `spec` as `name`.tif, imports it through the simulated host (asking for
// `pixelFormat`, or selector 27's answer when 0) and expects the result and the frame that the
// oracle derives, plus balanced handles and frames. Adds failures; true when all held.
bool ImportMatchesOracle(const std::string& group, const std::string& name,
                         const FixtureSpec& spec, std::uint32_t pixelFormat = 0);

}  // namespace corvelle::oracle
