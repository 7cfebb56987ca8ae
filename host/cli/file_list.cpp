// The files a check runs over.
#include "cli/file_list.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "cli/utf8.h"

namespace corvelle::cli {

// Expands the paths given to a check into one flat list of files. Each folder's finds are sorted
// before they are appended, so the order does not depend on how the file system lists them, and
// problems are kept apart so that one bad folder does not stop the rest.
bool HasTiffExtension(const std::string& name) {
  const std::string lower = AsciiLower(name);
  const auto endsWith = [&](const std::string& suffix) {
    // Strictly longer, so a file named just ".tif" does not count, and the subtraction cannot
    // wrap.
    return lower.size() > suffix.size() &&
           lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  return endsWith(".tif") || endsWith(".tiff");
}

FileList CollectFiles(const std::vector<std::string>& paths) {
  namespace fs = std::filesystem;
  FileList list;
  for (const std::string& named : paths) {
    std::error_code code;
    const fs::path root = PathFromUtf8(named);
    if (!fs::is_directory(root, code)) {
      list.files.push_back(named);
      continue;
    }
    std::vector<fs::path> found;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, code);
    if (code) {
      list.problems.push_back(named + ": cannot read the folder: " + code.message());
      continue;
    }
    for (; it != fs::recursive_directory_iterator(); it.increment(code)) {
      if (code) break;
      // A separate code, so an entry whose type cannot be read is skipped without ending the walk.
      std::error_code typeCode;
      if (it->is_regular_file(typeCode) && HasTiffExtension(PathToUtf8(it->path().filename()))) {
        found.push_back(it->path());
      }
    }
    // Files found before the failure are still listed.
    if (code) list.problems.push_back(named + ": cannot read the whole folder: " + code.message());
    std::sort(found.begin(), found.end());
    for (const fs::path& path : found) list.files.push_back(PathToUtf8(path));
  }
  return list;
}

}  // namespace corvelle::cli
