// Command-line options of corvelle-host's commands: "--name", "--name VALUE", "--name=VALUE",
// and "--" to end the options.
#pragma once

#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvelle::cli {

struct OptionDefinition {
  std::string_view name;  // with its dashes: "--plugin"
  bool takesValue;
};

struct ParsedArguments {
  std::map<std::string, std::string, std::less<>> values;  // options with a value (last wins)
  std::set<std::string, std::less<>> flags;                // options without one
  std::vector<std::string> operands;                       // everything else, in order

  bool Has(std::string_view option) const {
    return flags.count(option) != 0 || values.count(option) != 0;
  }
};

// Parses `arguments` against the options a command accepts ("--help" and "-h" are always
// accepted, as the flag "--help"). Options and operands may come in any order. An empty string
// on success, else what is wrong ("unknown option '--x'", "option '--plugin' needs a value").
std::string ParseArguments(std::span<const std::string> arguments,
                           std::span<const OptionDefinition> options, ParsedArguments* parsed);

}  // namespace corvelle::cli
