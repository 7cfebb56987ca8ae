// corvelle-host scan: the plug-in's resources as the host reads them when it scans its plug-ins,
// straight from the library file, without loading it.
#include <array>
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "kavo/kavo.h"

namespace corvelle::cli {

namespace {

struct ExpectedResource {
  const char* type;
  std::int32_t id;
};
// What a host needs to register an importer: its file type, its kind and its extensions.
constexpr std::array kExpected{ExpectedResource{"IMPT", 1000}, ExpectedResource{"TYPE", 1000},
                               ExpectedResource{"TEXT", 10000}};
constexpr std::size_t kMaxHexBytes = 32;

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  char byte[4];
  for (std::size_t i = 0; i < bytes.size() && i < kMaxHexBytes; ++i) {
    std::snprintf(byte, sizeof byte, i == 0 ? "%02X" : " %02X", bytes[i]);
    text += byte;
  }
  if (bytes.size() > kMaxHexBytes) text += " ...";
  return text;
}

// A 16-bit 0 and a four-character code as a little-endian 32-bit value: the code as text.
std::string TypeCode(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() != 6 || bytes[0] != 0 || bytes[1] != 0) return {};
  const std::uint32_t code = bytes[2] | (std::uint32_t{bytes[3]} << 8) |
                             (std::uint32_t{bytes[4]} << 16) | (std::uint32_t{bytes[5]} << 24);
  return "type code \"" + TypeCodeText(code) + "\"";
}

// Names each ended by a 0 byte, the list ended by an empty name: "tif, tiff".
std::string ExtensionList(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  std::string name;
  for (const std::uint8_t byte : bytes) {
    if (byte == 0) {
      if (name.empty()) return "extensions: " + (text.empty() ? std::string("(none)") : text);
      text += (text.empty() ? "" : ", ") + name;
      name.clear();
    } else if (byte < 0x20 || byte >= 0x7F) {
      return {};
    } else {
      name += static_cast<char>(byte);
    }
  }
  return {};  // not ended by an empty name: not an extension list
}

std::uint32_t Le32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return bytes[at] | (std::uint32_t{bytes[at + 1]} << 8) | (std::uint32_t{bytes[at + 2]} << 16) |
         (std::uint32_t{bytes[at + 3]} << 24);
}

// A Windows version resource (type 16): its header, the key "VS_VERSION_INFO" in UTF-16, then
// from offset 40 the fixed file information (signature 0xFEEF04BD, structure version, file
// version, product version, each as two 32-bit halves of two 16-bit parts): the file version
// as text, and the product version where it differs.
std::string VersionText(const std::vector<std::uint8_t>& bytes) {
  constexpr char kKey[] = "VS_VERSION_INFO";
  constexpr std::size_t kFixedAt = 40;
  constexpr std::size_t kFixedSize = 52;
  if (bytes.size() < kFixedAt + kFixedSize) return {};
  if (static_cast<std::size_t>(bytes[2] | (bytes[3] << 8)) != kFixedSize) return {};  // the fixed part's length
  for (std::size_t i = 0; i < sizeof kKey; ++i) {
    if (bytes[6 + 2 * i] != static_cast<std::uint8_t>(kKey[i]) || bytes[7 + 2 * i] != 0) return {};
  }
  if (Le32(bytes, kFixedAt) != 0xFEEF04BDu) return {};
  auto dotted = [&](std::size_t at) {
    const std::uint32_t high = Le32(bytes, at);
    const std::uint32_t low = Le32(bytes, at + 4);
    return std::to_string(high >> 16) + '.' + std::to_string(high & 0xFFFF) + '.' +
           std::to_string(low >> 16) + '.' + std::to_string(low & 0xFFFF);
  };
  const std::string file = dotted(kFixedAt + 8);
  const std::string product = dotted(kFixedAt + 16);
  return "version " + file + (product == file ? "" : ", product version " + product);
}

std::string Meaning(const Kavo::ResourceData& resource) {
  if (resource.type == "TEXT") return ExtensionList(resource.bytes);
  if (resource.type == "#16") return VersionText(resource.bytes);
  return TypeCode(resource.bytes);
}

}  // namespace

int RunScan(std::span<const std::string> arguments, Io& io) {
  ParsedArguments parsed;
  constexpr std::array kOptions{kShortReadOption};
  if (const std::string error = ParseArguments(arguments, kOptions, &parsed); !error.empty()) {
    return UsageError(io, "scan", error);
  }
  if (parsed.Has("--help")) {
    io.out << CommandHelp("scan");
    return kExitOk;
  }
  // Accepted as every command accepts it; scan reads the library without the host's file object.
  Kavo::testing::ShortReads unused = Kavo::testing::ShortReads::kFail;
  if (std::string error; !ShortReadsOption(parsed, &unused, &error)) {
    return UsageError(io, "scan", error);
  }
  if (parsed.operands.size() != 1) {
    return UsageError(io, "scan",
                      parsed.operands.empty() ? "no library given" : "scan reads one library");
  }
  const std::string& library = parsed.operands[0];
  std::string error;
  const std::vector<Kavo::ResourceData> resources = Kavo::ScanLibraryResources(library, &error);
  if (!error.empty()) {
    // The library's own message names the file already; it is not named twice.
    const bool named = error.compare(0, library.size() + 2, library + ": ") == 0;
    io.err << "corvelle-host scan: " << (named ? "" : library + ": ") << error << '\n';
    return kExitFailed;
  }

  io.out << library << '\n';
  for (const Kavo::ResourceData& resource : resources) {
    char head[64];
    std::snprintf(head, sizeof head, "  %-6s %-6d %3zu bytes  ", resource.type.c_str(),
                  static_cast<int>(resource.id), resource.bytes.size());
    io.out << head << Hex(resource.bytes);
    if (const std::string meaning = Meaning(resource); !meaning.empty()) {
      io.out << "  " << meaning;
    }
    io.out << '\n';
  }
  int exitCode = kExitOk;
  for (const ExpectedResource& expected : kExpected) {
    bool found = false;
    for (const Kavo::ResourceData& resource : resources) {
      found = found || (resource.type == expected.type && resource.id == expected.id);
    }
    if (!found) {
      io.err << library << ": no resource " << expected.type << ' ' << expected.id
             << " (a host would not register this plug-in)\n";
      exitCode = kExitFailed;
    }
  }
  return exitCode;
}

}  // namespace corvelle::cli
