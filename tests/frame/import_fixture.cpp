// The frame import tests' fixture: linked plug-in, simulated host, balance checks, frame rows.
#include "import_fixture.h"

#include <cstring>

#include "frame/frame_buffers.h"
#include "kavo/kavo.h"

// Takes one file at a time through the linked plug-in entry and a simulated host, and gathers what
// the import left behind. Import opens the file, arms faults, imports, disarms, takes its snapshot
// and only then disposes of the file; the frame helpers turn the result into plain bytes to
// compare with the expected ones. The copy record lies outside the host object, so set-up and
// tear-down clear it. Tear-down empties the cache before counting, since cached frames are still
// live.
extern "C" std::int32_t xImportEntry(std::uint32_t selector, void* host, std::int64_t param1,
                                     std::int64_t param2);

namespace corvelle::testing {

void FrameImportTest::SetUpTestSuite() {
  plugin_ = host::PluginLibrary::FromEntry(&xImportEntry, "corvelle_core (linked)");
}

void FrameImportTest::SetUp() {
  framesBefore_ = host_.LiveFrames();
  vexlRecordCopies(true);
  vexlClearCopies();
}

void FrameImportTest::TearDown() {
  vexlRecordCopies(false);
  vexlClearCopies();
  host_.ClearCache();
  EXPECT_EQ(host_.LiveHandles(), 0) << "memory handles leaked";
  EXPECT_EQ(host_.LiveFrames(), framesBefore_) << "frames leaked";
  EXPECT_EQ(host_.BadDisposals(), 0);
  EXPECT_EQ(Kavo::testing::OpenFiles(), 0) << "files left open";
}

Imported FrameImportTest::Import(const std::vector<std::uint8_t>& bytes, std::uint32_t pixelFormat,
                                 const std::function<void()>& arm) {
  Imported imported;
  TempFile file(bytes);
  host::OpenedFile opened = host_.OpenFile(plugin(), file.Utf16Path());
  EXPECT_EQ(opened.result, 0) << "the fixture does not open";
  if (opened.result != 0) return imported;
  vexlClearCopies();
  // The host's list of creation calls grows from import to import; this count marks where the
  // calls of this one begin.
  const std::size_t creationsBefore = host_.frameCreationCalls().size();
  if (arm) arm();
  const host::ImportedFrame result =
      host_.ImportFrame(plugin(), opened.fileSlot, opened.record, pixelFormat);
  // Zero disarms. A fault whose count was not reached would otherwise stay armed for the disposal
  // below or a later import.
  Kavo::testing::FailNthRead(0);
  Kavo::testing::CutNthRead(0);
  Kavo::testing::FailNthSeek(0);
  frame::testing::FailNthBufferAllocation(0);
  host_.FailNthFrameCreation(0);
  imported.result = result.result;
  imported.frame = result.frame;
  for (std::size_t i = 0; i < vexlCopyCount(); ++i) imported.copies.push_back(vexlCopyAt(i));
  imported.cache = host_.cache();
  imported.creations.assign(
      host_.frameCreationCalls().begin() + static_cast<std::ptrdiff_t>(creationsBefore),
      host_.frameCreationCalls().end());
  EXPECT_EQ(host_.DisposeFile(plugin(), &opened.fileSlot, opened.record), 0);
  return imported;
}

std::vector<std::uint8_t> FrameRow(VexlFrame* frame, std::int32_t y) {
  const std::int32_t height = vexlGetHeight(frame);
  const auto rowBytes = static_cast<std::size_t>(vexlGetWidth(frame)) *
                        static_cast<std::size_t>(vexlBytesPerPixel(vexlGetPixelFormat(frame)));
  const auto* pixels = static_cast<const std::uint8_t*>(vexlGetPixels(frame));
  // With height 5, image row 0 starts four strides into the buffer and row 4 at its beginning. The
  // stride may exceed rowBytes, so only the pixels are copied, without padding. y must lie in 0 to
  // height - 1; it is not checked.
  const std::uint8_t* row =
      pixels + static_cast<std::ptrdiff_t>(height - 1 - y) * vexlGetRowbytes(frame);
  return std::vector<std::uint8_t>(row, row + rowBytes);
}

std::vector<std::uint8_t> FrameImage(VexlFrame* frame) {
  std::vector<std::uint8_t> image;
  for (std::int32_t y = 0; y < vexlGetHeight(frame); ++y) {
    const std::vector<std::uint8_t> row = FrameRow(frame, y);
    image.insert(image.end(), row.begin(), row.end());
  }
  return image;
}

std::vector<std::uint8_t> ExpectedGrey8(const std::vector<std::uint8_t>& samples) {
  std::vector<std::uint8_t> out;
  for (const std::uint8_t v : samples) out.insert(out.end(), {v, v, v, 255});
  return out;
}

std::vector<std::uint8_t> ExpectedRgb8(const std::vector<std::uint8_t>& samples) {
  std::vector<std::uint8_t> out;
  // Samples 10, 20, 30 become 30, 20, 10, 255; one or two samples left over at the end are
  // dropped.
  for (std::size_t i = 0; i + 2 < samples.size(); i += 3) {
    out.insert(out.end(), {samples[i + 2], samples[i + 1], samples[i], 255});
  }
  return out;
}

std::vector<std::uint8_t> PatternBytes(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = PatternByte(i);
  return bytes;
}

}  // namespace corvelle::testing
