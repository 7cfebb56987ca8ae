// Corvelle's whole per-file import cycle against its peers on large files of every compression
// the importer reads, with the host's and the file reads' shares of the cycle, all sides timed
// interleaved in one run; or, in A/B mode, two plug-in libraries side by side.
//
// Each repetition runs every side once, in an order that rotates from one repetition to the
// next, so no side runs back to back with itself and finds its own file and frame in the cache;
// the tables give medians.
//
// Options:
//   --repetitions=N   repetitions per file (default 15, in A/B mode 21; medians want at least
//                     11)
//   --only=A,B        only the files named A and B (names as in the table, without ".tif");
//                     a few files are timed in A/B mode alone (see BenchImages)
//   --plugin=PATH     the plug-in to measure (default: the one built beside this program)
//   --plugin-b=PATH   A/B mode: time this plug-in against --plugin, interleaved, and print both
//                     medians and B / A per file (peers and shares are left out)
//   --files-dir=DIR   write the files into DIR and keep them (default: a temporary folder that
//                     is removed at the end)
//   --write-only      write the files, check them, and exit without timing anything
//   --list            print the names of the files this run would time and exit (with
//                     --plugin-b, the A/B-only files too)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_images.h"
#include "bench_tables.h"
#include "host_cycle.h"
#include "host_replay.h"
#include "peers.h"
#include "pictura/pictura.h"
#include "strip_convert.h"

namespace corvelle::bench {

namespace {

namespace fs = std::filesystem;

struct Options {
  std::string filesDir;
  bool writeOnly = false;
  bool list = false;
  int repetitions = 0;  // 0: 15, or 21 in A/B mode
  std::string pluginA;
  std::string pluginB;
  std::vector<std::string> only;  // empty: every file
};

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&](const char* name, std::string* out) {
      const std::size_t length = std::strlen(name);
      if (arg.compare(0, length, name) != 0) return false;
      *out = arg.substr(length);
      return true;
    };
    std::string text;
    if (value("--files-dir=", &options->filesDir) || value("--plugin=", &options->pluginA) ||
        value("--plugin-b=", &options->pluginB)) {
      continue;
    }
    if (value("--repetitions=", &text)) {
      options->repetitions = std::atoi(text.c_str());
      if (options->repetitions < 1) {
        std::fprintf(stderr, "--repetitions wants a positive number\n");
        return false;
      }
      continue;
    }
    if (value("--only=", &text)) {
      text += ",";
      for (std::size_t comma; (comma = text.find(',')) != std::string::npos;) {
        if (comma > 0) options->only.push_back(text.substr(0, comma));
        text.erase(0, comma + 1);
      }
      continue;
    }
    if (arg == "--write-only") {
      options->writeOnly = true;
      continue;
    }
    if (arg == "--list") {
      options->list = true;
      continue;
    }
    std::fprintf(stderr, "unknown option %s (see the head of bench/corvelle_bench.cpp)\n",
                 arg.c_str());
    return false;
  }
  return true;
}

// Makes the cycles (B may be null) ask selector 47 for the pixel format the image names.
void AskForFormatOf(const ImageDescription& image, CorvelleCycle& a, CorvelleCycle* b) {
  std::uint32_t format = 0;  // selector 27's answer
  if (image.hostFormat == HostFormat::kBgra8) format = VEXL_PIXEL_FORMAT_BGRA8;
  if (image.hostFormat == HostFormat::kBgra16) format = VEXL_PIXEL_FORMAT_BGRA16;
  a.AskFor(format);
  if (b != nullptr) b->AskFor(format);
}

// Runs every side once untimed (first touch of code, tables and heap), then `repetitions`
// rounds, each side once a round, the order rotating by one side each round.
void TimeInterleaved(std::vector<Side>& sides, int repetitions) {
  using Clock = std::chrono::steady_clock;
  const auto once = [](Side& side, double* ms) {
    return side.timedRun ? side.timedRun(&side.error, ms) : side.run(&side.error);
  };
  for (Side& side : sides) {
    double ms = 0;
    if (!once(side, &ms) && side.error.empty()) side.error = "failed";
  }
  const std::size_t n = sides.size();
  for (int rep = 0; rep < repetitions; ++rep) {
    for (std::size_t k = 0; k < n; ++k) {
      Side& side = sides[(k + static_cast<std::size_t>(rep)) % n];
      if (!side.error.empty()) continue;
      double ms = 0;
      const Clock::time_point start = Clock::now();
      const bool ok = once(side, &ms);
      const Clock::time_point end = Clock::now();
      if (!ok) {
        if (side.error.empty()) side.error = "failed";
        continue;
      }
      side.times.push_back(
          side.timedRun ? ms : std::chrono::duration<double, std::milli>(end - start).count());
    }
  }
}

// Writes every file and checks that every side decodes it to the same picture, so that the
// timings compare correct decodes (the importer does not report decoder errors). A peer that
// disagrees with Corvelle on a file is left out of that file with a note; Corvelle disagreeing
// with libtiff's RGBA reader is fatal.
bool PrepareFiles(const fs::path& dir, const Options& options, CorvelleCycle& corvelle,
                  CorvelleCycle* corvelleB, AvcodecPeer* avcodec, std::vector<BenchFile>* files) {
  for (const ImageDescription& image : BenchImages()) {
    const bool named = options.only.empty() || std::find(options.only.begin(), options.only.end(),
                                                         image.name) != options.only.end();
    if (!named) continue;
    if (image.abOnly && corvelleB == nullptr) {
      if (!options.only.empty()) {
        std::fprintf(stderr, "%s is timed in A/B runs only (--plugin-b, scripts/bench.sh --ab)\n",
                     image.name.c_str());
      }
      continue;
    }
    AskForFormatOf(image, corvelle, corvelleB);
    BenchFile file;
    file.image = image;
    file.path = (dir / (image.name + ".tif")).string();
    std::uint32_t strips = 0;
    std::string error;
    if (!WriteImage(image, file.path, &strips, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return false;
    }
    file.description = Describe(image, strips);
    file.fileBytes = fs::file_size(file.path);
    Picture ours, theirs;
    std::vector<std::uint8_t> ourFrame;
    if (!corvelle.Run(file.path, &error, &ours, &ourFrame)) {
      std::fprintf(stderr, "%s: Corvelle: %s\n", image.name.c_str(), error.c_str());
      return false;
    }
    file.pixels = corvelle.lastPixels();
    file.pixelFormat = corvelle.lastPixelFormat();
    if (!LibtiffCycle(file.path, &error, &theirs)) {
      std::fprintf(stderr, "%s: libtiff: %s\n", image.name.c_str(), error.c_str());
      return false;
    }
    // 16-bit samples are rounded to 8 bits differently by the two (Corvelle's 0..32768 scaled
    // down here, libtiff's own 16-to-8 table); everything else must agree exactly.
    const bool sixteenBitSamples = image.layout == Layout::kRGB16 ||
                                   image.layout == Layout::kRGBA16 ||
                                   image.layout == Layout::kGrey16;
    const int tolerance = sixteenBitSamples ? 2 : 0;
    std::string difference = ComparePictures(ours, theirs, tolerance);
    if (!difference.empty()) {
      std::fprintf(stderr, "%s: Corvelle and libtiff disagree: %s\n", image.name.c_str(),
                   difference.c_str());
      return false;
    }
    if (!RecordImport(corvelle, file.path, &file.record, &error)) {
      std::fprintf(stderr, "%s: recording the import: %s\n", image.name.c_str(), error.c_str());
      return false;
    }
    if (corvelleB != nullptr) {
      std::vector<std::uint8_t> frameB;
      if (!corvelleB->Run(file.path, &error, nullptr, &frameB)) {
        file.abDifference = "B failed: " + error;
      } else if (frameB != ourFrame) {
        file.abDifference = "B's frame differs from A's";
      } else if (!RecordImport(*corvelleB, file.path, &file.recordB, &error)) {
        file.abDifference = "recording B: " + error;
      } else if (!SameCalls(file.record, file.recordB, &difference)) {
        file.abDifference = "B's calls differ from A's: " + difference;
      }
    } else {
      // The strip importer writes the host's own format, so it must match byte for byte.
      std::vector<std::uint8_t> stripFrame;
      if (!LibtiffStripCycle(file.path, file.pixelFormat, &error, nullptr, &stripFrame)) {
        file.stripPeer = false;
        file.notes.push_back("libtiff strip importer left out: " + error);
      } else if (stripFrame != ourFrame) {
        file.stripPeer = false;
        file.notes.push_back("libtiff strip importer left out: its frame differs from Corvelle's");
      }
      // The plug-in's conversion alone, on its own record of the file; checked against the
      // frame it imported.
      std::vector<std::uint8_t> head;
      tiff::TiffImageRecord record{};
      if (!corvelle.ReadRecord(file.path, tiff::kRecordHeadSize, &head, &error)) {
        file.notes.push_back("conversion floor left out: reading the record: " + error);
      } else {
        std::memcpy(&record, head.data(), head.size());
        std::shared_ptr<ConversionFloor> conversion =
            ConversionFloor::Create(file.path, record, file.pixelFormat, &error);
        if (conversion == nullptr) {
          file.notes.push_back("conversion floor left out: " + error);
        } else if (!(difference = conversion->Check(ourFrame)).empty()) {
          file.notes.push_back("conversion floor left out: " + difference);
        } else {
          file.conversion = std::move(conversion);
        }
        if (file.image.compression != 1) {
          std::shared_ptr<DecodeAlone> decoding = DecodeAlone::Create(file.path, record, &error);
          if (decoding == nullptr) {
            file.notes.push_back("decoding alone left out: " + error);
          } else if (!(difference = decoding->Check(file.path)).empty()) {
            file.notes.push_back("decoding alone left out: " + difference);
          } else {
            file.decoding = std::move(decoding);
          }
        }
      }
      Picture av;
      if (avcodec == nullptr) {
        file.avcodecPeer = false;
      } else if (!avcodec->Run(file.path, SixteenBit(file), &error, &av)) {
        file.avcodecPeer = false;
        file.notes.push_back("libavcodec left out: " + error);
      } else if (!(difference = ComparePictures(ours, av, SixteenBit(file) ? 1 : 0)).empty()) {
        file.avcodecPeer = false;
        file.notes.push_back("libavcodec left out: its picture differs from Corvelle's: " +
                             difference);
      }
    }
    std::fprintf(stderr, "wrote and checked %-30s %s, %ju bytes\n", image.name.c_str(),
                 file.description.c_str(), static_cast<std::uintmax_t>(file.fileBytes));
    files->push_back(std::move(file));
  }
  return true;
}

// A bandwidth line for reading the figures: one memcpy of a 4K 8-bit frame's bytes.
void PrintBandwidth() {
  const std::size_t bytes = std::size_t{3840} * 2160 * 4;
  std::vector<std::uint8_t> source(bytes, 0x5A), sink(bytes, 0xA5);
  std::vector<double> times;
  for (int i = 0; i < 11; ++i) {
    const auto start = std::chrono::steady_clock::now();
    std::memcpy(sink.data(), source.data(), bytes);
    const auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    source[static_cast<std::size_t>(i)] = sink[bytes - 1 - static_cast<std::size_t>(i)];
  }
  const double ms = Median(times);
  std::printf(
      "bandwidth: memcpy of %zu MB (a 4K 8-bit frame) %.2f ms, %.1f GB/s (copied both "
      "ways: read and write)\n",
      bytes / 1000000, ms, static_cast<double>(bytes) / (ms * 1e6));
}

std::string ProcessorName() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("model name", 0) == 0) {
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos) return line.substr(colon + 2);
    }
  }
  return "unknown processor";
}

int Main(int argc, char** argv) {
  KeepHeapMemory();
  Options options;
  if (!ParseOptions(argc, argv, &options)) return 2;
  if (options.repetitions == 0) options.repetitions = options.pluginB.empty() ? 15 : 21;
  if (options.list) {
    for (const ImageDescription& image : BenchImages()) {
      if (!image.abOnly || !options.pluginB.empty()) std::printf("%s\n", image.name.c_str());
    }
    return 0;
  }
  QuietLibtiff();

  std::string error;
  std::unique_ptr<CorvelleCycle> corvelle = CorvelleCycle::Create(options.pluginA, false, &error);
  if (corvelle == nullptr) {
    std::fprintf(stderr, "cannot load the plug-in: %s\n", error.c_str());
    return 1;
  }
  std::unique_ptr<CorvelleCycle> corvelleB;
  const bool ab = !options.pluginB.empty();
  if (ab) {
    // The same library file twice would be one loaded library; a private copy keeps them apart
    // (an A/A run shows the noise of the measurement itself).
    std::error_code ec;
    const bool same = fs::equivalent(corvelle->pluginPath(), options.pluginB, ec);
    corvelleB = CorvelleCycle::Create(options.pluginB, same, &error);
    if (corvelleB == nullptr) {
      std::fprintf(stderr, "cannot load plug-in B: %s\n", error.c_str());
      return 1;
    }
  }
  std::unique_ptr<AvcodecPeer> avcodec;
  std::string avcodecNote;
  if (!ab) {
    avcodec = AvcodecPeer::Create(&avcodecNote);
    if (avcodec != nullptr) avcodecNote = avcodec->Versions();
  }

  const bool temporary = options.filesDir.empty();
  const fs::path dir = temporary ? fs::temp_directory_path() /
                                       ("corvelle-bench-" + std::to_string(std::random_device{}()))
                                 : fs::path(options.filesDir);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "cannot create %s: %s\n", dir.string().c_str(), ec.message().c_str());
    return 1;
  }
  std::vector<BenchFile> files;
  bool prepared = PrepareFiles(dir, options, *corvelle, corvelleB.get(), avcodec.get(), &files);
  if (prepared && files.empty()) {
    std::fprintf(stderr, "--only names no file of the benchmark\n");
    prepared = false;
  }
  int status = prepared ? 0 : 1;
  if (prepared && !options.writeOnly) {
    std::printf("%s; plug-in %s\n", ProcessorName().c_str(), corvelle->pluginPath().c_str());
    if (!ab) {
      std::printf("peers: libtiff %s; strip importer conversions: %s; %s\n",
                  TIFFVersionLine().c_str(), ConversionInstructionSet(),
                  avcodec != nullptr ? avcodecNote.c_str()
                                     : ("libavcodec left out: " + avcodecNote).c_str());
    }
    std::printf(
        "heap: freed memory stays in the process (glibc M_MMAP_MAX 0, no trimming) for "
        "every side\n");
    PrintBandwidth();
    if (options.repetitions < 11) {
      std::printf("note: %d repetitions; medians want at least 11\n", options.repetitions);
    }
    std::fflush(stdout);
    std::vector<FileResult> results;
    for (const BenchFile& file : files) {
      AskForFormatOf(file.image, *corvelle, corvelleB.get());
      FileResult result{&file, {}};
      std::vector<Side>& sides = result.sides;
      if (ab) {
        sides.push_back({"A", [&](std::string* e) { return corvelle->Run(file.path, e); }, {}, {}});
        sides.push_back(
            {"B", [&](std::string* e) { return corvelleB->Run(file.path, e); }, {}, {}});
      } else {
        sides.push_back(
            {"corvelle", [&](std::string* e) { return corvelle->Run(file.path, e); }, {}, {}});
        sides.push_back(
            {"tiff-rgba", [&](std::string* e) { return LibtiffCycle(file.path, e); }, {}, {}});
        if (file.stripPeer) {
          sides.push_back(
              {"tiff-strip",
               [&](std::string* e) { return LibtiffStripCycle(file.path, file.pixelFormat, e); },
               {},
               {}});
        }
        if (file.avcodecPeer && avcodec != nullptr) {
          sides.push_back(
              {"avcodec",
               [&](std::string* e) { return avcodec->Run(file.path, SixteenBit(file), e); },
               {},
               {}});
        }
        if (file.conversion != nullptr) {
          Side side{"conversion", nullptr, {}, {}};
          side.timedRun = [conversion = file.conversion](std::string*, double* ms) {
            return conversion->Run(ms);
          };
          sides.push_back(std::move(side));
        }
        if (file.decoding != nullptr) {
          Side side{"decoding", nullptr, {}, {}};
          side.timedRun = [decoding = file.decoding](std::string*, double* ms) {
            return decoding->Run(ms);
          };
          sides.push_back(std::move(side));
        }
        auto host = std::make_shared<HostReplay>(file.record);
        sides.push_back({"host",
                         [host](std::string* e) {
                           if (host->Run()) return true;
                           *e = "a frame creation failed";
                           return false;
                         },
                         {},
                         {}});
        // Compressed strips are read back once after their reads (uncompressed rows are read
        // by the conversion, which the conversion floor times).
        auto ordered =
            std::make_shared<OrderedReplay>(file.record, file.path, file.image.compression != 1);
        sides.push_back({"ordered",
                         [ordered](std::string* e) {
                           if (ordered->Run()) return true;
                           *e = "a frame creation or the file object failed";
                           return false;
                         },
                         {},
                         {}});
        auto io = std::make_shared<FileReplay>(file.record, file.path);
        sides.push_back({"io",
                         [io](std::string* e) {
                           if (io->Run()) return true;
                           *e = "the file object failed";
                           return false;
                         },
                         {},
                         {}});
      }
      TimeInterleaved(sides, options.repetitions);
      std::fprintf(stderr, "timed %s\n", file.image.name.c_str());
      results.push_back(std::move(result));
    }
    if (ab) {
      PrintAbTable(results, options.repetitions, corvelle->pluginPath(), corvelleB->pluginPath());
    } else {
      PrintTables(results, options.repetitions);
    }
  }
  if (temporary) fs::remove_all(dir, ec);
  return status;
}

}  // namespace

}  // namespace corvelle::bench

int main(int argc, char** argv) { return corvelle::bench::Main(argc, argv); }
