// Corvelle against libtiff: the whole per-file import cycle on large files of every compression
// the importer reads, both sides in the same run, with a summary table of medians at the end.
//
// Options of its own (the rest are Google Benchmark's; --benchmark_repetitions defaults to 5
// and only the aggregates are shown):
//   --files-dir=DIR   write the files into DIR and keep them (default: a temporary folder that
//                     is removed at the end)
//   --write-only      write the files, check them, and exit without timing anything
//   --only=A,B        only the files named A and B (names as in the table, without ".tif")
#include <benchmark/benchmark.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_images.h"
#include "host_cycle.h"
#include "pictura/pictura.h"

namespace corvelle::bench {

namespace {

namespace fs = std::filesystem;

struct BenchFile {
  ImageDescription image;
  std::string path;
  std::string description;
  std::uint64_t pixels = 0;
  std::uint32_t pixelFormat = 0;  // what the plug-in asked the host for
};

// Ratio targets of Corvelle's median time over libtiff's; uncompressed files also have a
// target against the memcpy reference.
struct Target {
  double overLibtiff;
  double overMemcpy;  // 0: none
};

Target TargetFor(const ImageDescription& image) {
  switch (image.compression) {
    case 1:
      return {1.0, 2.5};
    case 5:
      return {0.5, 0.0};
    default:
      return {0.7, 0.0};  // PackBits, CCITT RLE
  }
}

// Collects the median of every benchmark while the console reporter prints as usual, then
// prints the summary table.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  explicit TableReporter(const std::vector<BenchFile>& files)
      : ConsoleReporter(StdoutIsTerminal() ? OO_ColorTabular : OO_Tabular), files_(files) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const std::string& name = run.run_name.function_name;
      if (run.error_occurred) {
        errors_[name] = run.error_message;
        continue;
      }
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians_[name] = run.GetAdjustedRealTime();  // milliseconds (every benchmark's unit)
      } else if (run.run_type == Run::RT_Iteration && run.repetitions <= 1) {
        medians_.emplace(name, run.GetAdjustedRealTime());  // a single run is its own median
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    PrintTable();
  }

 private:
  const double* Median(const std::string& name) const {
    const auto it = medians_.find(name);
    return it != medians_.end() ? &it->second : nullptr;
  }

  void PrintTable() {
    std::printf(
        "\nMedians (ms, wall clock). ratio = Corvelle / libtiff; memcpy2 = a new host "
        "frame filled by memcpy and copied out by memcpy again.\n");
    std::printf("%-30s %-36s %9s %9s %6s %7s %9s %6s  %s\n", "file", "content", "Corvelle",
                "libtiff", "ratio", "MPix/s", "memcpy2", "x cpy", "target");
    for (const BenchFile& file : files_) {
      const double* ours = Median("corvelle/" + file.image.name);
      const double* theirs = Median("libtiff/" + file.image.name);
      const double* copy = Median("memcpy2/" + file.image.name);
      if (ours == nullptr && theirs == nullptr) {
        const auto error = errors_.find("corvelle/" + file.image.name);
        if (error != errors_.end()) {
          std::printf("%-30s error: %s\n", file.image.name.c_str(), error->second.c_str());
          allMet_ = false;
        }
        continue;  // filtered out
      }
      const Target target = TargetFor(file.image);
      char ratio[16] = "-", rate[16] = "-", copyText[16] = "-", overCopy[16] = "-";
      char oursText[16] = "-", theirsText[16] = "-";
      std::string verdict;
      bool met = true;
      if (ours != nullptr) {
        std::snprintf(oursText, sizeof oursText, "%.2f", *ours);
        std::snprintf(rate, sizeof rate, "%.0f",
                      static_cast<double>(file.pixels) / (*ours * 1000.0));
      }
      if (theirs != nullptr) std::snprintf(theirsText, sizeof theirsText, "%.2f", *theirs);
      if (ours != nullptr && theirs != nullptr) {
        const double r = *ours / *theirs;
        std::snprintf(ratio, sizeof ratio, "%.2f", r);
        met = met && r <= target.overLibtiff;
      }
      verdict = "<= " + Format(target.overLibtiff);
      if (copy != nullptr) {
        std::snprintf(copyText, sizeof copyText, "%.2f", *copy);
        if (ours != nullptr) {
          const double r = *ours / *copy;
          std::snprintf(overCopy, sizeof overCopy, "%.2f", r);
          if (target.overMemcpy > 0) met = met && r <= target.overMemcpy;
        }
      }
      if (target.overMemcpy > 0) verdict += ", <= " + Format(target.overMemcpy) + " x cpy";
      verdict += met ? "  met" : "  MISSED";
      allMet_ = allMet_ && met;
      std::printf("%-30s %-36s %9s %9s %6s %7s %9s %6s  %s\n", file.image.name.c_str(),
                  file.description.c_str(), oursText, theirsText, ratio, rate, copyText, overCopy,
                  verdict.c_str());
    }
    std::printf("%s\n", allMet_ ? "Every target measured here is met."
                                : "Some targets are MISSED (see the last column).");
    std::fflush(stdout);
  }

  // Colours only on a terminal, so that a saved run reads cleanly.
  static bool StdoutIsTerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stdout)) != 0;
#else
    return isatty(fileno(stdout)) != 0;
#endif
  }

  static std::string Format(double value) {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
  }

  const std::vector<BenchFile>& files_;
  std::map<std::string, double> medians_;
  std::map<std::string, std::string> errors_;
  bool allMet_ = true;
};

// The memcpy reference: the host creates the output frame (as it does for every import), one
// memcpy fills it from a buffer of the same size and one copies it out again. Two of those three
// passes are the host's own share of every import (clearing the new frame, and copying each band
// into it), so on small or cheaply decoded files this is close to the least an import can take.
void MemcpyReference(benchmark::State& state, std::uint32_t width, std::uint32_t height,
                     std::uint32_t pixelFormat) {
  const std::size_t bytes =
      std::size_t{width} * height * static_cast<std::size_t>(vexlBytesPerPixel(pixelFormat));
  std::vector<std::uint8_t> source(bytes, 0x5A);
  std::vector<std::uint8_t> sink(bytes, 0xA5);
  for (auto _ : state) {
    VexlFrame* frame = vexlCreateFrame(static_cast<std::int32_t>(width),
                                       static_cast<std::int32_t>(height), pixelFormat);
    if (frame == nullptr) {
      state.SkipWithError("no host frame");
      break;
    }
    auto* pixels = static_cast<std::uint8_t*>(vexlGetPixels(frame));
    std::memcpy(pixels, source.data(), bytes);
    benchmark::ClobberMemory();
    std::memcpy(sink.data(), pixels, bytes);
    benchmark::DoNotOptimize(sink.data());
    vexlDispose(frame);
  }
}

// Own options are taken out of argv before Google Benchmark sees it; defaults are added.
struct Options {
  std::string filesDir;
  bool writeOnly = false;
  std::vector<std::string> only;  // empty: every file
};

Options TakeOptions(int& argc, char** argv, std::vector<std::string>& extra) {
  Options options;
  bool repetitions = false, aggregates = false;
  int out = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--files-dir=", 0) == 0) {
      options.filesDir = arg.substr(std::strlen("--files-dir="));
      continue;
    }
    if (arg.rfind("--only=", 0) == 0) {
      std::string list = arg.substr(std::strlen("--only=")) + ",";
      for (std::size_t comma; (comma = list.find(',')) != std::string::npos;) {
        if (comma > 0) options.only.push_back(list.substr(0, comma));
        list.erase(0, comma + 1);
      }
      continue;
    }
    if (arg == "--write-only") {
      options.writeOnly = true;
      continue;
    }
    repetitions = repetitions || arg.rfind("--benchmark_repetitions", 0) == 0;
    aggregates = aggregates || arg.rfind("--benchmark_report_aggregates_only", 0) == 0 ||
                 arg.rfind("--benchmark_display_aggregates_only", 0) == 0;
    argv[out++] = argv[i];
  }
  argc = out;
  if (!repetitions) extra.push_back("--benchmark_repetitions=5");
  if (!aggregates) extra.push_back("--benchmark_display_aggregates_only=true");
  return options;
}

// Writes every file and checks that Corvelle and libtiff decode it to the same picture, so that
// the timings compare two correct decodes (the importer does not report decoder errors).
bool PrepareFiles(const fs::path& dir, const std::vector<std::string>& only,
                  CorvelleCycle& corvelle, std::vector<BenchFile>* files) {
  for (const ImageDescription& image : BenchImages()) {
    if (!only.empty() && std::find(only.begin(), only.end(), image.name) == only.end()) continue;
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
    Picture ours, theirs;
    if (!corvelle.Run(file.path, &error, &ours)) {
      std::fprintf(stderr, "%s: Corvelle: %s\n", image.name.c_str(), error.c_str());
      return false;
    }
    if (!LibtiffCycle(file.path, &error, &theirs)) {
      std::fprintf(stderr, "%s: libtiff: %s\n", image.name.c_str(), error.c_str());
      return false;
    }
    // 16-bit samples are rounded to 8 bits differently by the two (Corvelle's 0..32768 scaled
    // down here, libtiff's own 16-to-8 table); everything else must agree exactly.
    const int tolerance = image.layout == Layout::kRGB16 ? 2 : 0;
    const std::string difference = ComparePictures(ours, theirs, tolerance);
    if (!difference.empty()) {
      std::fprintf(stderr, "%s: Corvelle and libtiff disagree: %s\n", image.name.c_str(),
                   difference.c_str());
      return false;
    }
    file.pixels = corvelle.lastPixels();
    file.pixelFormat = corvelle.lastPixelFormat();
    std::fprintf(stderr, "wrote and checked %-30s %s, %ju bytes\n", image.name.c_str(),
                 file.description.c_str(), static_cast<std::uintmax_t>(fs::file_size(file.path)));
    files->push_back(file);
  }
  return true;
}

void RegisterBenchmarks(const std::vector<BenchFile>& files, CorvelleCycle& corvelle) {
  for (const BenchFile& file : files) {
    benchmark::RegisterBenchmark(("corvelle/" + file.image.name).c_str(),
                                 [&corvelle, &file](benchmark::State& state) {
                                   std::string error;
                                   for (auto _ : state) {
                                     if (!corvelle.Run(file.path, &error)) {
                                       state.SkipWithError(error.c_str());
                                       break;
                                     }
                                   }
                                   state.counters["MPix/s"] = benchmark::Counter(
                                       static_cast<double>(file.pixels) / 1e6,
                                       benchmark::Counter::kIsIterationInvariantRate);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("libtiff/" + file.image.name).c_str(),
                                 [&file](benchmark::State& state) {
                                   std::string error;
                                   for (auto _ : state) {
                                     if (!LibtiffCycle(file.path, &error)) {
                                       state.SkipWithError(error.c_str());
                                       break;
                                     }
                                   }
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    // Measured for every file, not only the uncompressed ones that have a target against it:
    // it is what the host itself spends on a frame of this size and format.
    benchmark::RegisterBenchmark(("memcpy2/" + file.image.name).c_str(), MemcpyReference,
                                 file.image.width, file.image.height, file.pixelFormat)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
}

// A video host keeps its frame memory in a pool of its own; the simulated host takes every frame
// from the C heap. With glibc's defaults a frame larger than its mmap threshold (32 MiB at most)
// is mapped afresh for every import and pays a page fault for every 4 KiB on first touch, which
// would charge the 16-bit frames (66 MB) but not the 8-bit ones (33 MB, reused from the heap)
// with several times the import itself. Both sides of the benchmark get heap memory that stays
// with the process instead; the host still clears every new frame.
void KeepHeapMemory() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}

int Main(int argc, char** argv) {
  KeepHeapMemory();
  std::vector<std::string> extra;
  const Options options = TakeOptions(argc, argv, extra);
  std::vector<char*> args(argv, argv + argc);
  for (std::string& arg : extra) args.push_back(arg.data());
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;
  QuietLibtiff();

  std::string error;
  std::unique_ptr<CorvelleCycle> corvelle = CorvelleCycle::Create(&error);
  if (corvelle == nullptr) {
    std::fprintf(stderr, "cannot load the plug-in: %s\n", error.c_str());
    return 1;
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
  bool prepared = PrepareFiles(dir, options.only, *corvelle, &files);
  if (prepared && files.empty()) {
    std::fprintf(stderr, "--only names no file of the benchmark\n");
    prepared = false;
  }
  int status = prepared ? 0 : 1;
  if (prepared && !options.writeOnly) {
    RegisterBenchmarks(files, *corvelle);
    TableReporter reporter(files);
    benchmark::RunSpecifiedBenchmarks(&reporter);
  }
  benchmark::Shutdown();
  if (temporary) fs::remove_all(dir, ec);
  return status;
}

}  // namespace

}  // namespace corvelle::bench

int main(int argc, char** argv) { return corvelle::bench::Main(argc, argv); }
