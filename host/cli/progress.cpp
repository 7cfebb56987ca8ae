// A one-line progress bar on a terminal. Written with carriage returns and spaces only, which
// every terminal (the Windows console included) understands.
#include "cli/progress.h"

namespace corvelle::cli {

namespace {
constexpr std::size_t kBarWidth = 30;
}

ProgressBar::ProgressBar(std::ostream& stream, std::size_t total, bool enabled)
    : stream_(stream), total_(total), enabled_(enabled) {}

std::string ProgressBar::Text(std::size_t done, std::size_t total) {
  const std::size_t filled = total == 0 ? kBarWidth : done * kBarWidth / total;
  std::string text = "[";
  text.append(filled, '#');
  text.append(kBarWidth - filled, '.');
  text += "] " + std::to_string(done) + "/" + std::to_string(total);
  return text;
}

void ProgressBar::Show(std::size_t done) {
  if (!enabled_) return;
  const std::string text = Text(done > total_ ? total_ : done, total_);
  stream_ << '\r' << text;
  if (text.size() < shownLength_) stream_ << std::string(shownLength_ - text.size(), ' ');
  stream_.flush();
  shownLength_ = text.size();
}

void ProgressBar::Clear() {
  if (!enabled_ || shownLength_ == 0) return;
  stream_ << '\r' << std::string(shownLength_, ' ') << '\r';
  stream_.flush();
  shownLength_ = 0;
}

}  // namespace corvelle::cli
