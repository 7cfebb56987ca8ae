// corvelle-host import: the PAM and PNG files it writes hold the frame the simulated host holds,
// top row first; failures leave nothing behind and say why.
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/host_session.h"
#include "cli/json_writer.h"
#include "cli_fixture.h"
#include "corvelle_host/simulated_host.h"

#if CORVELLE_TEST_PNG
#include <png.h>
#endif

namespace corvelle::testing {
namespace {

// RGBA samples, top row first, of the frame the simulated host holds after importing `file`
// itself through the plug-in (the reference the written files are compared with).
struct HostFrame {
  // A frame that never arrives stays 0 x 0 with no samples. PamBytes then writes WIDTH 0 and
  // HEIGHT 0, so a comparison with a real output fails instead of passing by accident.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Decides both the MAXVAL line and the number of bytes per sample in PamBytes.
  bool sixteenBits = false;
  // Four values per pixel, so pixel (x, y) starts at 4 * (y * width + x). The values keep the
  // host's own range: 0 to 255 for an 8-bit frame, 0 to 32768 for a 16-bit one.
  std::vector<std::uint16_t> rgba;
};

// Runs the open, import and dispose steps against the plug-in directly, without the command line,
// and copies the samples out of the frame. `format` is only what is asked for; the depth in the
// result is read from the frame that comes back. Failures are recorded without stopping the test,
// so the caller goes on with whatever was filled in.
HostFrame ImportWithHost(const std::string& file, std::uint32_t format) {
  HostFrame result;
  std::string error;
  auto plugin = host::PluginLibrary::Load(host::DefaultPluginPath(), &error);
  if (plugin == nullptr) {
    // ADD_FAILURE and the EXPECT macros are used here because the ASSERT macros return without a
    // value, which a function returning HostFrame cannot do.
    ADD_FAILURE() << error;
    return result;
  }
  host::SimulatedHost host;
  // Each char becomes one UTF-16 unit with no decoding, so the path has to be plain ASCII.
  host::OpenedFile opened = host.OpenFile(*plugin, std::u16string(file.begin(), file.end()));
  EXPECT_EQ(opened.result, 0);
  const host::ImportedFrame imported =
      host.ImportFrame(*plugin, opened.fileSlot, opened.record, format);
  EXPECT_EQ(imported.result, 0);
  // A null frame leaves the size at zero, and control still reaches DisposeFile below.
  if (imported.frame != nullptr) {
    VexlFrame* frame = imported.frame;
    result.width = static_cast<std::uint32_t>(vexlGetWidth(frame));
    result.height = static_cast<std::uint32_t>(vexlGetHeight(frame));
    // Any format other than BGRA16 is read below as four bytes per pixel, so a further format
    // needs its own branch here.
    result.sixteenBits = vexlGetPixelFormat(frame) == VEXL_PIXEL_FORMAT_BGRA16;
    const auto* pixels = static_cast<const std::uint8_t*>(vexlGetPixels(frame));
    // The distance between rows comes from the frame, not from width times pixel size, so padding
    // at the end of a row is stepped over.
    const std::int32_t rowBytes = vexlGetRowbytes(frame);
    for (std::uint32_t y = 0; y < result.height; ++y) {
      // The frame holds its bottom row first. With height 2, y = 0 reads the row at offset 1 *
      // rowBytes and y = 1 the row at offset 0, which turns the picture top row first. The size_t
      // cast makes the offset a size_t product.
      const std::uint8_t* row = pixels + (result.height - 1 - y) * std::size_t(rowBytes);
      for (std::uint32_t x = 0; x < result.width; ++x) {
        std::uint16_t bgra[4];
        if (result.sixteenBits) {
          // Eight bytes per pixel, four samples in the machine's byte order. Copying them avoids
          // reading 16-bit values through a byte pointer.
          std::memcpy(bgra, row + 8 * x, 8);
        } else {
          // Widened but not scaled: 255 stays 255, which is what MAXVAL 255 expects.
          for (int i = 0; i < 4; ++i) bgra[i] = row[4 * x + i];
        }
        // Swaps blue and red, since the frame stores B, G, R, A and both PAM and the PNG
        // comparison want R, G, B, A.
        result.rgba.insert(result.rgba.end(), {bgra[2], bgra[1], bgra[0], bgra[3]});
      }
    }
  }
  // Reached after a failed open or import too, because the checks above do not return. The samples
  // have been copied into `result` by now, so nothing in it points into the frame.
  host.DisposeFile(*plugin, &opened.fileSlot, opened.record);
  return result;
}

// Builds the whole expected file, so tests compare every byte, header included. A 3 x 2 frame of 8
// bits gives 24 bytes after the header, a 2 x 2 frame of 16 bits gives 32.
std::vector<std::uint8_t> PamBytes(const HostFrame& frame) {
  // The order of the fields and the single line feeds are part of what is compared; a program that
  // wrote the same fields in another order would fail these tests.
  const std::string header = "P7\nWIDTH " + std::to_string(frame.width) + "\nHEIGHT " +
                             std::to_string(frame.height) + "\nDEPTH 4\nMAXVAL " +
                             (frame.sixteenBits ? "32768" : "255") +
                             "\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  std::vector<std::uint8_t> bytes(header.begin(), header.end());
  for (const std::uint16_t v : frame.rgba) {
    // The high byte goes first, and only for 16-bit frames: 32768 (0x8000) becomes 80 00, while an
    // 8-bit 255 is the single byte FF.
    if (frame.sixteenBits) bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
  }
  return bytes;
}

using ImportTest = CliTest;

TEST_F(ImportTest, PamOfAn8BitFileIsTheHostFrameTopRowFirst) {
  const std::string file = Put("rgb.tif", BuildTiff(SmallRgb()));
  const CliRun run = RunProgram({"import", file, PathOf("out.pam")});
  // Fatal, because without a successful run there is no output worth reading below.
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<std::uint8_t> pam = ReadBytes(PathOf("out.pam"));
  EXPECT_EQ(pam, PamBytes(ImportWithHost(file, VEXL_PIXEL_FORMAT_BGRA8)));
  // And the frame is the picture: red, green, blue on top; white, grey, black below.
  const std::string header =
      "P7\nWIDTH 3\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  std::vector<std::uint8_t> expected(header.begin(), header.end());
  expected.insert(expected.end(), {255, 0,   0,   255, 0,   255, 0,   255, 0, 0, 255, 255,
                                   255, 255, 255, 255, 128, 128, 128, 255, 0, 0, 0,   255});
  // Both sides of the earlier comparison come through the plug-in and would share its mistakes.
  // These written-out bytes do not, so they catch a swapped channel or a flipped picture that the
  // first check would let pass.
  EXPECT_EQ(pam, expected);
}

TEST_F(ImportTest, PamOfA16BitFileHasMaxval32768AndBigEndianSamples) {
  // The byte order of the TIFF file must not show in the output: II and MM inputs both have to
  // give the same big-endian samples. The second pass writes over the files of the first.
  for (const bool littleEndian : {true, false}) {
    SCOPED_TRACE(littleEndian ? "II" : "MM");
    const std::string file = Put("rgb16.tif", BuildTiff(SmallRgb16(littleEndian)));
    // The capital letters also check that the extension is matched without regard to case.
    const CliRun run = RunProgram({"import", file, PathOf("out16.PAM")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::uint8_t> pam = ReadBytes(PathOf("out16.PAM"));
    const HostFrame frame = ImportWithHost(file, VEXL_PIXEL_FORMAT_BGRA16);
    // Had the frame come back with 8 bits, PamBytes would describe an 8-bit file and the checks
    // below would be about something else.
    ASSERT_TRUE(frame.sixteenBits);
    EXPECT_EQ(pam, PamBytes(frame));
    // The first pixel (65535, 0, 32768) in the host's range, alpha full.
    const std::string header =
        "P7\nWIDTH 2\nHEIGHT 2\nDEPTH 4\nMAXVAL 32768\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    // Guards the iterators below, which would run past the end of a shorter file.
    ASSERT_GE(pam.size(), header.size() + 8);
    const std::vector<std::uint8_t> first(pam.begin() + header.size(),
                                          pam.begin() + header.size() + 8);
    // The range 0 to 65535 is brought down to 0 to 32768: 65535 becomes 32768 (80 00), 0 stays 0,
    // and 32768 becomes 16384 (40 00). Full alpha is 32768, again 80 00.
    EXPECT_EQ(first, (std::vector<std::uint8_t>{0x80, 0x00, 0x00, 0x00, 0x40, 0x00, 0x80, 0x00}));
  }
}

TEST_F(ImportTest, FormatOptionOverridesThePluginsChoice) {
  const std::string file = Put("rgb16.tif", BuildTiff(SmallRgb16(true)));
  // A 16-bit file asked for as bgra takes the 8-bit conversion, which writes nothing for 16-bit
  // samples: the frame stays as the host created it, cleared.
  const CliRun run = RunProgram({"import", "--format", "bgra", file, PathOf("out.pam")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The reference asks for the same 8-bit format, so the check holds the program to the host's
  // frame whatever that contains, and to MAXVAL 255.
  EXPECT_EQ(ReadBytes(PathOf("out.pam")), PamBytes(ImportWithHost(file, VEXL_PIXEL_FORMAT_BGRA8)));
  // The search is case sensitive and the case matters: 'bgra' is the 8-bit format, 'Bgra' the
  // 16-bit one.
  EXPECT_NE(run.out.find("bgra frame"), std::string::npos) << run.out;
}

TEST_F(ImportTest, UsageErrorsExitWith2AndWriteNothing) {
  const std::string file = Put("rgb.tif", BuildTiff(SmallRgb()));
  // In order: no output, two outputs, an extension that is not supported, no extension, an unknown
  // format name, --format with its value left out, an unknown option, and a folder as input. In
  // the sixth, --format takes the input path as its value, which is no format name.
  const std::vector<std::vector<std::string>> cases = {
      {"import", file},
      {"import", file, PathOf("a.pam"), PathOf("b.pam")},
      {"import", file, PathOf("out.jpg")},
      {"import", file, PathOf("out")},
      {"import", "--format", "rgba", file, PathOf("out.pam")},
      {"import", "--format", file, PathOf("out.pam")},
      {"import", "--colour", file, PathOf("out.pam")},
      {"import", dir_.string(), PathOf("out.pam")},  // a folder
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(arguments.back());
    const CliRun run = RunProgram(arguments);
    // Status 2 is kept for a wrong command line; a file or folder that fails at run time gives 1,
    // as the next test checks.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("Try 'corvelle-host import --help'"), std::string::npos) << run.err;
  }
  // Only the input is left, so neither an output nor a temporary file was created on the way to
  // the error.
  EXPECT_EQ(Listing(), std::vector<std::string>{"rgb.tif"});
}

TEST_F(ImportTest, FailuresExitWith1SayWhyAndLeaveTheOutputAsItWas) {
  const std::string good = Put("rgb.tif", BuildTiff(SmallRgb()));
  // Nine bytes, more than the eight of a TIFF header, so the content and not the length is at
  // fault. The first four, 68 65 6C 6C, are the ones quoted in the expected message.
  const std::string text = Put("text.tif", {'h', 'e', 'l', 'l', 'o', '!', '!', '!', '!'});
  TiffShape lost = SmallRgb();
  lost.stripOffset = 100000;  // opens; the strip cannot be read
  const std::string noStrip = Put("lost.tif", BuildTiff(lost));
  // Three of the cases name this file as their output, and its old content must outlive all of
  // them.
  const std::string existing = Put("existing.pam", {'o', 'l', 'd'});
  // A folder with a valid extension gets past the check of the name, so the failure comes from
  // what it is.
  std::filesystem::create_directories(dir_ / "folder.pam");

  struct Case {
    std::vector<std::string> arguments;
    // A part of the error output, not the whole of it: what follows it may vary, and a message
    // that ends in a line feed also fixes where its line ends.
    std::string message;
  };
  const Case cases[] = {
      {{"import", text, existing},
       text + ": refused: kImportBadFormat (29): the file is not a TIFF file this importer can "
              "read\n  starts with 68 65 6C 6C: not a TIFF"},
      {{"import", noStrip, existing}, noStrip + ": import failed: kImportFailed (1): "},
      {{"import", PathOf("missing.tif"), existing},
       PathOf("missing.tif") + ": refused: kImportFileOpenFailed (31): the file could not be "
                               "opened (no such file)\n"},
      {{"import", good, PathOf("no/such/folder/out.pam")}, "does not exist\n"},
      {{"import", good, PathOf("folder.pam")}, "it is a folder\n"},
  };
  for (const Case& c : cases) {
    // The input path tells the first three cases apart; the last two share the good file.
    SCOPED_TRACE(c.arguments[1]);
    const CliRun run = RunProgram(c.arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // The refusal, and for a file that holds the cause the indented line that names it.
    const bool hasReason = c.arguments[1] == text || c.arguments[1] == noStrip;
    // Two lines for text.tif and lost.tif, one for the missing input and for the two outputs that
    // cannot be written.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), hasReason ? 2 : 1) << run.err;
  }
  EXPECT_EQ(ReadBytes(existing), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  // No out.pam, no created parent folders and no temporary file: just what the test itself put
  // there.
  EXPECT_EQ(Listing(), (std::vector<std::string>{"existing.pam", "folder.pam", "lost.tif",
                                                 "rgb.tif", "text.tif"}));
}

TEST_F(ImportTest, ReplacesAnExistingOutputAndLeavesNoTemporaryFile) {
  const std::string file = Put("rgb.tif", BuildTiff(SmallRgb()));
  const std::string out = Put("out.pam", {'o', 'l', 'd'});
  ASSERT_EQ(RunProgram({"import", file, out}).exitCode, 0);
  // Equality of the whole file shows that nothing of the old content is left before or after the
  // new frame.
  EXPECT_EQ(ReadBytes(out), PamBytes(ImportWithHost(file, VEXL_PIXEL_FORMAT_BGRA8)));
  EXPECT_EQ(Listing(), (std::vector<std::string>{"out.pam", "rgb.tif"}));
}

TEST_F(ImportTest, JsonSaysWhatWasWritten) {
  // The content is the 16-bit shape in spite of the name, which is why 2 x 2, 'Bgra' and 16 sample
  // bits are expected below.
  const std::string file = Put("rgb.tif", BuildTiff(SmallRgb16(true)));
  const std::string out = PathOf("out.pam");
  const CliRun run = RunProgram({"import", "--json", file, out});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // Compared as one string, so the order of the keys, the nulls and the final line feed are all
  // fixed. Adding or moving a key means changing this text. clampedSamples is a number here
  // because the frame has 16 bits; for an 8-bit frame it is null.
  EXPECT_EQ(run.out, "{\"file\":" + cli::JsonString(file) + ",\"out\":" + cli::JsonString(out) +
                         ",\"openResult\":0,\"openResultName\":\"kImportOk\",\"importResult\":0,"
                         "\"importResultName\":\"kImportOk\",\"frameWidth\":2,\"frameHeight\":2,"
                         "\"pixelFormat\":\"Bgra\",\"outFormat\":\"PAM\",\"sampleBits\":16,"
                         "\"clampedSamples\":0,\"writeError\":null,\"warnings\":[],\"refusal\":null,"
                         "\"reason\":null}\n");
  EXPECT_EQ(ReadBytes(out), PamBytes(ImportWithHost(file, VEXL_PIXEL_FORMAT_BGRA16)));
}

TEST_F(ImportTest, DashWritesThePamToStandardOutputAlone) {
  const std::string file = Put("rgb.tif", BuildTiff(SmallRgb()));
  std::ostringstream out;
  std::ostringstream err;
  // The lambda below captures nothing, so the counter has to be static for it to be reachable.
  static int binaryCalls;
  // A static is initialised once per process, so a repeated run of the test would otherwise start
  // from the earlier count.
  binaryCalls = 0;
  // Calls RunCli directly to pass its own streams and a callback that counts the switches to
  // binary mode.
  cli::Io io{out, err, false, [] { ++binaryCalls; }};
  EXPECT_EQ(cli::RunCli({"import", file, "-"}, io), 0) << err.str();
  const std::string bytes = out.str();
  // The output must be the PAM and nothing else; a report line before or after it would break the
  // equality.
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
            PamBytes(ImportWithHost(file, VEXL_PIXEL_FORMAT_BGRA8)));
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(binaryCalls, 1);  // standard output was put into binary mode before the frame
  EXPECT_EQ(Listing(), std::vector<std::string>{"rgb.tif"});

  // A refused file writes nothing there; --json would mix with the frame.
  const std::string text = Put("text.tif", {'h', 'e', 'l', 'l', 'o', '!', '!', '!', '!'});
  const CliRun refused = RunProgram({"import", text, "-"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.out, "");
  // A usage error (2), not a failure of the import (1): the options are refused as a combination
  // although the file is good.
  EXPECT_EQ(RunProgram({"import", "--json", file, "-"}).exitCode, 2);
}

// The program itself writes the frame down a pipe byte for byte (on Windows only when its
// standard output is in binary mode: the PAM header's line ends would become 0D 0A).
TEST_F(ImportTest, DashThroughAPipeKeepsEveryByte) {
  TiffShape shape = SmallRgb();
  shape.strip[0] = 0x0A;  // a line feed in the samples as well
  const std::string file = Put("rgb.tif", BuildTiff(shape));
#if defined(_WIN32)
  // The program is looked for beside the test executable, so both have to be built into the same
  // folder.
  const std::string program = host::ExecutableDirectory() + "\\corvelle-host.exe";
  // _popen hands the line to cmd, which strips the first and the last quote. The outer pair is
  // there to be stripped, and the inner pairs then still protect paths with spaces.
  const std::string command = "\"\"" + program + "\" import \"" + file + "\" -\"";
  // Binary mode at the reading end as well, or this side would translate line ends and hide or
  // cause a difference.
  std::FILE* pipe = _popen(command.c_str(), "rb");
#else
  const std::string program = host::ExecutableDirectory() + "/corvelle-host";
  // Single quotes keep the shell from splitting or expanding the paths, provided that they hold no
  // single quote themselves.
  const std::string command = "'" + program + "' import '" + file + "' -";
  std::FILE* pipe = popen(command.c_str(), "r");
#endif
  ASSERT_NE(pipe, nullptr) << command;
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[4096];
  // A pipe may deliver the frame in pieces, so reading goes on until fread gives 0. Emptying the
  // pipe before closing it also keeps the program from failing on a write to a closed pipe.
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
#if defined(_WIN32)
  const int status = _pclose(pipe);
#else
  const int status = pclose(pipe);
#endif
  // pclose gives a wait status and not a plain exit code; 0 means that the program ended normally
  // with exit status 0.
  EXPECT_EQ(status, 0) << command;
  EXPECT_EQ(bytes, PamBytes(ImportWithHost(file, VEXL_PIXEL_FORMAT_BGRA8)));
}

// A folder the program may not write in: the system's reason, and the path once.
TEST_F(ImportTest, AFileThatCannotBeCreatedSaysTheSystemsReason) {
#if defined(_WIN32)
  GTEST_SKIP() << "no folder here refuses new files to this user";
#else
  const std::string file = Put("rgb.tif", BuildTiff(SmallRgb()));
  std::filesystem::create_directories(dir_ / "locked");
  std::filesystem::permissions(
      dir_ / "locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // The superuser writes into a locked folder all the same; sysfs refuses new files to it.
  std::string out = PathOf("locked/out.pam");
  // Tries the folder instead of asking who the user is: if a file can be created there, the
  // permissions do not hold for this user and the test moves to another place.
  const bool lockedHolds = !std::ofstream(PathOf("locked/probe")).is_open();
  if (!lockedHolds) {
    out = "/sys/corvelle-out.pam";
    if (std::ofstream("/sys/corvelle-probe").is_open()) {
      GTEST_SKIP() << "no folder here refuses new files to this user";
    }
  }
  const CliRun run = RunProgram({"import", file, out});
  // Write permission comes back right after the run and before the checks, since entries of a
  // folder cannot be removed without it.
  std::filesystem::permissions(dir_ / "locked", std::filesystem::perms::owner_all);
  EXPECT_EQ(run.exitCode, 1);
  // The whole error text is compared, so a second mention of the path or an added line fails the
  // test.
  EXPECT_EQ(run.err, "corvelle-host import: cannot write " + out + ": permission denied\n");
#endif
}

#if CORVELLE_TEST_PNG

// The PNG decoded with libpng: RGBA samples, top row first, and the bit depth.
struct DecodedPng {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bitDepth = 0;
  // Starts at -1 because 0 is a valid PNG colour type (greyscale), so a failed decode cannot be
  // taken for one.
  int colourType = -1;
  std::vector<std::uint16_t> rgba;
};

// Reads the size through libpng's simplified API, then takes one of two ways: 8-bit images are
// finished with that API, 16-bit ones are read again from the start with the low-level API so that
// the samples come out unchanged.
DecodedPng DecodePng(const std::string& path) {
  DecodedPng decoded;
  // libpng requires the structure to be zeroed and its version set before the first call.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  // Data that is not a PNG gives the empty result, and the caller's comparison of the sizes
  // reports it.
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return decoded;
  decoded.width = image.width;
  decoded.height = image.height;
  // The simplified API says nothing of the stored depth: read it from the IHDR chunk.
  if (bytes.size() > 26) {
    // IHDR is the first chunk: 8 bytes of signature, 4 of length, 4 of type, 4 of width and 4 of
    // height put the bit depth at offset 24 and the colour type at 25.
    decoded.bitDepth = bytes[24];
    decoded.colourType = bytes[25];
  }
  const bool sixteen = decoded.bitDepth == 16;
  image.format = sixteen ? PNG_FORMAT_LINEAR_RGB_ALPHA : PNG_FORMAT_RGBA;
  if (sixteen) {
    // Linear 16-bit output would apply gamma: read the samples as stored instead.
    png_image_free(&image);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // A read position in the bytes already loaded, since the low-level reader asks for its input
    // piece by piece. The image is read from offset 0 again, signature included.
    struct Source {
      const std::vector<std::uint8_t>* bytes;
      std::size_t at;
    } source{&bytes, 0};
    png_set_read_fn(png, &source, [](png_structp p, png_bytep out, png_size_t length) {
      auto* s = static_cast<Source*>(png_get_io_ptr(p));
      // The callback has to deliver exactly `length` bytes or report an error. png_error does not
      // return, so the copy below stays within the data.
      if (s->at + length > s->bytes->size()) png_error(p, "short");
      std::memcpy(out, s->bytes->data() + s->at, length);
      s->at += length;
    });
    png_read_info(png, info);
    // The stored row size, as no transformation is set: 2 pixels of four 16-bit samples make 16
    // bytes.
    std::vector<std::uint8_t> row(png_get_rowbytes(png, info));
    // One call per row is enough for an image that is not interlaced.
    for (std::uint32_t y = 0; y < decoded.height; ++y) {
      png_read_row(png, row.data(), nullptr);
      for (std::size_t i = 0; i + 1 < row.size(); i += 2) {
        // PNG stores 16-bit samples high byte first, so 80 00 is read as 32768 on any machine.
        decoded.rgba.push_back(static_cast<std::uint16_t>(row[i] << 8 | row[i + 1]));
      }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return decoded;
  }
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows packed without padding, top row first, which matches the size of
  // the buffer.
  png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
  decoded.rgba.assign(pixels.begin(), pixels.end());
  return decoded;
}

TEST_F(ImportTest, PngDecodedWithLibpngIsTheHostFrame) {
  struct Case {
    const char* name;
    TiffShape shape;
    std::uint32_t format;
  };
  // Each format is the one the program should choose for that file without --format, so the
  // reference frame has the same depth as the PNG.
  const Case cases[] = {{"rgb.tif", SmallRgb(), VEXL_PIXEL_FORMAT_BGRA8},
                        {"rgb16.tif", SmallRgb16(false), VEXL_PIXEL_FORMAT_BGRA16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Put(c.name, BuildTiff(c.shape));
    // Gives 'rgb.tif.png': the last extension decides the output format.
    const std::string out = PathOf(std::string(c.name) + ".png");
    const CliRun run = RunProgram({"import", file, out});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const HostFrame frame = ImportWithHost(file, c.format);
    const DecodedPng png = DecodePng(out);
    EXPECT_EQ(png.width, frame.width);
    EXPECT_EQ(png.height, frame.height);
    EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_RGB_ALPHA);
    EXPECT_EQ(png.bitDepth, frame.sixteenBits ? 16 : 8);
    std::vector<std::uint16_t> expected = frame.rgba;
    if (frame.sixteenBits) {
      for (std::uint16_t& v : expected) {
        // PNG uses the full range, so 0 to 32768 is stretched to 0 to 65535. 32768 becomes 65535,
        // and 16384 gives 32767.5, which lround takes up to 32768; cutting the fraction off would
        // give 32767 and fail.
        v = static_cast<std::uint16_t>(std::lround(v * 65535.0 / 32768.0));
      }
    }
    EXPECT_EQ(png.rgba, expected);
  }
}

#endif  // CORVELLE_TEST_PNG

}  // namespace
}  // namespace corvelle::testing
