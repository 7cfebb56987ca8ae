// The host's side of the plug-in boundary: sizes and offsets of every block it lays out.
//
// The plug-in keeps its own views of the same blocks; the two are written independently, so the
// tests that drive the plug-in through this host check both.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvelle::host::layout {

inline constexpr std::uint8_t kCanary = 0xA5;  // fill of every record before a call
// Fill of every byte of the host's own blocks (HostParams, the callback tables, the suites) that
// holds no field: read as an address it is non-canonical, so a plug-in that reads the wrong
// offset faults at once instead of wandering.
inline constexpr std::uint8_t kHostBlockFill = 0x5A;

// HostParams and the callback tables.
inline constexpr std::size_t kHostParamsSize = 64;
inline constexpr std::size_t kHostParamsSuites = 12;
inline constexpr std::size_t kDirectorySize = 64;
inline constexpr std::size_t kDirectoryMemory = 4;
inline constexpr std::size_t kDirectoryUtility = 28;
inline constexpr std::size_t kMemorySize = 96;
inline constexpr std::size_t kMemoryAllocate = 32;
inline constexpr std::size_t kMemoryDispose = 56;
inline constexpr std::size_t kUtilitySize = 96;
inline constexpr std::size_t kUtilityGetBasicSuite = 56;

// Functions of the callback tables.
using AllocateHandleFn = void** (*)(std::size_t byteCount);  // a handle or null
using DisposeHandleFn = void (*)(void** handle);
using GetBasicSuiteFn = const void* (*)();  // the basic suite or null
// The basic suite's first function: 0 and *suite set on success; non-zero, *suite untouched, for
// an unknown name or version.
using AcquireSuiteFn = std::int32_t (*)(const char* name, std::int32_t version, const void** suite);

// Selector 14: the format record.
inline constexpr std::size_t kFormatRecordSize = 512;
inline constexpr std::size_t kFormatFileType = 0;
inline constexpr std::size_t kFormatFlags = 4;
inline constexpr std::size_t kFormatName = 12;        // 256 bytes
inline constexpr std::size_t kFormatShortName = 268;  // 32 bytes
inline constexpr std::size_t kFormatExtensions = 300;

// Selector 39: the open record.
inline constexpr std::size_t kOpenRecordSize = 64;
inline constexpr std::size_t kOpenPath = 12;
inline constexpr std::size_t kOpenRecordHandle = 36;
inline constexpr std::size_t kOpenAccessMode = 48;
inline constexpr std::size_t kOpenHostIdentifier = 52;

// Selector 37: the image-info record.
inline constexpr std::size_t kImageInfoSize = 208;
inline constexpr std::size_t kInfoValid = 0;
inline constexpr std::size_t kInfoFrameWidth = 2;
inline constexpr std::size_t kInfoFrameHeight = 6;
inline constexpr std::size_t kInfoDepth = 12;
inline constexpr std::size_t kInfoAlphaKind = 22;
inline constexpr std::size_t kInfoFlagA = 26;
inline constexpr std::size_t kInfoFlagB = 31;
inline constexpr std::size_t kInfoAlways = 54;
inline constexpr std::size_t kInfoRecordHandle = 198;

// Selector 45: the frame-size record.
inline constexpr std::size_t kFrameSizeSize = 32;
inline constexpr std::size_t kFrameSizeRecordHandle = 0;
inline constexpr std::size_t kFrameSizeWidth = 24;
inline constexpr std::size_t kFrameSizeHeight = 28;

// Selector 27: the pixel-format record.
inline constexpr std::size_t kPixelFormatSize = 16;
inline constexpr std::size_t kPixelFormatRecordHandle = 0;
inline constexpr std::size_t kPixelFormatValue = 8;

// Selector 12: the description record and the host's text buffer.
inline constexpr std::size_t kDescriptionSize = 32;
inline constexpr std::size_t kDescriptionRecordHandle = 0;
inline constexpr std::size_t kDescriptionText = 20;
inline constexpr std::size_t kDescriptionBufferSize = 256;

// Selector 47: the frame request record and the frame-format record it points to.
inline constexpr std::size_t kFrameRequestSize = 48;
inline constexpr std::size_t kRequestRecordHandle = 0;
inline constexpr std::size_t kRequestFrameFormat = 20;
inline constexpr std::size_t kRequestOutputFrameSlot = 36;
inline constexpr std::size_t kFrameFormatSize = 16;
inline constexpr std::size_t kFrameFormatPixelFormat = 8;

// Suites. Each is a block whose first 8 bytes are its first function.
inline constexpr std::size_t kSuiteSize = 64;
inline constexpr const char* kCreatorSuiteName = "Quorvane Vexl Creator 2 Suite";
inline constexpr std::int32_t kCreatorSuiteVersion = 3;
inline constexpr const char* kCacheSuiteName = "Quorvane Vexl Cache Suite";
inline constexpr std::int32_t kCacheSuiteVersion = 6;

// Creator suite, first function: (slot, 2, pixel format, width, height, false, 0, 1, 1).
using CreateFrameFn = std::int32_t (*)(void** slot, std::int32_t kind, std::uint32_t pixelFormat,
                                       std::int32_t width, std::int32_t height, bool flag,
                                       std::int32_t a, std::int32_t b, std::int32_t c);
// Cache suite, first function: (hostIdentifier, 0, frame, 0, 0 as 64 bits, 0).
using CacheFrameFn = std::int32_t (*)(std::uint32_t hostIdentifier, std::int32_t a, void* frame,
                                      std::int32_t b, std::int64_t c, std::int32_t d);

}  // namespace corvelle::host::layout
