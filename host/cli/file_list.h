// The files a check runs over: files named directly, and the TIFF files under named folders.
#pragma once

#include <string>
#include <vector>

namespace corvelle::cli {

struct FileList {
  std::vector<std::string> files;     // UTF-8, in the order named; each folder's files sorted
  std::vector<std::string> problems;  // "PATH: why" for folders that could not be read
};

// Whether the name ends in .tif or .tiff, in any case.
bool HasTiffExtension(const std::string& name);

// Each path that is a folder contributes its *.tif / *.tiff files, searched recursively
// (symbolic links to folders are not followed); every other path is taken as a file as it
// stands, whatever its name, so that the plug-in reports what it makes of it.
FileList CollectFiles(const std::vector<std::string>& paths);

}  // namespace corvelle::cli
