// Writing an imported frame to an image file: PAM here, PNG in png_writer.cpp, both through a
// temporary file renamed into place.
#include "cli/image_file.h"

#include <cerrno>
#include <fstream>
#include <random>
#include <system_error>
#include <vector>

#include "cli/utf8.h"

namespace corvelle::cli {

namespace {

// The system's text for an error, starting in lower case as the rest of the line does.
std::string SystemReason(int value, const std::error_category& category = std::generic_category()) {
  std::string text = category.message(value);
  // Only a capital not followed by another is lowered: "Permission denied" becomes "permission
  // denied", while a text opening with an abbreviation such as "RPC" keeps it. The size test
  // guards the look at the second character.
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' &&
      (text.size() < 2 || !(text[1] >= 'A' && text[1] <= 'Z'))) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

// A file beside the target that is removed unless Commit() renames it over the target.
class TemporaryFile {
 public:
  // Tries up to eight random names and stops at the first that opens. Failure is not thrown but
  // left for opened() and OpenError().
  explicit TemporaryFile(const std::filesystem::path& target) : target_(target) {
    std::random_device random;
    // The same folder as the target, because a rename cannot cross file systems. A bare "out.pam"
    // has no parent path and gets ".".
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    for (int attempt = 0; attempt < 8 && !stream_.is_open(); ++attempt) {
      // Built by appending: GCC 12 warns falsely (-Wrestrict) on "." + std::string.
      std::string name(1, '.');
      name += PathToUtf8(target.filename());
      name += '.';
      // For "out.pam" and the random number 12345 the name is ".out.pam.12345.part".
      name += std::to_string(random());
      name += ".part";
      std::error_code ignored;
      const std::filesystem::path candidate = folder / PathFromUtf8(name);
      // Opening with trunc would empty a file already there, so a taken name uses up an attempt
      // and records no error.
      if (std::filesystem::exists(candidate, ignored)) continue;
      // Cleared so that a stale value from an earlier call is not reported as the reason for this
      // failure.
      errno = 0;
      stream_.open(candidate, std::ios::binary | std::ios::trunc);
      if (stream_.is_open()) {
        path_ = candidate;
      } else {
        openError_ = errno;
      }
    }
  }
  // Closes before removing, since Windows does not delete a file this stream holds open. Removal
  // errors are dropped: a destructor has nobody to report them to.
  ~TemporaryFile() {
    if (stream_.is_open()) stream_.close();
    if (!path_.empty() && !committed_) {
      std::error_code ignored;
      std::filesystem::remove(path_, ignored);
    }
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool opened() const { return !path_.empty(); }
  // The system's reason the file could not be created ("permission denied"), or "".
  std::string OpenError() const { return openError_ != 0 ? SystemReason(openError_) : ""; }
  std::ofstream& stream() { return stream_; }

  // Closes the stream and renames the file over the target; false with *error when either fails.
  bool Commit(std::string* error) {
    // Closing writes out what is still buffered, so the test for failure has to come after it to
    // catch a disk that fills at the last moment.
    stream_.close();
    if (stream_.fail()) {
      *error = "writing failed (is the disk full?)";
      return false;
    }
    std::error_code code;
    // Replaces an existing target. If it fails, the old target stays and the destructor removes
    // the temporary file.
    std::filesystem::rename(path_, target_, code);
    if (code) {
      *error = SystemReason(code.value(), code.category());
      return false;
    }
    committed_ = true;
    return true;
  }

 private:
  std::filesystem::path target_;
  // Empty until a candidate has opened, so the destructor never removes a file this object did not
  // open.
  std::filesystem::path path_;
  std::ofstream stream_;
  int openError_ = 0;
  bool committed_ = false;
};

}  // namespace

// A name without an extension gives no kind; that includes "-" and a file called just ".pam",
// whose leading dot does not start an extension.
std::optional<ImageKind> ImageKindForPath(const std::filesystem::path& path) {
  const std::string extension = AsciiLower(PathToUtf8(path.extension()));
  if (extension == ".pam") return ImageKind::kPam;
  if (extension == ".png") return ImageKind::kPng;
  return std::nullopt;
}

WriteOutcome WritePam(std::ostream& stream, const FrameView& frame) {
  WriteOutcome outcome;
  const int bits = SampleBits(frame.pixelFormat);
  if (bits == 0) {
    outcome.error = "the frame's pixel format is neither bgra nor Bgra";
    return outcome;
  }
  const std::uint32_t maximum = SampleMax(frame.pixelFormat);
  stream << "P7\nWIDTH " << frame.width << "\nHEIGHT " << frame.height << "\nDEPTH 4\nMAXVAL "
         << maximum << "\nTUPLTYPE RGB_ALPHA\nENDHDR\n";

  // Widened before multiplying: in 32 bits a width of 2^30 times 4 would wrap to 0.
  const std::size_t samples = std::size_t{frame.width} * 4;
  std::vector<std::uint16_t> rgba(samples);
  std::vector<char> bytes(samples * static_cast<std::size_t>(bits / 8));
  // Testing the stream ends the loop at the first failed write instead of converting the remaining
  // rows for nothing.
  for (std::uint32_t y = 0; y < frame.height && stream; ++y) {
    ReadRgbaRow(frame, y, rgba.data());
    for (std::size_t i = 0; i < samples; ++i) {
      std::uint32_t v = rgba[i];
      // PAM allows no sample above MAXVAL, so 40000 in a Bgra frame is written as 32768 and
      // counted for the caller.
      if (v > maximum) {
        v = maximum;
        ++outcome.clampedSamples;
      }
      if (bits == 8) {
        bytes[i] = static_cast<char>(v);
      } else {
        // PAM stores 16-bit samples high byte first: 32768 (0x8000) becomes 80 00.
        bytes[2 * i] = static_cast<char>(v >> 8);
        bytes[2 * i + 1] = static_cast<char>(v & 0xFFu);
      }
    }
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  if (!stream) {
    outcome.error = "writing failed (is the disk full?)";
    return outcome;
  }
  outcome.ok = true;
  return outcome;
}

WriteOutcome WriteImageFile(const std::filesystem::path& path, ImageKind kind,
                            const FrameView& frame) {
  WriteOutcome outcome;
  if (kind == ImageKind::kPng && !PngSupported()) {
    outcome.error = "this build writes no PNG files (it has no libpng); write a .pam file";
    return outcome;
  }
  if (frame.width == 0 || frame.height == 0) {
    // Neither PAM nor PNG can hold an image without pixels.
    outcome.error = "the image is empty (" + std::to_string(frame.width) + " x " +
                    std::to_string(frame.height) + ")";
    return outcome;
  }
  std::error_code code;
  // A path that does not exist gives false here and goes on; the error code only keeps the call
  // from throwing.
  if (std::filesystem::is_directory(path, code)) {
    outcome.error = "it is a folder";
    return outcome;
  }
  // From here on, each return before a successful Commit leaves the target as it was and removes
  // the temporary file.
  TemporaryFile file(path);
  if (!file.opened()) {
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    if (!std::filesystem::is_directory(folder, code)) {
      outcome.error = "the folder " + PathToUtf8(folder) + " does not exist";
    } else {
      const std::string reason = file.OpenError();
      outcome.error = reason.empty() ? "the file could not be created" : reason;
    }
    return outcome;
  }
  outcome =
      kind == ImageKind::kPam ? WritePam(file.stream(), frame) : WritePng(file.stream(), frame);
  if (!outcome.ok) return outcome;
  std::string error;
  // The writer's success is not final until the rename. On failure ok is withdrawn, while
  // clampedSamples keeps its count.
  if (!file.Commit(&error)) {
    outcome.ok = false;
    outcome.error = error;
  }
  return outcome;
}

}  // namespace corvelle::cli
