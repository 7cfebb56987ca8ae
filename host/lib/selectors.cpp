// The per-file selectors as the video application sends them: each record laid out at its
// offsets in a heap block of exactly its size, canary-filled, then read back after the call.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "block_bytes.h"
#include "corvelle_host/host_layout.h"
#include "corvelle_host/simulated_host.h"
#include "utf8_to_utf16.h"

namespace corvelle::host {

namespace {

using detail::AsParam;
using detail::LoadAddress;
using detail::LoadAt;
using detail::StoreAddress;
using detail::StoreAt;

// Selector numbers as the video application sends them.
constexpr std::uint32_t kCloseFile = 8;
constexpr std::uint32_t kDisposeFile = 9;
constexpr std::uint32_t kGetDescription = 12;
constexpr std::uint32_t kGetFormat = 14;
constexpr std::uint32_t kGetPixelFormat = 27;
constexpr std::uint32_t kGetImageInfo = 37;
constexpr std::uint32_t kOpenFile = 39;
constexpr std::uint32_t kGetFrameSize = 45;
constexpr std::uint32_t kImportFrame = 47;

// Returns a new vector, so each assignment to a record member replaces its old contents and size,
// and no bytes of an earlier call remain.
std::vector<std::uint8_t> CanaryBlock(std::size_t size) {
  return std::vector<std::uint8_t>(size, layout::kCanary);
}

}  // namespace

std::uint32_t ImageInfo::frameWidth() const {
  // A default ImageInfo has an empty block, and the size check makes it read as 0. A field the
  // plug-in did not write reads as 0xA5A5A5A5, not 0.
  return block.size() == layout::kImageInfoSize
             ? LoadAt<std::uint32_t>(block.data(), layout::kInfoFrameWidth)
             : 0;
}

std::uint32_t ImageInfo::frameHeight() const {
  return block.size() == layout::kImageInfoSize
             ? LoadAt<std::uint32_t>(block.data(), layout::kInfoFrameHeight)
             : 0;
}

std::uint16_t ImageInfo::depth() const {
  // At 16 bits an unwritten depth reads as 0xA5A5.
  return block.size() == layout::kImageInfoSize
             ? LoadAt<std::uint16_t>(block.data(), layout::kInfoDepth)
             : 0;
}

std::uint8_t ImageInfo::alphaKind() const {
  return block.size() == layout::kImageInfoSize ? block[layout::kInfoAlphaKind] : 0;
}

std::int32_t SimulatedHost::GetFormat(const PluginLibrary& plugin, std::int64_t index,
                                      std::vector<std::uint8_t>* record) {
  lastRecord_ = CanaryBlock(layout::kFormatRecordSize);
  const std::int32_t result = Call(plugin, kGetFormat, index, AsParam(lastRecord_.data()));
  // The copy is made whatever the result, so a caller can check what a failing call wrote.
  if (record != nullptr) *record = lastRecord_;
  return result;
}

OpenedFile SimulatedHost::OpenFile(const PluginLibrary& plugin, const std::u16string& path,
                                   Handle recordHandle, std::int32_t accessMode,
                                   std::uint32_t hostIdentifier) {
  // The path lives in a block of exactly its units and the terminating 0.
  std::vector<char16_t> pathUnits(path.begin(), path.end());
  // A path of 3 units gives a block of 4, so a plug-in that reads past the terminator leaves the
  // allocation at once.
  pathUnits.push_back(u'\0');
  lastRecord_ = CanaryBlock(layout::kOpenRecordSize);
  // pathUnits must not change after this line, since growing it could move the units away from the
  // stored address. It lives until the call has returned.
  StoreAddress(lastRecord_.data(), layout::kOpenPath, pathUnits.data());
  StoreAddress(lastRecord_.data(), layout::kOpenRecordHandle, recordHandle);
  StoreAt<std::int32_t>(lastRecord_.data(), layout::kOpenAccessMode, accessMode);
  StoreAt<std::uint32_t>(lastRecord_.data(), layout::kOpenHostIdentifier, hostIdentifier);

  // Starting from 0 is what lets OpenedFile report a slot that the plug-in never wrote.
  std::uint64_t fileSlot = 0;
  OpenedFile opened;
  opened.result = Call(plugin, kOpenFile, AsParam(&fileSlot), AsParam(lastRecord_.data()));
  opened.fileSlot = fileSlot;
  // Read back even after a failure. If the plug-in leaves the field alone, this is the
  // recordHandle passed in.
  opened.record = LoadAddress<void*>(lastRecord_.data(), layout::kOpenRecordHandle);
  return opened;
}

OpenedFile SimulatedHost::OpenFile(const PluginLibrary& plugin, const std::string& utf8Path,
                                   Handle recordHandle, std::int32_t accessMode,
                                   std::uint32_t hostIdentifier) {
  return OpenFile(plugin, detail::Utf8ToUtf16(utf8Path), recordHandle, accessMode, hostIdentifier);
}

std::int32_t SimulatedHost::CloseFile(const PluginLibrary& plugin, std::uint64_t* fileSlot) {
  lastRecord_.clear();
  // The slot's address is passed, not its value, so the plug-in can change the caller's variable.
  // ImportFrame passes the value instead.
  return Call(plugin, kCloseFile, AsParam(fileSlot), 0);
}

std::int32_t SimulatedHost::DisposeFile(const PluginLibrary& plugin, std::uint64_t* fileSlot,
                                        Handle record) {
  lastRecord_.clear();
  // Here the second parameter is the record handle itself, not the address of a block that holds
  // it.
  return Call(plugin, kDisposeFile, AsParam(fileSlot), AsParam(record));
}

ImageInfo SimulatedHost::GetImageInfo(const PluginLibrary& plugin, Handle record) {
  lastRecord_ = CanaryBlock(layout::kImageInfoSize);
  StoreAddress(lastRecord_.data(), layout::kInfoRecordHandle, record);
  ImageInfo info;
  info.result = Call(plugin, kGetImageInfo, 0, AsParam(lastRecord_.data()));
  // A copy, so the result stays valid when the next selector helper replaces lastRecord_.
  info.block = lastRecord_;
  return info;
}

std::int32_t SimulatedHost::GetFrameSize(const PluginLibrary& plugin, Handle record,
                                         std::uint32_t* width, std::uint32_t* height) {
  lastRecord_ = CanaryBlock(layout::kFrameSizeSize);
  StoreAddress(lastRecord_.data(), layout::kFrameSizeRecordHandle, record);
  // The frame-size record is the first parameter of selector 45.
  const std::int32_t result = Call(plugin, kGetFrameSize, AsParam(lastRecord_.data()), 0);
  // Both outputs are written even when the call fails; if the plug-in wrote nothing they hold
  // 0xA5A5A5A5. Check the result before using them.
  if (width != nullptr) *width = LoadAt<std::uint32_t>(lastRecord_.data(), layout::kFrameSizeWidth);
  if (height != nullptr) {
    *height = LoadAt<std::uint32_t>(lastRecord_.data(), layout::kFrameSizeHeight);
  }
  return result;
}

std::int32_t SimulatedHost::GetPixelFormat(const PluginLibrary& plugin, Handle record,
                                           std::int64_t index, std::uint32_t* pixelFormat) {
  lastRecord_ = CanaryBlock(layout::kPixelFormatSize);
  StoreAddress(lastRecord_.data(), layout::kPixelFormatRecordHandle, record);
  // The index travels as the first parameter and has no field in the record. It is not checked
  // here, so tests can send values that are out of range.
  const std::int32_t result = Call(plugin, kGetPixelFormat, index, AsParam(lastRecord_.data()));
  if (pixelFormat != nullptr) {
    *pixelFormat = LoadAt<std::uint32_t>(lastRecord_.data(), layout::kPixelFormatValue);
  }
  return result;
}

std::int32_t SimulatedHost::GetDescription(const PluginLibrary& plugin, Handle record,
                                           std::string* text) {
  lastTextBuffer_ = CanaryBlock(layout::kDescriptionBufferSize);
  lastRecord_ = CanaryBlock(layout::kDescriptionSize);
  StoreAddress(lastRecord_.data(), layout::kDescriptionRecordHandle, record);
  // The buffer has to exist before its address is stored. Assigning lastTextBuffer_ again after
  // this line would leave the record pointing at the old block.
  StoreAddress(lastRecord_.data(), layout::kDescriptionText, lastTextBuffer_.data());
  const std::int32_t result = Call(plugin, kGetDescription, 0, AsParam(lastRecord_.data()));
  if (text != nullptr) {
    // After "abc" and a 0, the text is "abc" and the canary bytes behind it are left out. With no
    // 0 in the buffer, find returns the end and the text is all 256 bytes, so a missing terminator
    // cannot cause a read past the buffer.
    const auto end = std::find(lastTextBuffer_.begin(), lastTextBuffer_.end(), std::uint8_t{0});
    text->assign(lastTextBuffer_.begin(), end);
  }
  return result;
}

ImportedFrame SimulatedHost::ImportFrame(const PluginLibrary& plugin, std::uint64_t fileSlot,
                                         Handle record, std::uint32_t pixelFormat) {
  // Built before the request record for the same reason as the text buffer in GetDescription: the
  // record stores its address.
  lastFrameFormat_ = CanaryBlock(layout::kFrameFormatSize);
  StoreAt<std::uint32_t>(lastFrameFormat_.data(), layout::kFrameFormatPixelFormat, pixelFormat);
  // The output frame slot is the host's own: empty until the creation function fills it.
  std::vector<std::uint8_t> outputSlot(sizeof(void*), 0);
  lastRecord_ = CanaryBlock(layout::kFrameRequestSize);
  StoreAddress(lastRecord_.data(), layout::kRequestRecordHandle, record);
  StoreAddress(lastRecord_.data(), layout::kRequestFrameFormat, lastFrameFormat_.data());
  StoreAddress(lastRecord_.data(), layout::kRequestOutputFrameSlot, outputSlot.data());

  // A count and not an iterator, because calls recorded during the import may move the vector's
  // storage. With 3 calls before, the search below starts at index 3 and sees only the new ones.
  const std::size_t callsBefore = creationCalls_.size();
  ImportedFrame imported;
  // param1 is the file object itself, the value selector 39 stored in the host's slot.
  imported.result =
      Call(plugin, kImportFrame, static_cast<std::int64_t>(fileSlot), AsParam(lastRecord_.data()));
  // Read whatever the result, as a failed import may still have created a frame that the host must
  // dispose of.
  imported.frame = LoadAddress<VexlFrame>(outputSlot.data(), 0);
  // The output frame is the host's from its creation on, cached or not. Only a frame that this
  // call's creation function made is kept: whatever else the slot holds is not the host's.
  const bool createdHere =
      imported.frame != nullptr &&
      std::any_of(creationCalls_.begin() + static_cast<std::ptrdiff_t>(callsBefore),
                  creationCalls_.end(),
                  [&](const FrameCreationCall& call) { return call.frame == imported.frame; });
  // A frame that fails the test is still returned to the caller, but the host does not take it
  // over. Disposing of a pointer it did not create could free memory that belongs to the plug-in.
  if (createdHere) KeepOutputFrame(imported.frame);
  return imported;
}

}  // namespace corvelle::host
