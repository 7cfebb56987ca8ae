// Shared set-up of the parser tests: crafted files parsed through a real Kavo::File with the
// simulated host's memory callbacks, and the record copied out before its handle is disposed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "boundary/host_services.h"
#include "corvelle_host/simulated_host.h"
#include "kavo/kavo.h"
#include "lunetta/lunetta.h"
#include "tiff/tiff_image_record.h"
#include "tiff/tiff_parser.h"
#include "refusal_cases.h"
#include "tiff_builder.h"

namespace corvelle::testing {

using Bytes = std::vector<std::uint8_t>;
using Kavo::testing::ShortReads;

// The two ways a file object may report a read that the end of the file cuts short.
inline constexpr ShortReads kBothShortReadConventions[] = {ShortReads::kFail, ShortReads::kSucceed};
inline const char* ShortReadsName(ShortReads convention) {
  return convention == ShortReads::kFail ? "fail" : "succeed";
}

struct ParseOutcome {
  ImportResult result = kImportFailed;
  bool hasRecord = false;
  std::size_t blockSize = 0;  // bytes of the returned handle's block
  Bytes block;                // the whole block as the parser left it

  const tiff::TiffImageRecord& record() const {
    return *reinterpret_cast<const tiff::TiffImageRecord*>(block.data());
  }
  tiff::StripEntry strip(std::size_t index) const {
    tiff::StripEntry entry{};
    std::memcpy(&entry, block.data() + tiff::kRecordHeadSize + index * sizeof entry, sizeof entry);
    return entry;
  }
};

// Opens `path` for reading as the open-file handler does.
inline bool OpenForReading(Kavo::File& file, const std::filesystem::path& path) {
  const std::u16string units = path.u16string();
  return file.Create(Lunetta::UTF16String(units.c_str(), units.size()), 1, 1, 8, 1, false) >= 0;
}

class ParserTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Kavo::testing::SetShortReads(ShortReads::kFail);
    EXPECT_EQ(host_.LiveHandles(), 0) << "memory handles leaked";
    EXPECT_EQ(host_.BadDisposals(), 0) << "a handle was disposed of that the host did not hold";
  }

  // Parses the file at `path`; checks that *outRecord is written only on success, and that the
  // parse leaves exactly the returned handle alive. The handle is disposed of afterwards.
  ParseOutcome ParsePath(const std::filesystem::path& path, bool withStrips = true,
                         const boundary::MemoryCallbacks* memory = nullptr) {
    Kavo::File file;
    ParseOutcome outcome;
    if (!OpenForReading(file, path)) {
      ADD_FAILURE() << "cannot open " << path;
      return outcome;
    }
    const std::int64_t before = host_.LiveHandles();
    void* marker = nullptr;
    const boundary::Handle untouched = &marker;
    boundary::Handle slot = untouched;
    outcome.result = tiff::ParseTiffFile(&file, &slot, withStrips, memory ? *memory : memory_);
    outcome.hasRecord = slot != untouched;
    if (outcome.result != kImportOk) {
      EXPECT_FALSE(outcome.hasRecord) << "the record slot was written on failure";
    }
    EXPECT_EQ(host_.LiveHandles(), before + (outcome.hasRecord && memory == nullptr ? 1 : 0));
    if (outcome.hasRecord && memory == nullptr) {
      outcome.blockSize = host_.HandleSize(slot);
      const auto* bytes = static_cast<const std::uint8_t*>(*slot);
      outcome.block.assign(bytes, bytes + outcome.blockSize);
      host_.DisposeHandle(slot);
    }
    return outcome;
  }

  ParseOutcome Parse(const Bytes& bytes, bool withStrips = true) {
    TempFile file(bytes);
    return ParsePath(file.path(), withStrips);
  }

  // Parses and expects a record; the test stops when there is none.
  ParseOutcome ParseOk(const Bytes& bytes, bool withStrips = true) {
    ParseOutcome outcome = Parse(bytes, withStrips);
    EXPECT_EQ(outcome.result, kImportOk);
    EXPECT_TRUE(outcome.hasRecord);
    if (!outcome.hasRecord) outcome.block.assign(tiff::kInitialRecordSize, 0);
    return outcome;
  }

  host::SimulatedHost host_;
  boundary::MemoryCallbacks memory_ = boundary::ReadMemoryCallbacks(host_.memoryCallbacks());
};

}  // namespace corvelle::testing
