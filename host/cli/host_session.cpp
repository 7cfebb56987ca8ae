// One run of the simulated host over a plug-in: loading, registration and the per-file cycle.
#include "cli/host_session.h"

#include <chrono>
#include <cstring>

#include "cli/result_text.h"
#include "cli/utf8.h"
#include "corvelle_host/host_layout.h"

namespace corvelle::cli {

namespace {

// Plays the video host for one plug-in: it collects the registered formats at start, then opens,
// queries, imports and disposes files one at a time. Start gives a session only when at least one
// format was registered. Run keeps the answers for a report, while TimedCycle makes a shorter
// round and returns just the time and the result. Both use the same host object, whose cache is
// cleared before the plug-in is shut down and released.
constexpr std::uint32_t kSelectorShutdown = 1;
// A plug-in that never says "no more" must not keep the host asking for ever.
constexpr std::int64_t kMaxFormatIndices = 64;

using Clock = std::chrono::steady_clock;

// The steady clock does not follow changes of the system time, so they cannot distort a
// measurement.
double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The 0-terminated text at `offset`, at most `width` bytes (a text that fills its field without
// a 0 is taken whole).
std::string FieldText(const std::vector<std::uint8_t>& record, std::size_t offset,
                      std::size_t width) {
  std::string text;
  for (std::size_t i = offset; i < offset + width && i < record.size() && record[i] != 0; ++i) {
    text += static_cast<char>(record[i]);
  }
  return text;
}

// The extension list: 0-terminated ASCII names ended by an empty one. Bytes the plug-in left as
// they were (the host's canary, never ASCII) or a list that runs off the record mean "none".
std::vector<std::string> ExtensionList(const std::vector<std::uint8_t>& record) {
  std::vector<std::string> names;
  std::string name;
  for (std::size_t i = host::layout::kFormatExtensions; i < record.size(); ++i) {
    const std::uint8_t byte = record[i];
    if (byte >= 0x80) return {};
    if (byte != 0) {
      name += static_cast<char>(byte);
      continue;
    }
    // An empty name closes the list: the bytes of "tif", 0, "tiff", 0, 0 give two names, and a
    // list that starts with 0 gives none.
    if (name.empty()) return names;
    names.push_back(name);
    name.clear();
  }
  return {};
}

// Copies four bytes in native order, which works at an unaligned offset. The caller must make sure
// that they lie inside the record; Start does so by checking the record size first.
std::uint32_t Load32(const std::vector<std::uint8_t>& record, std::size_t offset) {
  std::uint32_t value = 0;
  std::memcpy(&value, record.data() + offset, sizeof value);
  return value;
}

}  // namespace

std::int32_t FinalResult(const FileReport& report) {
  if (!report.opened()) return report.openResult;
  // A cycle run without import has no import result, so the open result stands.
  return report.importResult.value_or(report.openResult);
}

std::unique_ptr<HostSession> HostSession::Start(const std::string& pluginPath, std::string* error) {
  std::unique_ptr<host::PluginLibrary> plugin = host::PluginLibrary::Load(pluginPath, error);
  if (plugin == nullptr) return nullptr;
  // PluginLibrary sends selector 1 itself before it unloads the library.
  return Start(std::move(plugin), false, error);
}

std::unique_ptr<HostSession> HostSession::StartLinked(std::unique_ptr<host::PluginLibrary> plugin,
                                                      std::string* error) {
  // For a plug-in handed in this way, the session itself sends selector 1 from its destructor.
  return Start(std::move(plugin), true, error);
}

std::unique_ptr<HostSession> HostSession::Start(std::unique_ptr<host::PluginLibrary> plugin,
                                                bool sendShutdown, std::string* error) {
  if (plugin == nullptr) {
    *error = "no plug-in";
    return nullptr;
  }
  std::unique_ptr<HostSession> session(new HostSession());
  session->plugin_ = std::move(plugin);
  // Set before the first call to the plug-in, so that a failed start below still gets its shutdown
  // when the session is destroyed.
  session->sendShutdown_ = sendShutdown;
  const std::string pluginPath = session->plugin_->path();

  std::int32_t result = 0;
  for (std::int64_t index = 0; index < kMaxFormatIndices; ++index) {
    std::vector<std::uint8_t> record;
    result = session->host_.GetFormat(*session->plugin_, index, &record);
    if (result != kResultOk) break;
    // The fields below are read at fixed offsets, so a shorter record ends the list.
    if (record.size() < host::layout::kFormatRecordSize) break;
    RegisteredFormat format;
    format.fileType = Load32(record, host::layout::kFormatFileType);
    format.name = FieldText(record, host::layout::kFormatName, 256);
    format.shortName = FieldText(record, host::layout::kFormatShortName, 32);
    format.extensions = ExtensionList(record);
    session->formats_.push_back(std::move(format));
  }
  // Formats gathered before a failing index are kept; only an empty list is an error.
  if (session->formats_.empty()) {
    *error = pluginPath + ": the plug-in registers no file format (selector 14 answered " +
             DescribeResult(result) + ")";
    return nullptr;
  }
  return session;
}

HostSession::~HostSession() {
  // The order matters: the cache is cleared while the plug-in is still there, then shutdown is
  // sent, and the plug-in is released before the host object is destroyed.
  host_.ClearCache();
  if (plugin_ == nullptr) return;
  if (sendShutdown_) host_.Call(*plugin_, kSelectorShutdown, 0, 0);
  plugin_.reset();
}

FileReport HostSession::Run(const std::string& file, const CycleOptions& options) {
  FileReport report;
  report.file = file;
  const host::PluginLibrary& plugin = *plugin_;
  const Clock::time_point start = Clock::now();

  host::OpenedFile opened = host_.OpenFile(plugin, Utf8ToUtf16(file));
  report.openResult = opened.result;
  // A refused file returns before any query, import or dispose call, so its import result stays
  // empty.
  if (opened.result != kResultOk) {
    report.ms = MillisecondsSince(start);
    return report;
  }
  // A failed query does not end the cycle. Each one stores its own result, so the report can show
  // what did work.
  report.frameSizeResult =
      host_.GetFrameSize(plugin, opened.record, &report.frameWidth, &report.frameHeight);
  report.pixelFormatResult = host_.GetPixelFormat(plugin, opened.record, 0, &report.pixelFormat);
  const host::ImageInfo info = host_.GetImageInfo(plugin, opened.record);
  report.imageInfoResult = info.result;
  if (info.result == kResultOk) {
    report.depth = info.depth();
    report.alphaKind = info.alphaKind();
  }
  report.descriptionResult = host_.GetDescription(plugin, opened.record, &report.description);
  // Text from a failed call is no answer, so it is dropped.
  if (report.descriptionResult != kResultOk) report.description.clear();

  if (options.import) {
    // A format forced by the options lets the import go ahead even when the plug-in named none;
    // otherwise the plug-in's choice is used.
    if (options.format.has_value() || report.pixelFormatResult == kResultOk) {
      report.importFormat = options.format.value_or(report.pixelFormat);
      const host::ImportedFrame imported =
          host_.ImportFrame(plugin, opened.fileSlot, opened.record, report.importFormat);
      report.importResult = imported.result;
      if (imported.result == kResultOk) report.frame = imported.frame;
    } else {
      // Without a pixel format there is no frame request to make: the host reports the
      // plug-in's answer to selector 27 as the import's result.
      report.importResult = report.pixelFormatResult;
    }
  }
  // Reached for every opened file, whatever the queries and the import answered, and counted in
  // the time. Unlike TimedCycle, this leaves the host's cache as it is.
  host_.DisposeFile(plugin, &opened.fileSlot, opened.record);
  report.ms = MillisecondsSince(start);
  return report;
}

std::int32_t HostSession::TimedCycle(const std::string& file, double* ms) {
  const host::PluginLibrary& plugin = *plugin_;
  // Converted before the clock starts, so the conversion is not timed.
  const std::u16string path = Utf8ToUtf16(file);
  const Clock::time_point start = Clock::now();
  host::OpenedFile opened = host_.OpenFile(plugin, path);
  std::int32_t result = opened.result;
  if (result == kResultOk) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t format = 0;
    // The call belongs to the timed cycle, but its answer is not used: the returned result comes
    // from the pixel format call or the import.
    host_.GetFrameSize(plugin, opened.record, &width, &height);
    result = host_.GetPixelFormat(plugin, opened.record, 0, &format);
    if (result == kResultOk) {
      result = host_.ImportFrame(plugin, opened.fileSlot, opened.record, format).result;
    }
    host_.DisposeFile(plugin, &opened.fileSlot, opened.record);
  }
  *ms = MillisecondsSince(start);
  // Cleared after the time is taken, so the clearing is not measured and the next run starts
  // without this one's cached frames.
  host_.ClearCache();
  return result;
}

std::string PixelFormatText(std::uint32_t code) {
  std::string text;
  // Lowest byte first: 0x61726762 gives "bgra".
  for (int shift = 0; shift < 32; shift += 8) {
    const auto c = static_cast<char>((code >> shift) & 0xFFu);
    text += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return text;
}

std::string TypeCodeText(std::uint32_t code) {
  std::string text;
  // Highest byte first, the reverse of PixelFormatText: 0x54494646 gives "TIFF" here and would
  // give "FFIT" there.
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto c = static_cast<char>((code >> shift) & 0xFFu);
    text += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return text;
}

}  // namespace corvelle::cli
