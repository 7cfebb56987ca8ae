// Kavo::File: opening by UTF-16 path, reads and short reads, seeks, size, the recorded Create
// values and the injected faults the simulated host relies on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kavo/kavo.h"
#include "test_files.h"

namespace {

using platform_test::TempDir;
using platform_test::Utf16Path;

// Exercises Kavo::File on real files in a temporary folder: a test writes a file, opens it through
// the fixture, reads or seeks, and checks the result code together with the delivered count. The
// fixture notes how many files are open before the test body runs and expects the same number
// afterwards. Injected faults and the short-read convention are set through free functions, not on
// one File object, so they are shared state that has to be reset after a test. Faults count calls
// from the moment they are armed, so the order of arming and reading matters.
constexpr std::uint32_t kRead = 1;
constexpr std::uint32_t kReadWrite = 3;
constexpr std::uint32_t kOpenExisting = 8;
constexpr std::uint32_t kNormal = 1;

// Each byte is the digit of its own offset, so the text a read delivers shows where the read
// began: "23" means it started at position 2.
const std::string kTen = "0123456789";

class FileTest : public ::testing::Test {
 protected:
  // Taken before the body opens anything, so expectations are written as a difference and do not
  // depend on files open elsewhere.
  void SetUp() override { openBefore_ = Kavo::testing::OpenFiles(); }
  void TearDown() override {
    // A test that stops at a failed ASSERT can leave a fault armed. Without these resets it would
    // hit a read or seek of the next test.
    Kavo::testing::FailNthRead(0);
    Kavo::testing::CutNthRead(0);
    Kavo::testing::FailNthSeek(0);
    Kavo::testing::SetShortReads(Kavo::testing::ShortReads::kFail);
    // The File objects of the test body are destroyed by now, so a difference here means that a
    // close or a destructor did not give the file back.
    EXPECT_EQ(Kavo::testing::OpenFiles(), openBefore_) << "a file was left open";
  }
  // Passes the same value as access and as share mode. A result of 0 or more means success, which
  // is why callers use ASSERT_GE before they read.
  std::int32_t Open(Kavo::File& file, const std::filesystem::path& path,
                    std::uint32_t access = kRead) {
    return file.Create(Utf16Path(path), access, access, kOpenExisting, kNormal, false);
  }

  TempDir dir_;
  std::int64_t openBefore_ = 0;
};

TEST_F(FileTest, IsTheHostsSixteenByteObject) { EXPECT_EQ(sizeof(Kavo::File), 16u); }

TEST_F(FileTest, OpensAnExistingFileAndReportsItsSize) {
  Kavo::File file;
  ASSERT_GE(Open(file, dir_.Write("a.tif", kTen)), 0);
  EXPECT_EQ(Kavo::testing::OpenFiles(), openBefore_ + 1);
  EXPECT_EQ(file.SizeOnDisk(), 10u);
  file.Close();
  // The size goes from 10 to 0 with Close; there is no error code to test for.
  EXPECT_EQ(file.SizeOnDisk(), 0u) << "a closed file has no size";
  EXPECT_EQ(Kavo::testing::OpenFiles(), openBefore_);
}

TEST_F(FileTest, RefusesWhatItCannotOpen) {
  const auto existing = dir_.Write("here.tif", kTen);
  // The part before the zero unit names an existing file. Code that stopped at the zero would open
  // here.tif, so the refusal shows that the whole length is examined.
  const std::u16string withZero = existing.u16string() + u'\0' + u"x";
  struct Case {
    const char* what;
    Lunetta::UTF16String path;
    std::uint32_t access;
    std::uint32_t disposition;
  };
  // The last two cases name the existing file, so their refusal can only come from the access or
  // the disposition value, not from the path.
  const Case cases[] = {
      {"a missing file", Utf16Path(dir_.path() / "missing.tif"), kRead, kOpenExisting},
      {"a folder", Utf16Path(dir_.path()), kRead, kOpenExisting},
      {"an empty path", Lunetta::UTF16String(), kRead, kOpenExisting},
      {"a path with a 0 unit inside", Lunetta::UTF16String(withZero.data(), withZero.size()), kRead,
       kOpenExisting},
      {"neither read nor write access", Utf16Path(existing), 0, kOpenExisting},
      {"another disposition", Utf16Path(existing), kRead, 3},
  };
  for (const Case& c : cases) {
    Kavo::File file;
    EXPECT_LT(file.Create(c.path, c.access, c.access, c.disposition, kNormal, false), 0) << c.what;
    EXPECT_EQ(Kavo::testing::OpenFiles(), openBefore_) << c.what;
    // Starts at 99 so that a Read which fails without writing the count is noticed.
    std::uint32_t got = 99;
    char byte = 0;
    EXPECT_LT(file.Read(&byte, 1, &got), 0) << c.what;
    EXPECT_EQ(got, 0u) << c.what;
  }
}

TEST_F(FileTest, OpensNonAsciiNames) {
  // Latin-1, a BMP symbol and a character outside the BMP (a surrogate pair in UTF-16).
  const std::string name = "bild-\xC3\xA4-\xE2\x82\xAC-\xF0\x9D\x84\x9E.tif";
  Kavo::File file;
  // The name is written as UTF-8 and opened as UTF-16; reading the ten bytes back shows that both
  // forms reach the same file.
  ASSERT_GE(Open(file, dir_.Write(name, kTen)), 0);
  char bytes[10] = {};
  std::uint32_t got = 0;
  EXPECT_EQ(file.Read(bytes, 10, &got), 0);
  EXPECT_EQ(std::string(bytes, got), kTen);
}

TEST_F(FileTest, RecordsTheValuesOfEachCreateCall) {
  const auto path = dir_.Write("a.tif", kTen);
  struct Case {
    std::uint32_t access, share, disposition, attributes;
    bool flag;
  };
  // The last case has access 0, which Create refuses. The values must be recorded for a refused
  // call too, so the result of Create is ignored in the loop.
  const Case cases[] = {{kReadWrite, kReadWrite, kOpenExisting, kNormal, false},
                        {1, 1, 8, 1, true},
                        {0, 2, 5, 7, false}};
  for (const Case& c : cases) {
    const std::int64_t callsBefore = Kavo::testing::CreateCalls();
    Kavo::File file;
    (void)file.Create(Utf16Path(path), c.access, c.share, c.disposition, c.attributes, c.flag);
    const Kavo::testing::CreateCall last = Kavo::testing::LastCreate();
    EXPECT_EQ(Kavo::testing::CreateCalls(), callsBefore + 1);
    EXPECT_EQ(last.access, c.access);
    EXPECT_EQ(last.share, c.share);
    EXPECT_EQ(last.disposition, c.disposition);
    EXPECT_EQ(last.attributes, c.attributes);
    EXPECT_EQ(last.flag, c.flag);
  }
}

TEST_F(FileTest, ReadsInPiecesAndReportsAShortReadWithItsCount) {
  Kavo::File file;
  ASSERT_GE(Open(file, dir_.Write("a.tif", kTen)), 0);
  char bytes[16] = {};
  std::uint32_t got = 0;
  // The position goes from 0 to 4 here, stays at 4 for the empty read, and reaches 10 with the
  // read of 16. That last one returns -1 although six good bytes arrived, so a caller needs the
  // count as well as the result.
  EXPECT_EQ(file.Read(bytes, 4, &got), 0);
  EXPECT_EQ(std::string(bytes, got), "0123");
  EXPECT_EQ(file.Read(bytes, 0, &got), 0) << "reading nothing succeeds";
  EXPECT_EQ(got, 0u);
  // Six bytes are left: asking for more delivers them and reports the failure.
  EXPECT_EQ(file.Read(bytes, 16, &got), -1);
  EXPECT_EQ(std::string(bytes, got), "456789");
  EXPECT_EQ(file.Read(bytes, 1, &got), -1) << "at the end nothing is delivered";
  EXPECT_EQ(got, 0u);
}

TEST_F(FileTest, ReportsAShortReadAsTheConventionSays) {
  using Kavo::testing::ShortReads;
  EXPECT_EQ(Kavo::testing::GetShortReads(), ShortReads::kFail) << "the default";
  struct Case {
    ShortReads convention;
    std::int32_t shortResult;  // what a read cut short by the end of the file returns
  };
  for (const Case& c : {Case{ShortReads::kFail, -1}, Case{ShortReads::kSucceed, 0}}) {
    Kavo::testing::SetShortReads(c.convention);
    EXPECT_EQ(Kavo::testing::GetShortReads(), c.convention);
    Kavo::File file;
    ASSERT_GE(Open(file, dir_.Write("a.tif", kTen)), 0);
    char bytes[16] = {};
    std::uint32_t got = 0;
    // From position 7 only three bytes remain, so asking for 16 is cut short and leaves the
    // position at 10, where the next read finds nothing.
    ASSERT_EQ(file.SetFilePointer(7, 0), 0);
    EXPECT_EQ(file.Read(bytes, 16, &got), c.shortResult);
    EXPECT_EQ(std::string(bytes, got), "789");
    EXPECT_EQ(file.Read(bytes, 1, &got), c.shortResult) << "at the end: nothing delivered";
    EXPECT_EQ(got, 0u);
    ASSERT_EQ(file.SetFilePointer(0, 0), 0);
    EXPECT_EQ(file.Read(bytes, 10, &got), 0) << "a whole read succeeds under either";
    EXPECT_EQ(got, 10u);
    // An error is no short read: it fails under either convention.
    Kavo::testing::FailNthRead(1);
    // The position is 10, where a plain read of one byte would be short and return 0 under
    // kSucceed. The -1 therefore comes from the injected error.
    EXPECT_EQ(file.Read(bytes, 1, &got), -1);
    Kavo::File closed;
    EXPECT_EQ(closed.Read(bytes, 1, &got), -1);
  }
}

TEST_F(FileTest, CutsTheNthReadToHalfOnce) {
  using Kavo::testing::ShortReads;
  for (ShortReads convention : {ShortReads::kFail, ShortReads::kSucceed}) {
    Kavo::testing::SetShortReads(convention);
    const std::int32_t shortResult = convention == ShortReads::kFail ? -1 : 0;
    Kavo::File file;
    ASSERT_GE(Open(file, dir_.Write("a.tif", kTen)), 0);
    // Counted from here, the read of 2 passes and the read of 5 is cut to 5 / 2 = 2 bytes. The
    // position goes 0, 2, 4, so the third read delivers "45".
    Kavo::testing::CutNthRead(2);
    char bytes[16] = {};
    std::uint32_t got = 0;
    EXPECT_EQ(file.Read(bytes, 2, &got), 0);
    EXPECT_EQ(file.Read(bytes, 5, &got), shortResult);
    EXPECT_EQ(std::string(bytes, got), "23") << "half of 5, rounded down";
    EXPECT_EQ(file.Read(bytes, 2, &got), 0) << "the cut happens once";
    EXPECT_EQ(std::string(bytes, got), "45") << "the position moved by what was delivered";
    Kavo::testing::CutNthRead(1);
    // Four bytes are still left after position 6, so the empty result comes from the cut and not
    // from the end of the file.
    EXPECT_EQ(file.Read(bytes, 1, &got), shortResult) << "half of one byte is nothing";
    EXPECT_EQ(got, 0u);
  }
}

TEST_F(FileTest, SeeksFromTheStartTheCurrentPositionAndTheEnd) {
  Kavo::File file;
  ASSERT_GE(Open(file, dir_.Write("a.tif", kTen)), 0);
  struct Case {
    std::int64_t offset;
    std::int32_t method;
    std::int32_t result;
    const char* next;  // the two bytes a read then delivers ("" for none)
  };
  // Each case starts where the one before left the position (after its two-byte read).
  const Case cases[] = {
      {3, 0, 0, "34"},  {1, 1, 0, "67"}, {-3, 2, 0, "78"}, {-1, 1, 0, "89"}, {-1, 0, -1, ""},
      {-11, 2, -1, ""}, {0, 7, -1, ""},  {0, 0, 0, "01"},  {20, 0, 0, ""},   {0, 2, 0, ""},
  };
  // Traced: seek to 3, read "34", position 5; 1 further is 6, read "67", position 8; 3 before the
  // end is 7, read "78", position 9; 1 back is 8, read "89". Targets before the start (-1, or 10 -
  // 11) and the unknown method 7 are refused, while 20, beyond the end, is accepted and the read
  // there delivers nothing.
  for (const Case& c : cases) {
    EXPECT_EQ(file.SetFilePointer(c.offset, c.method), c.result)
        << "offset " << c.offset << " method " << c.method;
    if (c.result != 0) continue;  // a failed seek leaves the position: checked below
    char bytes[2] = {};
    std::uint32_t got = 0;
    (void)file.Read(bytes, 2, &got);
    EXPECT_EQ(std::string(bytes, got), c.next) << "offset " << c.offset << " method " << c.method;
  }
  // In the table the first good seek after the refusals starts from the beginning and would hide a
  // moved position. Here 5 - 6 = -1 is refused and the next read must still deliver '5'.
  ASSERT_EQ(file.SetFilePointer(5, 0), 0);
  EXPECT_LT(file.SetFilePointer(-6, 1), 0);
  char byte = 0;
  std::uint32_t got = 0;
  EXPECT_EQ(file.Read(&byte, 1, &got), 0);
  EXPECT_EQ(byte, '5') << "a refused seek moves nothing";
}

TEST_F(FileTest, FailsEveryOperationOnAClosedFile) {
  Kavo::File file;
  char byte = 0;
  std::uint32_t got = 7;
  EXPECT_LT(file.Read(&byte, 1, &got), 0);
  EXPECT_EQ(got, 0u);
  EXPECT_LT(file.SetFilePointer(0, 0), 0);
  EXPECT_EQ(file.SizeOnDisk(), 0u);
  file.Close();  // closing a closed file does nothing
}

TEST_F(FileTest, CreateOnAnOpenFileClosesTheFirstOne) {
  Kavo::File file;
  ASSERT_GE(Open(file, dir_.Write("a.tif", kTen)), 0);
  ASSERT_GE(Open(file, dir_.Write("b.tif", "xy")), 0);
  // One more than before, not two: the first file was closed by the second Create, and the size of
  // 2 shows that b.tif is the open one.
  EXPECT_EQ(Kavo::testing::OpenFiles(), openBefore_ + 1);
  EXPECT_EQ(file.SizeOnDisk(), 2u);
  // The old file is given up even when the new one cannot be opened, so a caller cannot go on with
  // b.tif after this.
  EXPECT_LT(Open(file, dir_.path() / "missing.tif"), 0);
  EXPECT_EQ(Kavo::testing::OpenFiles(), openBefore_) << "a failed Create leaves it closed";
}

TEST_F(FileTest, DestructionClosesTheFile) {
  {
    Kavo::File file;
    ASSERT_GE(Open(file, dir_.Write("a.tif", kTen)), 0);
    EXPECT_EQ(Kavo::testing::OpenFiles(), openBefore_ + 1);
  }
  EXPECT_EQ(Kavo::testing::OpenFiles(), openBefore_);
}

TEST_F(FileTest, FailsTheNthReadOnceAndCountsCalls) {
  Kavo::File file;
  ASSERT_GE(Open(file, dir_.Write("a.tif", kTen)), 0);
  const std::int64_t readsBefore = Kavo::testing::ReadCalls();
  // The second read from here fails. Reads cover 0 to 2, nothing, then 2 to 4, and the failed call
  // is counted as well, which gives three calls.
  Kavo::testing::FailNthRead(2);
  char bytes[4] = {};
  std::uint32_t got = 0;
  EXPECT_EQ(file.Read(bytes, 2, &got), 0);
  EXPECT_EQ(file.Read(bytes, 2, &got), -1);
  EXPECT_EQ(got, 0u) << "an injected failure delivers nothing";
  EXPECT_EQ(file.Read(bytes, 2, &got), 0) << "the failure happens once";
  EXPECT_EQ(std::string(bytes, got), "23") << "the failed read did not move the position";
  EXPECT_EQ(Kavo::testing::ReadCalls(), readsBefore + 3);
}

TEST_F(FileTest, FailsTheNthSeekOnceAndCountsCalls) {
  Kavo::File file;
  ASSERT_GE(Open(file, dir_.Write("a.tif", kTen)), 0);
  const std::int64_t seeksBefore = Kavo::testing::SeekCalls();
  Kavo::testing::FailNthSeek(1);
  EXPECT_LT(file.SetFilePointer(4, 0), 0);
  EXPECT_EQ(file.SetFilePointer(4, 0), 0);
  EXPECT_EQ(Kavo::testing::SeekCalls(), seeksBefore + 2);
  // Arms a failure and takes it back before a seek can use it up.
  Kavo::testing::FailNthSeek(1);
  Kavo::testing::FailNthSeek(0);
  EXPECT_EQ(file.SetFilePointer(4, 0), 0) << "0 disarms a pending failure";
}

#if defined(_WIN32)
TEST_F(FileTest, EnforcesTheShareModeOnWindows) {
  const auto path = dir_.Write("a.tif", kTen);
  Kavo::File reader;
  ASSERT_GE(reader.Create(Utf16Path(path), kRead, kRead, kOpenExisting, kNormal, false), 0);
  Kavo::File writer;
  // The writer asks for write access while the reader that is already open shares reading only.
  EXPECT_LT(writer.Create(Utf16Path(path), kReadWrite, kReadWrite, kOpenExisting, kNormal, false),
            0)
      << "the first opener allows reading only";
  // Asks for reading only, which the first opener shares, and itself shares reading, which the
  // first opener already does.
  Kavo::File secondReader;
  EXPECT_GE(secondReader.Create(Utf16Path(path), kRead, kReadWrite, kOpenExisting, kNormal, false),
            0);
}
#endif

}  // namespace
