// The host session calls the plug-in's selectors in the order the video application does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/host_session.h"
#include "corvelle_host/simulated_host.h"

namespace corvelle::cli {
namespace {

// A stand-in plug-in that records every selector and answers with a chosen open result; it
// registers one format and otherwise reports success, writing nothing.
struct Recorder {
  std::vector<std::uint32_t> selectors;
  // The file object's short-read convention while each selector ran.
  std::vector<Kavo::testing::ShortReads> shortReads;
  std::int32_t openResult = 0;
  // Answer to selector 14 for index 0. It has to be set before Start, because that is when the
  // host asks.
  std::int32_t formatResult = 0;
};
// The entry is a plain function without a context argument, so it finds the running test's
// recorder here. It must point at a live recorder whenever a session exists, including while the
// session is destroyed, since that sends selector 1.
Recorder* gRecorder = nullptr;

std::int32_t RecordingEntry(std::uint32_t selector, void*, std::int64_t param1, std::int64_t) {
  gRecorder->selectors.push_back(selector);
  gRecorder->shortReads.push_back(Kavo::testing::GetShortReads());
  // Index 0 gets the one format and index 1 gets 301, which ends the enumeration. A host that
  // accepts the format thus asks exactly twice.
  if (selector == 14) return param1 == 0 ? gRecorder->formatResult : 301;
  if (selector == 39) return gRecorder->openResult;
  return 0;
}

class SessionOrderTest : public ::testing::Test {
 protected:
  void SetUp() override { gRecorder = &recorder_; }
  void TearDown() override { gRecorder = nullptr; }

  std::unique_ptr<HostSession> Start(std::string* error) {
    return HostSession::StartLinked(host::PluginLibrary::FromEntry(RecordingEntry, "recorder"),
                                    error);
  }
  Recorder recorder_;
};

using Selectors = std::vector<std::uint32_t>;

TEST_F(SessionOrderTest, ImportCycleThenShutdownAtTheEnd) {
  std::string error;
  auto session = Start(&error);
  ASSERT_NE(session, nullptr) << error;
  EXPECT_EQ(recorder_.selectors, (Selectors{14, 14}));  // until "no more indices"
  CycleOptions options;
  options.import = true;
  const FileReport report = session->Run("picture.tif", options);
  // Selector 47 is the import: it is the one call the info cycle below lacks, and it sits between
  // 12 and 9.
  EXPECT_EQ(recorder_.selectors, (Selectors{14, 14, 39, 45, 27, 37, 12, 47, 9}));
  EXPECT_EQ(report.importResult, 0);
  session.reset();
  // Destroying the session sends selector 1, last of all and once; Run must not send it.
  EXPECT_EQ(recorder_.selectors.back(), 1u);
  EXPECT_EQ(std::count(recorder_.selectors.begin(), recorder_.selectors.end(), 1u), 1);
}

// The host's short-read convention holds while the plug-in runs, and only then.
TEST_F(SessionOrderTest, TheHostsShortReadConventionHoldsDuringEachCall) {
  using Kavo::testing::ShortReads;
  std::string error;
  auto session = Start(&error);
  ASSERT_NE(session, nullptr) << error;
  session->host().SetShortReads(ShortReads::kSucceed);
  // Start has already recorded calls made before the convention was changed, and those are not
  // what the loop below checks.
  recorder_.shortReads.clear();
  session->Run("picture.tif", CycleOptions{});
  // An empty list would let the loop pass without checking anything.
  ASSERT_FALSE(recorder_.shortReads.empty());
  for (const ShortReads convention : recorder_.shortReads) {
    EXPECT_EQ(convention, ShortReads::kSucceed);
  }
  EXPECT_EQ(Kavo::testing::GetShortReads(), ShortReads::kFail) << "put back after each call";
}

TEST_F(SessionOrderTest, InfoAsksEverythingButTheImport) {
  std::string error;
  auto session = Start(&error);
  ASSERT_NE(session, nullptr) << error;
  recorder_.selectors.clear();
  session->Run("a.tif", CycleOptions{});
  session->Run("b.tif", CycleOptions{});
  EXPECT_EQ(recorder_.selectors, (Selectors{39, 45, 27, 37, 12, 9, 39, 45, 27, 37, 12, 9}));
}

TEST_F(SessionOrderTest, ARefusedFileIsAskedNothingMore) {
  recorder_.openResult = 29;
  std::string error;
  auto session = Start(&error);
  ASSERT_NE(session, nullptr) << error;
  recorder_.selectors.clear();
  CycleOptions options;
  options.import = true;
  const FileReport report = session->Run("bad.tif", options);
  // Not even 9 follows, since the file was never opened.
  EXPECT_EQ(recorder_.selectors, (Selectors{39}));
  EXPECT_EQ(FinalResult(report), 29);
  EXPECT_FALSE(report.importResult.has_value());
}

TEST_F(SessionOrderTest, BenchCycle) {
  std::string error;
  auto session = Start(&error);
  ASSERT_NE(session, nullptr) << error;
  recorder_.selectors.clear();
  // No valid time, so the check below shows that TimedCycle stored one.
  double ms = -1;
  EXPECT_EQ(session->TimedCycle("a.tif", &ms), 0);
  EXPECT_GE(ms, 0);
  EXPECT_EQ(recorder_.selectors, (Selectors{39, 45, 27, 47, 9}));
}

TEST_F(SessionOrderTest, APluginThatRegistersNoFormatIsRejected) {
  recorder_.formatResult = 3;
  std::string error;
  EXPECT_EQ(Start(&error), nullptr);
  EXPECT_NE(error.find("registers no file format"), std::string::npos) << error;
  EXPECT_NE(error.find("kImportUnsupported (3)"), std::string::npos) << error;
}

TEST(FinalResultTest, OpenResultUnlessTheFileOpenedAndWasImported) {
  FileReport report;
  report.openResult = 30;
  EXPECT_EQ(FinalResult(report), 30);
  report.openResult = 0;
  EXPECT_EQ(FinalResult(report), 0);
  // Once the file has opened, an import result replaces the 0 of the open, here with 1.
  report.importResult = 1;
  EXPECT_EQ(FinalResult(report), 1);
}

TEST(PixelFormatTextTest, FourCharacterCodes) {
  // Pixel formats are read from the low byte up: 0x62, 0x67, 0x72, 0x61 give b, g, r, a. A byte
  // that isn't printable becomes a question mark, as 0x7F, 0x01 and 0x00 do below.
  EXPECT_EQ(PixelFormatText(0x61726762), "bgra");
  EXPECT_EQ(PixelFormatText(0x61726742), "Bgra");
  EXPECT_EQ(PixelFormatText(0x00017F41), "A???");
  // Type codes go the other way, high byte first: 0x54 is T.
  EXPECT_EQ(TypeCodeText(0x54494646), "TIFF");
  EXPECT_EQ(TypeCodeText(0x494D5054), "IMPT");
}

}  // namespace
}  // namespace corvelle::cli
