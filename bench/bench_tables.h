// What the benchmark's timing loop and its tables share: the sides, the files with what was
// recorded and checked of them, and the tables.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_images.h"
#include "conversion_floor.h"
#include "decode_alone.h"
#include "host_replay.h"
#include "pictura/pictura.h"

namespace corvelle::bench {

// One side of the comparison: a name and one cycle; the times of its repetitions.
struct Side {
  std::string name;
  std::function<bool(std::string*)> run;
  std::vector<double> times;  // milliseconds, in repetition order
  std::string error;          // the first failure; the side stops being timed
  // A side that times only part of its cycle itself (the conversion floor) reports that time
  // here instead of being timed as a whole.
  std::function<bool(std::string*, double*)> timedRun = nullptr;
};

struct BenchFile {
  ImageDescription image;
  std::string path;
  std::string description;
  std::uint64_t pixels = 0;
  std::uint64_t fileBytes = 0;
  std::uint32_t pixelFormat = 0;  // what the plug-in asked the host for
  ImportRecord record;            // the host and file calls of plug-in A's import
  ImportRecord recordB;
  bool stripPeer = true;    // the strip importer delivered the same frame
  bool avcodecPeer = true;  // libavcodec delivered the same picture
  // The plug-in's conversion alone on the file's rows (null in A/B mode, or when it could not
  // be set up: a note says why).
  std::shared_ptr<ConversionFloor> conversion;
  // The plug-in's decoders alone on the file's strips (null in A/B mode, for uncompressed files,
  // or when it could not be set up or disagreed with libtiff: a note says why).
  std::shared_ptr<DecodeAlone> decoding;
  std::vector<std::string> notes;
  // A/B mode: whether B delivered the same frame bytes and made the same calls as A.
  std::string abDifference;
};

inline bool SixteenBit(const BenchFile& file) {
  return file.pixelFormat == VEXL_PIXEL_FORMAT_BGRA16;
}

// One file's sides after timing.
struct FileResult {
  const BenchFile* file;
  std::vector<Side> sides;
};
// Median and quantile q (0 to 1, interpolated) of the values; NAN when there are none.
double Median(std::vector<double> values);
double Quantile(std::vector<double> values, double q);

// The full run's two tables (the whole cycle against the peers; the shares), each target marked
// met or MISSED; returns the number of targets missed.
int PrintTables(const std::vector<FileResult>& results, int repetitions);

// The A/B table: both medians and B / A per file, with the spread of the paired ratios (B's
// time over A's in the same repetition) and whether B behaved as A did. The sides of each file
// are A and B, in that order.
void PrintAbTable(const std::vector<FileResult>& results, int repetitions, const std::string& pathA,
                  const std::string& pathB);

}  // namespace corvelle::bench
