// PNG output in builds without libpng (the Windows cross build): only PAM files are written.
#include "cli/image_file.h"

namespace corvelle::cli {

bool PngSupported() { return false; }

WriteOutcome WritePng(std::ostream&, const FrameView&) {
  WriteOutcome outcome;
  outcome.error = "this build writes no PNG files (it has no libpng); write a .pam file";
  return outcome;
}

}  // namespace corvelle::cli
