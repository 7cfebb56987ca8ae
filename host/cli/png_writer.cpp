// RGBA PNG output through libpng (built only where libpng is found).
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <ostream>
#include <vector>

#include "cli/image_file.h"

namespace corvelle::cli {

namespace {

// Shared by the callbacks: libpng hands the same object back as its error pointer and as its I/O
// pointer. It belongs to WritePng and must outlive the libpng structure that refers to it.
struct PngContext {
  std::ostream* stream;
  char message[200];
};

// libpng requires that an error handler does not return. The text is copied first, cut to 199
// characters if longer, and the jump then lands at the setjmp in WriteRows.
void OnPngError(png_structp png, png_const_charp message) {
  auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
  std::snprintf(context->message, sizeof context->message, "%s", message);
  png_longjmp(png, 1);
}

// Warnings are dropped; without a handler libpng would print them to stderr.
void OnPngWarning(png_structp, png_const_charp) {}

void OnPngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
  context->stream->write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(length));
  // A stream failure is turned into a libpng error, because this callback has no result to return.
  // It goes through OnPngError, makes WriteRows return false and ends as the error text of
  // WritePng.
  if (!*context->stream) png_error(png, "writing failed (is the disk full?)");
}

void OnPngFlush(png_structp png) { static_cast<PngContext*>(png_get_io_ptr(png))->stream->flush(); }

// The libpng calls. libpng reports errors by longjmp back here, so nothing with a destructor is
// created in this function: the caller owns the buffers.
bool WriteRows(png_structp png, png_infop info, const FrameView& frame, std::uint16_t* rgba,
               png_bytep bytes, std::uint64_t* clamped) {
  // Must come before the other libpng calls here, since an error in them jumps back to this point.
  // It yields 0 the first time and nonzero after a jump.
  if (setjmp(png_jmpbuf(png))) return false;
  const int bits = SampleBits(frame.pixelFormat);
  png_set_IHDR(png, info, frame.width, frame.height, bits, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const std::size_t samples = std::size_t{frame.width} * 4;
  for (std::uint32_t y = 0; y < frame.height; ++y) {
    ReadRgbaRow(frame, y, rgba);
    for (std::size_t i = 0; i < samples; ++i) {
      std::uint32_t v = rgba[i];
      if (bits == 8) {
        bytes[i] = static_cast<png_byte>(v);  // an 8-bit frame holds nothing above 255
        continue;
      }
      // Without the limit the scaled value would not fit 16 bits: 40000 would become 79999.
      if (v > 32768) {
        v = 32768;
        ++*clamped;
      }
      // round(v × 65535 / 32768), halves upwards; PNG samples are big-endian.
      const std::uint32_t scaled = (v * 65535u + 16384u) / 32768u;
      // For v = 16384 the exact result is 32767.5, which rounds up to 32768, or 0x8000, stored as
      // 0x80, 0x00.
      bytes[2 * i] = static_cast<png_byte>(scaled >> 8);
      bytes[2 * i + 1] = static_cast<png_byte>(scaled & 0xFFu);
    }
    png_write_row(png, bytes);
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool PngSupported() { return true; }

WriteOutcome WritePng(std::ostream& stream, const FrameView& frame) {
  WriteOutcome outcome;
  const int bits = SampleBits(frame.pixelFormat);
  if (bits == 0) {
    outcome.error = "the frame's pixel format is neither bgra nor Bgra";
    return outcome;
  }
  PngContext context{&stream, {}};
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, OnPngError, OnPngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // Covers both failures, since info is also null when png could not be created.
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    outcome.error = "out of memory";
    return outcome;
  }
  png_set_write_fn(png, &context, OnPngWrite, OnPngFlush);
  const std::size_t samples = std::size_t{frame.width} * 4;
  std::vector<std::uint16_t> rgba(samples);
  std::vector<png_byte> bytes(samples * static_cast<std::size_t>(bits / 8));
  // The buffers are allocated out here so that a jump inside WriteRows skips no destructor. The
  // clamped count is written straight into outcome and survives a failure.
  outcome.ok = WriteRows(png, info, frame, rgba.data(), bytes.data(), &outcome.clampedSamples);
  png_destroy_write_struct(&png, &info);
  // The message is held in the context, not in the libpng structure, so it can still be read after
  // the structure is destroyed.
  if (!outcome.ok) outcome.error = context.message;
  return outcome;
}

}  // namespace corvelle::cli
