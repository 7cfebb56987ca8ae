// libavcodec's TIFF decoder and libswscale as a peer; without them (CORVELLE_BENCH_AVCODEC not
// defined) AvcodecPeer::Create says so and the peer is left out.
#include <cstdio>

#include "peers.h"
#include "pictura/pictura.h"

#if defined(CORVELLE_BENCH_AVCODEC)

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvelle::bench {

namespace {

class Peer final : public AvcodecPeer {
 public:
  ~Peer() override {
    sws_freeContext(scaler_);
    av_frame_free(&decoded_);
    av_packet_free(&packet_);
    avcodec_free_context(&context_);
  }

  bool Open(std::string* error) {
    codec_ = avcodec_find_decoder(AV_CODEC_ID_TIFF);
    if (codec_ == nullptr) {
      *error = "libavcodec has no TIFF decoder";
      return false;
    }
    packet_ = av_packet_alloc();
    decoded_ = av_frame_alloc();
    if (packet_ == nullptr || decoded_ == nullptr) {
      *error = "no memory";
      return false;
    }
    return OpenDecoder(error);
  }

  // A decoder of its own for every file: the TIFF decoder keeps a palette from one packet to
  // the next and then misreads a grey file after a palette one.
  bool OpenDecoder(std::string* error) {
    avcodec_free_context(&context_);
    context_ = avcodec_alloc_context3(codec_);
    if (context_ == nullptr) {
      *error = "no memory";
      return false;
    }
    context_->thread_count = 1;  // the plug-in decodes on the host's thread alone
    if (avcodec_open2(context_, codec_, nullptr) < 0) {
      *error = "avcodec_open2 failed";
      return false;
    }
    return true;
  }

  bool Run(const std::string& path, bool sixteenBit, std::string* error,
           Picture* picture) override {
    if (path != decoderPath_) {
      if (!OpenDecoder(error)) return false;
      decoderPath_ = path;
    }
    if (!ReadPacket(path, error)) return false;
    const int sent = avcodec_send_packet(context_, packet_);
    av_packet_unref(packet_);
    if (sent < 0 || avcodec_receive_frame(context_, decoded_) < 0) {
      *error = "the TIFF decoder failed";
      return false;
    }
    const int width = decoded_->width;
    const int height = decoded_->height;
    const AVPixelFormat from = static_cast<AVPixelFormat>(decoded_->format);
    const AVPixelFormat to = sixteenBit ? AV_PIX_FMT_BGRA64LE : AV_PIX_FMT_BGRA;
    // A new scaler when the conversion changes.
    if (scaler_ == nullptr || width != scalerWidth_ || height != scalerHeight_ ||
        from != scalerFrom_ || to != scalerTo_) {
      sws_freeContext(scaler_);
      scaler_ = sws_getContext(width, height, from, width, height, to, SWS_POINT, nullptr, nullptr,
                               nullptr);
      scalerWidth_ = width;
      scalerHeight_ = height;
      scalerFrom_ = from;
      scalerTo_ = to;
    }
    if (scaler_ == nullptr) {
      av_frame_unref(decoded_);
      *error = "libswscale cannot convert from " +
               std::string(av_get_pix_fmt_name(static_cast<AVPixelFormat>(decoded_->format)));
      return false;
    }
    // A host frame of 8 bytes a pixel holds BGRA64 as well. Its rows lie bottom-up, so the
    // scaler reads the decoded picture from its last row up (negative source strides) and
    // writes memory rows in order. (libswscale 6 mishandles a negative destination stride
    // for grey and bilevel sources.)
    VexlFrame* frame = vexlCreateFrame(
        width, height, sixteenBit ? VEXL_PIXEL_FORMAT_BGRA16 : VEXL_PIXEL_FORMAT_BGRA8);
    if (frame == nullptr) {
      av_frame_unref(decoded_);
      *error = "no memory";
      return false;
    }
    const std::uint8_t* source[4] = {nullptr, nullptr, nullptr, nullptr};
    int sourceStrides[4] = {0, 0, 0, 0};
    for (int plane = 0; plane < 4 && decoded_->data[plane] != nullptr; ++plane) {
      // The palette of a PAL8 picture (plane 1) is one table, not rows.
      const bool rows = !(plane == 1 && decoded_->format == AV_PIX_FMT_PAL8);
      source[plane] = rows ? decoded_->data[plane] +
                                 static_cast<std::ptrdiff_t>(height - 1) * decoded_->linesize[plane]
                           : decoded_->data[plane];
      sourceStrides[plane] = rows ? -decoded_->linesize[plane] : decoded_->linesize[plane];
    }
    std::uint8_t* destination[4] = {static_cast<std::uint8_t*>(vexlGetPixels(frame)), nullptr,
                                    nullptr, nullptr};
    const int strides[4] = {vexlGetRowbytes(frame), 0, 0, 0};
    const int rows = sws_scale(scaler_, source, sourceStrides, 0, height, destination, strides);
    av_frame_unref(decoded_);
    if (picture != nullptr) ReadFrame(frame, picture, sixteenBit ? 65535 : 32768);
    vexlDispose(frame);
    if (rows != height) {
      *error = "sws_scale wrote " + std::to_string(rows) + " rows";
      return false;
    }
    return true;
  }

  std::string Versions() const override {
    const unsigned codec = avcodec_version();
    const unsigned scale = swscale_version();
    char text[96];
    std::snprintf(text, sizeof text, "libavcodec %u.%u.%u, libswscale %u.%u.%u",
                  AV_VERSION_MAJOR(codec), AV_VERSION_MINOR(codec), AV_VERSION_MICRO(codec),
                  AV_VERSION_MAJOR(scale), AV_VERSION_MINOR(scale), AV_VERSION_MICRO(scale));
    return text;
  }

 private:
  // The whole file into the packet, as a tool's image reader does.
  bool ReadPacket(const std::string& path, std::string* error) {
    const int fd = open(path.c_str(), O_RDONLY);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0 ||
        av_new_packet(packet_, static_cast<int>(info.st_size)) != 0) {
      if (fd >= 0) close(fd);
      *error = "cannot read " + path;
      return false;
    }
    std::size_t done = 0;
    const std::size_t size = static_cast<std::size_t>(info.st_size);
    while (done < size) {
      const ssize_t got = read(fd, packet_->data + done, size - done);
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    close(fd);
    if (done != size) {
      av_packet_unref(packet_);
      *error = "short read of " + path;
      return false;
    }
    return true;
  }

  const AVCodec* codec_ = nullptr;
  AVCodecContext* context_ = nullptr;
  std::string decoderPath_;
  AVPacket* packet_ = nullptr;
  AVFrame* decoded_ = nullptr;
  SwsContext* scaler_ = nullptr;
  int scalerWidth_ = 0, scalerHeight_ = 0;
  AVPixelFormat scalerFrom_ = AV_PIX_FMT_NONE, scalerTo_ = AV_PIX_FMT_NONE;
};

}  // namespace

std::unique_ptr<AvcodecPeer> AvcodecPeer::Create(std::string* error) {
  auto peer = std::make_unique<Peer>();
  if (!peer->Open(error)) return nullptr;
  return peer;
}

}  // namespace corvelle::bench

#else

namespace corvelle::bench {

std::unique_ptr<AvcodecPeer> AvcodecPeer::Create(std::string* error) {
  *error =
      "built without libavcodec and libswscale (scripts/install-deps.sh --bench installs them)";
  return nullptr;
}

}  // namespace corvelle::bench

#endif
