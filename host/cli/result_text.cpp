// Names and plain-language meanings of the plug-in's result codes.
#include "cli/result_text.h"

#include <array>

#include "facts/result_codes.h"

namespace corvelle::cli {

namespace {

// Turns an import result code into words by looking it up in one constant table. Find scans the
// table and hands back a pointer to the matching entry; the three public functions each call it
// and build their string from that entry, or from fallback wording when there is none. An entry
// added to the table therefore reaches all three without further change.
struct ResultText {
  std::int32_t code;
  const char* name;
  const char* meaning;
};

// Every code xImportEntry returns from the selectors corvelle-host calls.
constexpr std::array kResults{
    ResultText{kImportOk, "kImportOk", "success"},
    ResultText{kImportFailed, "kImportFailed",
               "the image data could not be imported (a read or seek failed, memory ran out, or "
               "the data is unusable)"},
    ResultText{kImportUnsupported, "kImportUnsupported", "the plug-in does not handle this request"},
    ResultText{kImportOutOfMemory, "kImportOutOfMemory",
               "memory ran out (no file object, image record or band frame could be made)"},
    ResultText{kImportFrameSetupFailed, "kImportFrameSetupFailed",
               "the frame could not be set up (no image record, no frame services, or the output "
               "frame was not created)"},
    ResultText{kImportBadFormat, "kImportBadFormat", "the file is not a TIFF file this importer can read"},
    ResultText{kImportUnsupportedEncoding, "kImportUnsupportedEncoding",
               "the compression, predictor, photometric interpretation or planar configuration "
               "is not supported"},
    ResultText{kImportFileOpenFailed, "kImportFileOpenFailed", "the file could not be opened"},
    ResultText{kImportFileReadFailed, "kImportFileReadFailed",
               "reading the file's header or directory failed (the file may be truncated)"},
    ResultText{kImportUnsupportedDepth, "kImportUnsupportedDepth",
               "the bits per sample or samples per pixel are not supported"},
    ResultText{kImportNoMoreIndices, "kImportNoMoreIndices", "there is no such index, or no image record"},
};

const ResultText* Find(std::int32_t result) {
  for (const ResultText& text : kResults) {
    // The loop variable has to stay a reference: its address then points into kResults, which
    // lives as long as the program, where a copy's address would dangle after the return.
    if (text.code == result) return &text;
  }
  return nullptr;
}

}  // namespace

std::string ResultName(std::int32_t result) {
  const ResultText* text = Find(result);
  return text != nullptr ? text->name : "result " + std::to_string(result);
}

std::string ResultMeaning(std::int32_t result) {
  const ResultText* text = Find(result);
  return text != nullptr ? text->meaning : "a result the plug-in does not document";
}

std::string DescribeResult(std::int32_t result) {
  const ResultText* text = Find(result);
  // A code N outside the table gives "result N: a result the plug-in does not document";
  // ResultMeaning repeats the lookup and takes its own fallback.
  if (text == nullptr) return "result " + std::to_string(result) + ": " + ResultMeaning(result);
  return std::string(text->name) + " (" + std::to_string(result) + "): " + text->meaning;
}

}  // namespace corvelle::cli
