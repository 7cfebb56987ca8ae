// A one-line progress bar on a terminal: "[#######.............]  12/40".
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

namespace corvelle::cli {

class ProgressBar {
 public:
  // Draws nothing unless `enabled` (err is a terminal and there are more than a few files).
  ProgressBar(std::ostream& stream, std::size_t total, bool enabled);
  ~ProgressBar() { Clear(); }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // Draws the bar with `done` files finished.
  void Show(std::size_t done);
  // Removes the bar, so other output can be written on its line.
  void Clear();

  // The bar's text for `done` of `total`, without the carriage return.
  static std::string Text(std::size_t done, std::size_t total);

 private:
  std::ostream& stream_;
  std::size_t total_;
  bool enabled_;
  std::size_t shownLength_ = 0;
};

// More files than this get a progress bar.
inline constexpr std::size_t kProgressBarMinimumFiles = 8;

}  // namespace corvelle::cli
