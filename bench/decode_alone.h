// The plug-in's strip decoders alone on a file's compressed strips: the decoding part of its own
// share.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codecs/lzw_strip_decoder.h"
#include "tiff/tiff_image_record.h"

namespace corvelle::bench {

// Every compressed strip of one file decoded by the plug-in's decoders (the same functions the
// import calls), cut into pieces as the import cuts it (a row at a time for PackBits, a band at
// a time for LZW strips fed 64 KiB pieces, the horizontal predictor undone where the import undoes it) into
// buffers of the import's sizes. The strips are read into memory beforehand; each is copied into
// the import's read buffer right before it is decoded, as the import reads it, and only the
// decoding is timed: no reads, no conversion, no host calls. This is what the import's own share
// spends on decoding, the fastest decoders we have; it is not a floor of what any decoder could do.
class DecodeAlone {
 public:
  // `record` is the head of the plug-in's own record for the file. Null with a message when
  // the file is not compressed by a scheme the plug-in decodes, or cannot be read.
  static std::unique_ptr<DecodeAlone> Create(const std::string& path,
                                             const tiff::TiffImageRecord& record,
                                             std::string* error);

  // Decodes every strip; *ms receives the time the decoding took.
  bool Run(double* ms);

  // Decodes every strip and compares each piece's rows with libtiff's decoding of the file
  // (16-bit samples put back in the file's byte order); empty when they agree, else where they
  // differ.
  std::string Check(const std::string& path);

 private:
  DecodeAlone() = default;
  // The decoding loop; `rows` (when set) receives each piece's rows as they are decoded:
  // their first byte, the image row of the first and their count. Returns the time the
  // decoding took, in milliseconds.
  double Decode(const std::function<void(const std::uint8_t*, std::uint32_t, std::uint32_t)>& rows);

  tiff::TiffImageRecord record_{};
  std::vector<std::vector<std::uint8_t>> strips_;  // every strip's bytes as stored
  std::vector<std::uint8_t> input_;                // the import's read buffer
  std::vector<std::uint8_t> decoded_;              // the import's decode buffer (LZW: a band)
  std::unique_ptr<codecs::LzwStripDecoder> lzw_;
};

}  // namespace corvelle::bench
