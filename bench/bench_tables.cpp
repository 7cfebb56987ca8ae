// The benchmark's tables: medians, ratios over the peers, the shares and the targets.
#include "bench_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace corvelle::bench {

// Turns the timings gathered for each benchmark file into printed tables. PrintTables compares the
// import with its peers in one table and splits its cycle into shares in a second, judging both
// against fixed targets through one shared tally; PrintAbTable compares two builds with each
// other. A side's samples are reduced to a median, and NAN stands for a figure that could not be
// had: it passes through the arithmetic unharmed and ends as "-" in a cell. Samples are taken by
// value here, so sorting leaves the caller's repetition order intact, which the paired A/B figures
// depend on.
double Median(std::vector<double> values) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Interpolates linearly between the two nearest ranks; q must lie in 0 to 1. For the values 1, 2,
// 3, 4 and q = 0.25 the position is 0.75, so the result is 1 + (2 - 1) * 0.75 = 1.75.
double Quantile(std::vector<double> values, double q) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  const double position = q * static_cast<double>(values.size() - 1);
  const std::size_t low = static_cast<std::size_t>(position);
  // At q = 1, or with a single value, low is already the last index; the clamp keeps high inside
  // the vector and the interpolated part becomes zero.
  const std::size_t high = std::min(low + 1, values.size() - 1);
  return values[low] + (values[high] - values[low]) * (position - static_cast<double>(low));
}

namespace {

// The plug-in's own share over libtiff's RGBA read, by kind of file.
double OwnShareTarget(const ImageDescription& image) {
  // Compression alone settles uncompressed, CCITT and PackBits files; the rest, LZW, goes on to
  // the tests below.
  switch (image.compression) {
    case 1:
      return 0.10;
    case 2:
      return 0.30;
    case 32773:
      return 0.30;
    default:
      break;
  }
  // The order of these tests matters: a 16-bit LZW photo takes 0.48 and one with a predictor 0.20,
  // and neither may reach the 0.24 of a plain LZW photo.
  if (image.layout == Layout::kPalette8) return 0.45;
  if (image.layout == Layout::kRGB16) return 0.48;
  if (image.predictor == 2) return 0.20;
  return image.content == Content::kPhoto ? 0.24 : 0.32;
}

// The whole cycle over the fastest peer of the same depth.
double WholeTarget(const ImageDescription& image) { return image.compression == 5 ? 0.45 : 1.0; }

std::string Ms(double value) {
  if (std::isnan(value)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

std::string Ratio(double value) {
  if (std::isnan(value)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// Medians of one file's sides, by name; NAN for a side that was not run or failed.
struct Medians {
  // Borrowed, so the FileResult must outlive this object.
  const std::vector<Side>* sides;
  // Each lookup scans the sides and sorts a copy of the samples again, so callers keep a figure
  // they use repeatedly in a local.
  double operator[](const std::string& name) const {
    for (const Side& side : *sides) {
      // An error outweighs samples already taken: a side that failed partway gives no median.
      if (side.name == name) return side.error.empty() ? Median(side.times) : NAN;
    }
    return NAN;
  }
};

// A part of a floor that was not measured counts as nothing.
double Measured(double value) { return std::isnan(value) ? 0 : value; }

// "met" or "MISSED" for a figure against its target, with ", floor" when the measured floor
// alone misses it too; counts what was measured and missed. "-" when nothing was measured.
struct Tally {
  // Each count includes the next: ruledOut <= missed <= measured.
  int measured = 0;
  int missed = 0;
  int ruledOut = 0;  // missed, and the floor alone misses too
};
std::string Verdict(double figure, double floor, double target, Tally* tally) {
  // Returns before counting, so a figure that could not be measured is neither met nor missed in
  // the totals.
  if (std::isnan(figure)) return "-";
  ++tally->measured;
  if (figure <= target) return "met";
  ++tally->missed;
  // Written as a negation so that a NAN floor, which compares false, gives a plain "MISSED". With
  // target 0.45 and figure 0.50, a floor of 0.47 gives "MISSED, floor" and one of 0.40 "MISSED".
  if (!(floor > target)) return "MISSED";
  ++tally->ruledOut;
  return "MISSED, floor";
}

void PrintErrors(const std::vector<FileResult>& results) {
  for (const FileResult& result : results) {
    for (const std::string& note : result.file->notes) {
      std::printf("  %s: %s\n", result.file->image.name.c_str(), note.c_str());
    }
    for (const Side& side : result.sides) {
      if (!side.error.empty()) {
        std::printf("  %s: %s failed: %s\n", result.file->image.name.c_str(), side.name.c_str(),
                    side.error.c_str());
      }
    }
  }
}

}  // namespace

// Returns the number of missed targets over both tables. A file can add two, one for each verdict,
// and zero also results when nothing could be measured.
int PrintTables(const std::vector<FileResult>& results, int repetitions) {
  Tally tally;
  std::printf(
      "\nWhole cycle, ms (medians of %d interleaved repetitions). Peers: tiff-rgba = libtiff "
      "TIFFReadRGBAImageOriented (8-bit\noutput; in parentheses for 16-bit files, where it is "
      "no peer of the same depth), tiff-strip = libtiff strip importer into\nthe host frame, "
      "avcodec = libavcodec + libswscale. ratio = Corvelle / the fastest peer of the same "
      "depth;\nfloor = (host and I/O replayed in order + conv, next table) / the same peer: the "
      "least ratio an import through the host's\nframes and file object that converts with the "
      "plug-in's conversion can reach; \"MISSED, floor\": the floor alone misses the target.\n",
      repetitions);
  std::printf("%-30s %-38s %8s %9s %10s %8s  %-10s %5s %5s  %s\n", "file", "content", "Corvelle",
              "tiff-rgba", "tiff-strip", "avcodec", "fastest", "ratio", "floor", "target");
  for (const FileResult& result : results) {
    const BenchFile& file = *result.file;
    const Medians m{&result.sides};
    const bool wide = SixteenBit(file);
    const double ours = m["corvelle"];
    const double rgba = m["tiff-rgba"];
    const double strip = m["tiff-strip"];
    const double av = m["avcodec"];
    std::string fastestName = "-";
    double fastest = NAN;
    // The NAN test on fastest lets the first measured peer in, since no value compares less than
    // NAN. On a tie the peer considered first stays.
    const auto consider = [&](const char* name, double value) {
      if (!std::isnan(value) && (std::isnan(fastest) || value < fastest)) {
        fastest = value;
        fastestName = name;
      }
    };
    if (!wide) consider("tiff-rgba", rgba);
    consider("tiff-strip", strip);
    consider("avcodec", av);
    // With no peer measured this is NAN, so the row shows "-" and leaves the tally alone.
    const double ratio = ours / fastest;
    const double target = WholeTarget(file.image);
    // A missing conversion counts as zero, but a missing ordered replay makes the floor NAN.
    // Ordered 12, conversion 6 and fastest 40 give 18 / 40 = 0.45.
    const double floorRatio = (m["ordered"] + Measured(m["conversion"])) / fastest;
    const std::string verdict = Verdict(ratio, floorRatio, target, &tally);
    char rgbaText[40];
    std::snprintf(rgbaText, sizeof rgbaText, wide ? "(%s)" : "%s", Ms(rgba).c_str());
    char targetText[32];
    std::snprintf(targetText, sizeof targetText, "<=%.2f %s", target, verdict.c_str());
    std::printf("%-30s %-38s %8s %9s %10s %8s  %-10s %5s %5s  %s\n", file.image.name.c_str(),
                file.description.c_str(), Ms(ours).c_str(), rgbaText, Ms(strip).c_str(),
                Ms(av).c_str(), fastestName.c_str(), Ratio(ratio).c_str(),
                Ratio(floorRatio).c_str(), targetText);
  }

  std::printf(
      "\nShares of Corvelle's cycle, ms (medians, same run). host = the import's own host calls "
      "replayed without the plug-in (frame\ncreations, MapRect and every band copy, "
      "disposals); I/O = its file object opened, every seek and read replayed with the same\n"
      "offsets and sizes, closed; own = whole - host - I/O. own/rgba = own share over libtiff's "
      "RGBA read of the file.\nconv = the plug-in's conversion alone on the file's rows, band by "
      "band, rows and band in the cache (part of own);\ndecode = the plug-in's decoders alone on "
      "the "
      "file's compressed strips, cut into pieces as the import cuts them, each strip copied into\n"
      "the read buffer before it is decoded, untimed (part of own; what our decoders take, not a "
      "floor);\nin order = "
      "the host's and the file "
      "object's calls replayed together in the order the import made them (the cache each\n"
      "leaves to the other included), every compressed byte read read back once after its read; "
      "floor = (conv + in order - host - I/O)\n/ libtiff's RGBA read: the least own/rgba of an "
      "import that makes these calls and converts with the plug-in's conversion.\n");
  std::printf("%-30s %8s %7s %7s %8s %7s %7s %7s %8s %6s %-17s %6s %8s\n", "file", "Corvelle",
              "host", "I/O", "in order", "own", "conv", "decode", "own/rgba", "floor", "target",
              "copies", "read MB");
  for (const FileResult& result : results) {
    const BenchFile& file = *result.file;
    const Medians m{&result.sides};
    const double ours = m["corvelle"];
    const double host = m["host"];
    const double io = m["io"];
    // A difference of medians, not a median of differences, so noise can push it below zero; one
    // missing part makes it NAN.
    const double own = ours - host - io;
    const double conversion = m["conversion"];
    // Divides by the RGBA read for 16-bit files too, unlike the ratio in the first table.
    const double share = own / m["tiff-rgba"];
    // Every import pays the conversion and whatever its host and file calls cost together
    // beyond their costs apart (the cache each leaves to the other, and the compressed bytes
    // read back): the first table's floor with the two shares replayed apart taken off.
    const double together = Measured(m["ordered"]) - host - io;
    // A negative or NAN remainder counts as zero, so the floor never drops below the conversion
    // alone. With ordered 12, host 7, I/O 4, conversion 6 and RGBA read 50, the remainder is 1 and
    // the floor 7 / 50 = 0.14.
    const double floorShare =
        (Measured(conversion) + (together > 0 ? together : 0)) / m["tiff-rgba"];
    const double target = OwnShareTarget(file.image);
    const std::string verdict = Verdict(share, floorShare, target, &tally);
    char targetText[40];
    std::snprintf(targetText, sizeof targetText, "<=%.2f %s", target, verdict.c_str());
    std::printf("%-30s %8s %7s %7s %8s %7s %7s %7s %8s %6s %-17s %6zu %8.1f\n",
                file.image.name.c_str(), Ms(ours).c_str(), Ms(host).c_str(), Ms(io).c_str(),
                Ms(m["ordered"]).c_str(), Ms(own).c_str(), Ms(conversion).c_str(),
                Ms(m["decoding"]).c_str(), Ratio(share).c_str(), Ratio(floorShare).c_str(),
                targetText, file.record.copies, static_cast<double>(file.record.bytesRead) / 1e6);
  }
  PrintErrors(results);
  std::printf("%d of %d targets met", tally.measured - tally.missed, tally.measured);
  if (tally.missed == 0) {
    std::printf(".\n");
  } else {
    std::printf("; the rest are MISSED (see the last columns), %d of them below their floor.\n",
                tally.ruledOut);
  }
  return tally.missed;
}

void PrintAbTable(const std::vector<FileResult>& results, int repetitions, const std::string& pathA,
                  const std::string& pathB) {
  std::printf("\nA/B, ms (medians of %d interleaved repetitions)\n  A = %s\n  B = %s\n",
              repetitions, pathA.c_str(), pathB.c_str());
  std::printf(
      "B/A = B's median over A's (below 1: B is faster); paired = quartiles of B/A "
      "within each repetition.\n");
  std::printf("%-30s %9s %9s %6s  %-13s %s\n", "file", "A", "B", "B/A", "paired q1-q3",
              "B behaves as A");
  double logSum = 0;
  int count = 0;
  for (const FileResult& result : results) {
    const BenchFile& file = *result.file;
    // Sides are taken by position, A first and B second, so each result needs at least two.
    const Side& a = result.sides[0];
    const Side& b = result.sides[1];
    const double ma = a.error.empty() ? Median(a.times) : NAN;
    const double mb = b.error.empty() ? Median(b.times) : NAN;
    std::vector<double> paired;
    if (a.error.empty() && b.error.empty()) {
      for (std::size_t i = 0; i < std::min(a.times.size(), b.times.size()); ++i) {
        // Index i is the same repetition on both sides, so drift that slows both largely cancels.
        // A = 10, 20 and B = 9, 22 give 0.90 and 1.10.
        paired.push_back(b.times[i] / a.times[i]);
      }
    }
    const double ratio = mb / ma;
    // One NAN would spoil the whole sum, so files without both medians stay out of the mean.
    if (!std::isnan(ratio)) {
      logSum += std::log(ratio);
      ++count;
    }
    char spread[32] = "-";
    if (!paired.empty()) {
      std::snprintf(spread, sizeof spread, "%.2f-%.2f", Quantile(paired, 0.25),
                    Quantile(paired, 0.75));
    }
    std::printf("%-30s %9s %9s %6s  %-13s %s\n", file.image.name.c_str(), Ms(ma).c_str(),
                Ms(mb).c_str(), Ratio(ratio).c_str(), spread,
                file.abDifference.empty() ? "yes" : file.abDifference.c_str());
  }
  PrintErrors(results);
  // Avoids dividing by zero when no file has both medians. Averaging logarithms treats gains and
  // losses alike: ratios 0.5 and 2.0 give 1.000, where a plain average would give 1.25.
  if (count > 0) {
    std::printf("geometric mean of B/A over %d files: %.3f\n", count, std::exp(logSum / count));
  }
}

}  // namespace corvelle::bench
